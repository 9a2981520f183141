// The JavaScript inside EM_ASM and EM_JS keeps its own syntax, which the C++ formatter would break.
// clang-format off
#include "platform/backend/WebStorage.h"

#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/backend/Backend.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#endif

namespace pw {
namespace {

struct StorageState {
    bool mounted = false;
    void (*ready)(bool) = nullptr;
    bool syncing = false;   // a write to IndexedDB is running
    bool queued = false;    // another one was asked for while it ran
    uint64_t completed = 0, failed = 0;
    bool reportedFailure = false;
};
StorageState gStorage;

}  // namespace

#ifdef __EMSCRIPTEN__

// The JavaScript half: IDBFS is Emscripten's IndexedDB-backed file system; syncfs(true) loads
// the stored files into memory, syncfs(false) stores the memory copy. Each finished call comes
// back through the exported functions below, on the main thread.
// The page may have started loading the folder already, as printworks.js loaded (web/post.js):
// then its result is taken, at once or when it comes.
EM_JS(void, pw_web_storage_mount, (const char* dir), {
    var path = UTF8ToString(dir);
    var early = Module["pwStorage"];
    if (early && early.path === path) {
        if (early.ok !== null) Module["_pw_web_storage_loaded"](early.ok);
        else early.then = function(ok) { Module["_pw_web_storage_loaded"](ok); };
        return;
    }
    try {
        FS.mkdirTree(path);
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        console.error("printworks: cannot mount " + path + ": " + e);
        Module["_pw_web_storage_loaded"](0);
        return;
    }
    FS.syncfs(true, function(err) {
        if (err) console.error("printworks: cannot load " + path + " from IndexedDB: " + err);
        Module["_pw_web_storage_loaded"](err ? 0 : 1);
    });
});

EM_JS(void, pw_web_storage_sync, (), {
    FS.syncfs(false, function(err) {
        if (err) console.error("printworks: cannot store the data folder in IndexedDB: " + err);
        Module["_pw_web_storage_synced"](err ? 0 : 1);
    });
});

extern "C" {

EMSCRIPTEN_KEEPALIVE void pw_web_storage_loaded(int ok) {
    gStorage.mounted = true;
    if (!ok) Log::Error("web storage: IndexedDB is not available; progress lasts only until the page closes");
    if (auto* ready = gStorage.ready) {
        gStorage.ready = nullptr;
        ready(ok != 0);
    }
}

EMSCRIPTEN_KEEPALIVE void pw_web_storage_synced(int ok) {
    gStorage.syncing = false;
    if (ok) {
        ++gStorage.completed;
        gStorage.reportedFailure = false;
    } else {
        ++gStorage.failed;
        if (!gStorage.reportedFailure) Log::Error("web storage: writing to IndexedDB failed; will retry on the next save");
        gStorage.reportedFailure = true;
    }
    if (gStorage.queued) {
        gStorage.queued = false;
        gStorage.syncing = true;
        pw_web_storage_sync();
    }
}

}  // extern "C"

void WebStorage::Mount(const std::string& dir, void (*ready)(bool)) {
    gStorage.ready = ready;
    pw_web_storage_mount(dir.c_str());
}

void WebStorage::RequestSync() {
    if (!gStorage.mounted) return;
    if (gStorage.syncing) {
        gStorage.queued = true;
        return;
    }
    gStorage.syncing = true;
    pw_web_storage_sync();
}

#else  // desktop: the data folder is on disk already

void WebStorage::Mount(const std::string&, void (*ready)(bool)) {
    gStorage.mounted = true;
    if (ready) ready(true);
}

void WebStorage::RequestSync() {}

#endif

void backend::InstallWebStorage() {
#ifdef __EMSCRIPTEN__
    Prefs::SetFolderWrittenHook(&WebStorage::RequestSync);
#endif
}

bool WebStorage::mounted() { return gStorage.mounted; }
int WebStorage::pendingSyncs() { return int(gStorage.syncing) + int(gStorage.queued); }
uint64_t WebStorage::completedSyncs() { return gStorage.completed; }
uint64_t WebStorage::failedSyncs() { return gStorage.failed; }

}  // namespace pw
// clang-format on
