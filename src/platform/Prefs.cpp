#include "platform/Prefs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <variant>

#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "platform/Assert.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Utf8.h"
#include "platform/detail/JsonError.h"
#include "platform/detail/JsonFields.h"

// Stored form of "prefs.json": one JSON object, keys in sorted order, each value typed:
//   {
//     "CurrentLevel": {"t": "int", "v": 3},
//     "GameData": {"t": "string", "v": "{\"playerSpeedLevel\":1}"},
//     "TotalMoney": {"t": "float", "v": 12.6}
//   }
// Floats are written in the shortest text that reads back (through a double, as the JSON reader
// does) as the same 32-bit value, always with a '.' or an exponent so that they stay floats;
// NaN and the infinities, which JSON cannot hold as numbers, are the strings "NaN", "Infinity"
// and "-Infinity". A string that is not valid UTF-8 (JSON text must be) is stored as
// {"t": "bytes", "v": "<hex>"} so that any byte sequence survives.
//
// Sections: writing the stored form; reading a file (entries, key checks, the candidate file);
// the store and its writer thread (load and repair, backup rotation, posting and polling
// writes); the store's interface (getters and setters); the static facade (`Prefs::`).

namespace pw {
namespace {

// Told after each write that changed the file, in the browser build (Prefs::SetFolderWrittenHook).
void (*gFolderWritten)() = nullptr;

constexpr const char* kFileName = "prefs.json";
constexpr float kRetryInterval = 5.f;  // seconds of real time between retries after a failed write

using Value = std::variant<int32_t, float, std::string>;
using Values = std::map<std::string, Value, std::less<>>;

// ---- writing the stored form --------------------------------------------------------------------
// RFC 3629 UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), as strict as the JSON
// reader, so that whatever is written as text can be read back.
bool ValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const utf8::Sequence seq = utf8::ReadSequence(p + i, n - i);
        if (!seq.complete) return false;
        i += seq.length;
    }
    return true;
}

// Two passes (measure, then fill the resized buffer) so that a long text with many quotes, such
// as a JSON record, costs no per-character appends.
void AppendJsonString(std::string& out, std::string_view s) {
    static const char* kHex = "0123456789abcdef";
    size_t extra = 0;
    for (const char ch : s) {
        const auto c = uint8_t(ch);
        if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f')
            extra += 1;
        else if (c < 0x20)
            extra += 5;
    }
    const size_t start = out.size();
    out.resize(start + s.size() + extra + 2);
    char* p = out.data() + start;
    *p++ = '"';
    for (const char ch : s) {
        const auto c = uint8_t(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *p++ = ch;
            continue;
        }
        *p++ = '\\';
        switch (c) {
            case '"':
                *p++ = '"';
                break;
            case '\\':
                *p++ = '\\';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            case '\b':
                *p++ = 'b';
                break;
            case '\f':
                *p++ = 'f';
                break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = kHex[c >> 4];
                *p++ = kHex[c & 15];
        }
    }
    *p++ = '"';
}

void AppendHex(std::string& out, std::string_view s) {
    static const char* kHex = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        out += kHex[uint8_t(ch) >> 4];
        out += kHex[uint8_t(ch) & 15];
    }
    out += '"';
}

std::optional<std::string> FromHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int a = nibble(hex[i]), b = nibble(hex[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        out += char(a * 16 + b);
    }
    return out;
}

// The JSON reader converts number text with strtod; a decimal that rounds to the right float
// directly can in rare cases round differently through a double, so that path is checked too.
// "%.17g" of the float's exact double value always reads back exactly.
void AppendFloat(std::string& out, float v) {
    if (std::isnan(v)) {
        out += "\"NaN\"";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        return;
    }
    std::string text = detail::ShortestFloat(v);
    if (float(std::strtod(text.c_str(), nullptr)) != v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", double(v));
        text = buf;
    }
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";  // keeps the sign of -0
    out += text;
}

void AppendInt(std::string& out, int32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void WriteText(const Values& values, std::string& out) {
    out.clear();
    if (values.empty()) {
        out += "{}\n";
        return;
    }
    out += "{\n";
    bool first = true;
    for (const auto& [key, value] : values) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        AppendJsonString(out, key);
        if (const auto* i = std::get_if<int32_t>(&value)) {
            out += ": {\"t\": \"int\", \"v\": ";
            AppendInt(out, *i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            out += ": {\"t\": \"float\", \"v\": ";
            AppendFloat(out, *f);
        } else {
            const std::string& s = std::get<std::string>(value);
            if (ValidUtf8(s)) {
                out += ": {\"t\": \"string\", \"v\": ";
                AppendJsonString(out, s);
            } else {
                out += ": {\"t\": \"bytes\", \"v\": ";
                AppendHex(out, s);
            }
        }
        out += '}';
    }
    out += "\n}\n";
}

// ---- reading a file -----------------------------------------------------------------------------
// One stored entry, or the reason it cannot be read.
std::optional<Value> ReadEntry(const nlohmann::json& e, std::string& why) {
    if (!e.is_object()) return why = "not an object", std::nullopt;
    const auto t = e.find("t");
    const auto v = e.find("v");
    if (t == e.end() || !t->is_string()) return why = "no type \"t\"", std::nullopt;
    if (v == e.end()) return why = "no value \"v\"", std::nullopt;
    const std::string& type = t->get_ref<const std::string&>();
    if (type == "int") {
        if (v->is_number_integer()) {
            const int64_t i =
                v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : v->get<int64_t>();
            if (i >= INT32_MIN && i <= INT32_MAX) return Value(int32_t(i));
            return why = "int out of range", std::nullopt;
        }
        if (v->is_number_float()) {
            const double d = v->get<double>();
            if (std::floor(d) == d && d >= INT32_MIN && d <= INT32_MAX) return Value(int32_t(d));
        }
        return why = "int value is not an integer", std::nullopt;
    }
    if (type == "float") {
        if (v->is_number()) {
            // The writer stores non-finite floats as the strings below, so a number beyond a
            // float's range (1e308) was never written by it and has no float value to give.
            if (const auto f = detail::FloatFromDouble(v->get<double>())) return Value(*f);
            return why = "float value out of range", std::nullopt;
        }
        if (v->is_string()) {
            const std::string& s = v->get_ref<const std::string&>();
            if (s == "NaN") return Value(std::nanf(""));
            if (s == "Infinity") return Value(HUGE_VALF);
            if (s == "-Infinity") return Value(-HUGE_VALF);
        }
        return why = "float value is not a number", std::nullopt;
    }
    if (type == "string") {
        if (v->is_string()) return Value(v->get<std::string>());
        return why = "string value is not a string", std::nullopt;
    }
    if (type == "bytes") {
        if (v->is_string())
            if (auto bytes = FromHex(v->get_ref<const std::string&>())) return Value(std::move(*bytes));
        return why = "bytes value is not hex text", std::nullopt;
    }
    return why = "unknown type \"" + type + "\"", std::nullopt;
}

// The checks that keys' owners registered; built at static initialisation, read-only after.
std::map<std::string, PrefsCheck, std::less<>>& Checks() {
    static std::map<std::string, PrefsCheck, std::less<>> checks;
    return checks;
}

// Why `value` fails the check registered for `key` ("" when it passes or has none).
std::string CheckValue(std::string_view key, const Value& value) {
    const auto& checks = Checks();
    const auto it = checks.find(key);
    if (it == checks.end()) return {};
    PrefsValue view;
    if (const auto* i = std::get_if<int32_t>(&value))
        view.type = PrefsValue::Type::Int, view.i = *i;
    else if (const auto* f = std::get_if<float>(&value))
        view.type = PrefsValue::Type::Float, view.f = *f;
    else
        view.type = PrefsValue::Type::String, view.s = std::get<std::string>(value);
    return it->second(view);
}

enum class LoadOutcome { Missing, Loaded, Corrupt };

// One entry of a file as read: its value (absent when it could not be read at all) and, when
// it is not usable as it is, why.
struct Entry {
    std::optional<Value> value;
    std::string why;
    bool usable() const { return value && why.empty(); }
};
using Entries = std::map<std::string, Entry, std::less<>>;

struct FileRead {
    LoadOutcome outcome = LoadOutcome::Missing;
    std::string text;  // the bytes as read
    std::string why;   // what is wrong with a corrupt file
    Entries entries;
    bool clean() const {
        for (const auto& [key, e] : entries)
            if (!e.usable()) return false;
        return true;
    }
};

// Reads and parses one candidate file, entry by entry, and runs the keys' checks.
FileRead LoadFile(const std::string& path) {
    FileRead f;
    // A folder in its place is as unusable as a broken file (and is moved aside the same way).
    if (DirectoryExists(path)) return f.why = "is a folder, not a file", f.outcome = LoadOutcome::Corrupt, f;
    if (!FileExists(path)) return f;
    f.outcome = LoadOutcome::Corrupt;
    std::string error;
    auto read = ReadFile(path, &error);
    if (!read) {
        // The reader's message names the path, which the line names already: keep its reason.
        const size_t at = error.find(path + ": ");
        return f.why = "cannot be read: " + (at == std::string::npos ? error : error.substr(at + path.size() + 2)), f;
    }
    f.text = std::move(*read);
    if (f.text.empty()) return f.why = "is empty", f;
    nlohmann::json doc = nlohmann::json::parse(f.text.begin(), f.text.end(), nullptr, false);
    if (doc.is_discarded()) {
        f.why = "is not valid JSON";
        if (std::string msg = detail::JsonSyntaxError(f.text); !msg.empty()) {
            if (const size_t p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
            f.why += " (" + msg + ")";
        }
        return f;
    }
    if (!doc.is_object()) return f.why = "does not hold a JSON object", f;
    f.outcome = LoadOutcome::Loaded;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        Entry e;
        e.value = ReadEntry(it.value(), e.why);
        if (e.value) e.why = CheckValue(it.key(), *e.value);
        f.entries.emplace(it.key(), std::move(e));
    }
    return f;
}

// A free name for a moved-aside copy: "<path>.corrupt-<UTC>", with "-2", "-3"... if taken.
std::string AsideName(const std::string& path) {
    const std::string base = path + ".corrupt-" + UtcTimestamp();
    std::string name = base;
    // Whatever is there (a folder moved aside a moment ago too) must not be replaced or merged.
    for (int n = 2; PathExists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

// ---- the store and its writer thread ------------------------------------------------------------
struct PrefsStore::Impl {
    // Main thread.
    std::string dir, path, backupPath;
    Values values;
    // Nodes made at load, each key with room for a long name, that the first writes of keys new
    // to the store take instead of allocating in play. Keys are a program's constants: a few
    // cover them all.
    static constexpr size_t kSpareNodes = 16, kSpareKeyRoom = 47;
    std::vector<Values::node_type> spareNodes;
    bool dirty = false;
    float sinceSnapshot = Prefs::kSaveDebounce;  // real seconds; the first change saves at once
    bool writesOff = false;                      // a broken file could not be moved aside
    bool shutDown = false;
    bool failing = false;  // the last write failed and was reported
    uint64_t posted = 0;   // sequence number of the last snapshot handed over
    uint64_t reportedFailure = 0;
    std::string snapshot;  // reused text buffer

    // Writer side: touched only by whoever writes (the writer thread while it runs, else the main
    // thread). What the files are known to hold, so that the backup is always a complete,
    // earlier good version and unchanged texts are not written again.
    std::optional<std::string> mainHolds;    // prefs.json, when it is a good file we know
    std::optional<std::string> backupHolds;  // prefs.json.bak, when we wrote it
    bool backupOff = false;                  // a broken backup could not be moved aside
    bool backupHeld = false;                 // set at load only: this run never writes the backup
    std::string working;

    // Shared, under `mutex`.
    uint64_t done = 0;  // last sequence number handled by the writer
    uint64_t lastOk = 0, lastFailed = 0;
    std::string lastError;
    uint64_t writes = 0, failedWrites = 0, snapshots = 0, backupWrites = 0;
    std::string backupError;      // the first failed backup write of the run
    bool backupReported = false;  // main thread
#ifndef __EMSCRIPTEN__
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::string pending;
    uint64_t pendingSeq = 0;
    bool hasPending = false, stop = false;
    std::thread thread;
    bool threadEnded = false;
#endif

    void Load();
    void MakeSpareNodes();
    bool Write(const std::string& text, std::string& error);
    void Record(uint64_t seq, bool ok, std::string error);
    void Post();
    void Poll();
    void WaitFor(uint64_t seq);
    void StopWriter();
    void MarkDirty() { dirty = true; }
};

void PrefsStore::Impl::MakeSpareNodes() {
    Values made;
    for (size_t i = 0; i < kSpareNodes; ++i) {
        std::string key;
        key.reserve(kSpareKeyRoom);
        key.push_back(char('a' + i));
        made.emplace(std::move(key), Value(std::in_place_type<int32_t>, 0));
    }
    spareNodes.reserve(kSpareNodes);
    while (!made.empty()) spareNodes.push_back(made.extract(made.begin()));
}

void PrefsStore::Impl::Load() {
    std::string error;
    if (!EnsureDirectory(dir, &error)) Log::Error("prefs: " + error + "; preferences will not be saved");

    // A write killed before its rename leaves only its temporary file; the real file is whole.
    for (const std::string& tmp : {path + ".tmp", backupPath + ".tmp"})
        if (FileExists(tmp)) {
            RemoveFile(tmp);
            Log::Info("prefs: removed " + tmp + " left by an unfinished write");
        }

    // Both files are read: the backup's values stand in for the main file's unreadable ones.
    FileRead main = LoadFile(path);
    FileRead backup = LoadFile(backupPath);

    if (main.outcome == LoadOutcome::Corrupt) {
        const std::string aside = AsideName(path);
        if (RenameFile(path, aside, &error)) {
            Log::Error("prefs: " + path + " " + main.why + "; moved it aside as " + aside);
        } else {
            // Saving over it would destroy the only copy, so this run keeps its hands off.
            writesOff = true;
            Log::Error("prefs: " + path + " " + main.why + "; it could not be moved aside (" + error +
                       "), so preferences will not be saved in this run");
        }
    }
    if (backup.outcome == LoadOutcome::Corrupt) {
        const std::string aside = AsideName(backupPath);
        if (RenameFile(backupPath, aside, &error)) {
            Log::Error("prefs: " + backupPath + " " + backup.why + "; moved it aside as " + aside);
        } else {
            backupOff = true;
            Log::Error("prefs: " + backupPath + " " + backup.why + "; it could not be moved aside (" + error +
                       "), so no backup will be kept in this run");
        }
    }
    const Entries none;
    const Entries& spare = backup.outcome == LoadOutcome::Loaded ? backup.entries : none;

    if (main.outcome == LoadOutcome::Loaded && main.clean()) {
        for (auto& [key, e] : main.entries) values.emplace(key, std::move(*e.value));
        mainHolds = std::move(main.text);
        return;
    }
    // Anything else repairs, so the backup stays as it is for this run: it may be the only good
    // copy, and what this run saves is built on a damaged or missing file.
    if (main.outcome != LoadOutcome::Loaded) {
        if (backup.outcome == LoadOutcome::Loaded) {
            backupHeld = true;
            size_t unusable = 0;
            for (auto& [key, e] : backup.entries) {
                unusable += !e.usable();
                // A value that fails its check is still the best there is; its reader judges it.
                if (e.value) values.emplace(key, std::move(*e.value));
            }
            Log::Info("prefs: loaded the backup " + backupPath +
                      (unusable ? " (" + std::to_string(unusable) + " of its entries not usable as they are)" : ""));
        }
        return;
    }

    // The main file parsed but some entries are unusable: each takes the backup's value when
    // that one is usable. One line tells the whole story.
    backupHeld = true;
    std::string story;
    for (auto& [key, e] : main.entries) {
        if (e.usable()) {
            values.emplace(key, std::move(*e.value));
            continue;
        }
        story += story.empty() ? "" : "; ";
        story += "\"" + key + "\" " + e.why;
        const auto b = spare.find(key);
        if (b != spare.end() && b->second.usable()) {
            values.emplace(key, *b->second.value);
            story += ", taken from " + backupPath;
        } else if (e.value) {
            values.emplace(key, std::move(*e.value));
            story += ", kept as it is (no usable copy in the backup)";
        } else {
            story += ", dropped (no usable copy in the backup)";
        }
    }
    // Kept whole for a person to look at; the next save writes a fresh main file.
    const std::string aside = AsideName(path);
    if (RenameFile(path, aside, &error)) {
        story += "; the file as it was is kept as " + aside;
    } else {
        mainHolds = std::move(main.text);
        story += "; the file as it was could not be kept aside (" + error + ")";
    }
    Log::Error("prefs: " + path + ": " + story);
}

// Backup first, then the new file: a crash in between leaves the old file and its copy, both
// whole. The backup receives only files of a clean run (see backupHeld); failing to write it is
// reported once and does not stop the main file. A failed main write leaves both files as they
// were.
bool PrefsStore::Impl::Write(const std::string& text, std::string& error) {
    if (mainHolds && *mainHolds == text) return true;
    if (mainHolds && !backupHeld && !backupOff && backupHolds != mainHolds) {
        std::string backupWhy;
        if (WriteFileAtomic(backupPath, *mainHolds, &backupWhy)) {
            backupHolds = mainHolds;
#ifndef __EMSCRIPTEN__
            std::lock_guard lock(mutex);
#endif
            ++backupWrites;
        } else {
#ifndef __EMSCRIPTEN__
            std::lock_guard lock(mutex);
#endif
            if (backupError.empty()) backupError = std::move(backupWhy);
        }
    }
    if (!WriteFileAtomic(path, text, &error)) return false;
    mainHolds = text;
    return true;
}

void PrefsStore::Impl::Record(uint64_t seq, bool ok, std::string error) {
    done = seq;
    if (ok) {
        lastOk = seq;
    } else {
        lastFailed = seq;
        lastError = std::move(error);
        ++failedWrites;
    }
}

// Hands the current values to the writer. The snapshot is the only work the frame pays for.
void PrefsStore::Impl::Post() {
    WriteText(values, snapshot);
    dirty = false;
    sinceSnapshot = 0;
    const uint64_t seq = ++posted;
#ifdef __EMSCRIPTEN__
    // No threads in the browser build: the write is small and goes to the in-memory file system.
    ++snapshots;
    std::string error;
    const bool unchanged = mainHolds && *mainHolds == snapshot;
    const bool ok = Write(snapshot, error);
    if (ok && !unchanged) ++writes;
    if (ok && !unchanged && gFolderWritten) gFolderWritten();  // the page's IndexedDB copy of the folder
    Record(seq, ok, std::move(error));
#else
    std::unique_lock lock(mutex);
    ++snapshots;
    if (threadEnded) {
        // After shutdown (a component saving from its OnDestroy) the write happens right here.
        lock.unlock();
        std::string error;
        const bool unchanged = mainHolds && *mainHolds == snapshot;
        const bool ok = Write(snapshot, error);
        lock.lock();
        if (ok && !unchanged) ++writes;
        Record(seq, ok, std::move(error));
        return;
    }
    pending.swap(snapshot);  // an older text still pending is simply replaced: newest wins
    pendingSeq = seq;
    hasPending = true;
    if (!thread.joinable()) {
        thread = std::thread([this] {
            std::unique_lock lk(mutex);
            for (;;) {
                wake.wait(lk, [this] { return hasPending || stop; });
                if (!hasPending) break;
                working.swap(pending);
                hasPending = false;
                const uint64_t s = pendingSeq;
                lk.unlock();
                std::string error;
                const bool unchanged = mainHolds && *mainHolds == working;
                const bool ok = Write(working, error);
                lk.lock();
                if (ok && !unchanged) ++writes;
                Record(s, ok, std::move(error));
                finished.notify_all();
            }
        });
    }
    lock.unlock();
    wake.notify_one();
#endif
}

// Main thread: reports a failed write once per run of failures, and schedules a retry when the
// failed text is still the newest.
void PrefsStore::Impl::Poll() {
    uint64_t failedSeq, okSeq;
    std::string error;
    {
#ifndef __EMSCRIPTEN__
        std::lock_guard lock(mutex);
#endif
        failedSeq = lastFailed;
        okSeq = lastOk;
        if (failedSeq > reportedFailure) error = lastError;
    }
    if (failedSeq > reportedFailure) {
        reportedFailure = failedSeq;
        if (!failing) Log::Error("prefs: saving failed, the previous file is kept: " + error);
        failing = true;
        if (failedSeq == posted) dirty = true;
    }
    if (failing && okSeq > failedSeq) {
        failing = false;
        Log::Info("prefs: saved " + path + " again");
    }
    if (!backupReported) {
        std::string backupWhy;
        {
#ifndef __EMSCRIPTEN__
            std::lock_guard lock(mutex);
#endif
            backupWhy = backupError;
        }
        if (!backupWhy.empty()) {
            backupReported = true;
            Log::Error("prefs: no backup can be kept (" + backupWhy + "); " + path + " is saved without one");
        }
    }
}

void PrefsStore::Impl::WaitFor(uint64_t seq) {
#ifndef __EMSCRIPTEN__
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done >= seq; });
#else
    (void)seq;
#endif
}

void PrefsStore::Impl::StopWriter() {
#ifndef __EMSCRIPTEN__
    {
        std::lock_guard lock(mutex);
        stop = true;
        threadEnded = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
#endif
}

// ---- the store's interface ----------------------------------------------------------------------
PrefsStore::PrefsStore(Engine& engine) : impl_(std::make_unique<Impl>()) {
    impl_->dir = engine.dataDir();
    impl_->path = impl_->dir + "/" + kFileName;
    impl_->backupPath = impl_->path + ".bak";
    impl_->snapshot.reserve(4096);
    impl_->Load();
    impl_->MakeSpareNodes();
}

PrefsStore::~PrefsStore() {
    Shutdown();
    // Values set after shutdown (while the scene is torn down) still reach the disk.
    if (impl_->dirty && !impl_->writesOff) {
        impl_->Post();
        impl_->Poll();
    }
}

void PrefsStore::Shutdown() {
    Impl& m = *impl_;
    if (m.shutDown) return;
    m.shutDown = true;
    m.Poll();
    if (m.dirty && !m.writesOff) m.Post();
    m.StopWriter();  // the writer finishes the pending text before it ends
    m.Poll();
}

void PrefsStore::EndFrame(float unscaledDeltaTime) {
    Impl& m = *impl_;
    m.Poll();
    if (m.sinceSnapshot < kRetryInterval) m.sinceSnapshot += unscaledDeltaTime;
    const float interval = m.failing ? kRetryInterval : Prefs::kSaveDebounce;
    if (m.dirty && !m.writesOff && m.sinceSnapshot >= interval) m.Post();
}

bool PrefsStore::Save() {
    Impl& m = *impl_;
    m.Poll();
    if (m.writesOff) return false;
    m.Post();
    const uint64_t seq = m.posted;
    m.WaitFor(seq);
    m.Poll();
#ifndef __EMSCRIPTEN__
    std::lock_guard lock(m.mutex);
#endif
    return m.lastOk >= seq;
}

void PrefsStore::WaitForWriter() {
    impl_->WaitFor(impl_->posted);
    impl_->Poll();
}

PrefsStore::Stats PrefsStore::stats() const {
#ifndef __EMSCRIPTEN__
    std::lock_guard lock(impl_->mutex);
#endif
    return {impl_->snapshots, impl_->writes, impl_->failedWrites, impl_->backupWrites};
}

bool PrefsStore::backupHeld() const { return impl_->backupHeld; }

void RegisterPrefsCheck(std::string_view key, PrefsCheck check) { Checks()[std::string(key)] = check; }

const std::string& PrefsStore::path() const { return impl_->path; }

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
    const auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return defaultValue;
    if (const auto* i = std::get_if<int32_t>(&it->second)) return *i;
    return defaultValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
    const auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return defaultValue;
    if (const auto* f = std::get_if<float>(&it->second)) return *f;
    if (const auto* i = std::get_if<int32_t>(&it->second)) return float(*i);
    return defaultValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::string(defaultValue);
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::string(defaultValue);
}

namespace {
// Keys are written as JSON object names, which must be valid UTF-8.
bool CheckKey(std::string_view key) {
    if (ValidUtf8(key)) return true;
    Log::Error("prefs: ignored a value whose key is not valid UTF-8");
    return false;
}

// Stores `value` under `key`, reusing the existing node (and string capacity) when there is one.
// Returns whether anything changed.
template <class T, class V>
bool Put(Values& values, std::vector<Values::node_type>& spares, std::string_view key, const V& value) {
    auto it = values.find(key);
    if (it == values.end()) {
        if (!spares.empty() && spares.back().key().capacity() >= key.size()) {
            Values::node_type node = std::move(spares.back());
            spares.pop_back();
            node.key().assign(key);
            node.mapped().template emplace<T>(value);
            values.insert(std::move(node));
        } else {
            values.emplace(std::string(key), Value(std::in_place_type<T>, value));
        }
        return true;
    }
    if (auto* cur = std::get_if<T>(&it->second)) {
        if constexpr (std::is_same_v<T, float>) {
            // Bitwise, so that 0 and -0 (or a NaN) still count as a change.
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): a float has no padding bits.
            if (std::memcmp(cur, &value, sizeof(float)) == 0) return false;
            *cur = value;
        } else {
            if (*cur == value) return false;
            *cur = value;
        }
        return true;
    }
    it->second.template emplace<T>(value);
    return true;
}
}  // namespace

void PrefsStore::SetInt(std::string_view key, int value) {
    if (CheckKey(key) && Put<int32_t>(impl_->values, impl_->spareNodes, key, int32_t(value))) impl_->MarkDirty();
}

void PrefsStore::SetFloat(std::string_view key, float value) {
    if (CheckKey(key) && Put<float>(impl_->values, impl_->spareNodes, key, value)) impl_->MarkDirty();
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
    if (CheckKey(key) && Put<std::string>(impl_->values, impl_->spareNodes, key, value)) impl_->MarkDirty();
}

bool PrefsStore::HasKey(std::string_view key) const { return impl_->values.find(key) != impl_->values.end(); }

void PrefsStore::DeleteKey(std::string_view key) {
    const auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return;
    impl_->values.erase(it);
    impl_->MarkDirty();
}

void PrefsStore::DeleteAll() {
    if (impl_->values.empty()) return;
    impl_->values.clear();
    impl_->MarkDirty();
}

PW_ENGINE_SYSTEM(PrefsStore, 90);

// ---- the static facade --------------------------------------------------------------------------
namespace {
PrefsStore* Store() {
    Engine* engine = Engine::TryGet();
    PW_ASSERT(engine && "Prefs used while no engine is running");
    return engine ? &engine->System<PrefsStore>() : nullptr;
}
}  // namespace

int Prefs::GetInt(std::string_view key, int defaultValue) {
    PrefsStore* s = Store();
    return s ? s->GetInt(key, defaultValue) : defaultValue;
}
float Prefs::GetFloat(std::string_view key, float defaultValue) {
    PrefsStore* s = Store();
    return s ? s->GetFloat(key, defaultValue) : defaultValue;
}
std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    PrefsStore* s = Store();
    return s ? s->GetString(key, defaultValue) : std::string(defaultValue);
}
void Prefs::SetInt(std::string_view key, int value) {
    if (PrefsStore* s = Store()) s->SetInt(key, value);
}
void Prefs::SetFloat(std::string_view key, float value) {
    if (PrefsStore* s = Store()) s->SetFloat(key, value);
}
void Prefs::SetString(std::string_view key, std::string_view value) {
    if (PrefsStore* s = Store()) s->SetString(key, value);
}
bool Prefs::HasKey(std::string_view key) {
    PrefsStore* s = Store();
    return s && s->HasKey(key);
}
void Prefs::DeleteKey(std::string_view key) {
    if (PrefsStore* s = Store()) s->DeleteKey(key);
}
void Prefs::DeleteAll() {
    if (PrefsStore* s = Store()) s->DeleteAll();
}
void Prefs::SetFolderWrittenHook(void (*hook)()) { gFolderWritten = hook; }

void Prefs::Save() {
    if (PrefsStore* s = Store()) s->Save();
}

}  // namespace pw
