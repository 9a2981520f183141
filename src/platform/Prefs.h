#pragma once
// The preference store: int, float and string values by key, kept as one JSON file
// ("prefs.json") in the data folder.
//
// Durability: Save() snapshots the values on the calling (main) thread and hands the text to a
// writer that writes "prefs.json.tmp", flushes, fsyncs and renames it over "prefs.json", after
// copying the previous file to "prefs.json.bak" (the backup, one save behind). A kill at any
// moment leaves either the old or the new file whole. Setting a value schedules a debounced save
// (at most one write per kSaveDebounce seconds of real time), so gameplay never waits on the disk.
//
// The backup only ever receives a file that loaded cleanly, or one written in a run that loaded
// cleanly: a load that had to repair anything (an unreadable file or entry, a value that fails its
// key's check, a missing main file beside a backup) leaves the backup untouched for the whole run,
// and the next run, which loads the repaired file cleanly, is the first to rotate it again.
//
// Recovery, at load, with both files read:
// - a main file that cannot be read or parsed is reported in one line, moved aside as
//   "prefs.json.corrupt-<UTC timestamp>", and the backup is loaded instead; with no usable backup
//   the store starts empty;
// - an entry of the main file that cannot be read, or whose value fails the check registered for
//   its key (PW_PREFS_CHECK), takes the backup's value when that one is readable and passes; else
//   an unreadable entry is dropped and a value that fails its check is kept for its reader to
//   judge. One line says which entry came from where, and the main file as it was is moved aside
//   whole (same name as above), so the next save writes a fresh one;
// - a broken backup, or something that is not a file at its path, is moved aside the same way
//   ("prefs.json.bak.corrupt-<UTC timestamp>"); one that cannot be moved, or a backup write that
//   fails later, is reported once and never stops the main file from being saved;
// - a "prefs.json.tmp" left by a write that was killed before its rename is removed unread.
// A store whose broken main file could not be moved aside never writes over it in that run. A
// failed write is reported once and retried every few seconds; the files on disk stay as they were.
//
// Types: each key holds one type; setting it with another type replaces the value. A read with
// the wrong type returns the default, except that an int read as float gives the int converted
// (a float is never read as an int, a number never as a string, nor a string as a number).
//
// Threads: the API is for the main thread only. The background writer sees nothing but its own
// copy of the text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Engine.h"

namespace pw {

// A stored value as a key's check sees it.
struct PrefsValue {
    enum class Type { Int, Float, String };
    Type type = Type::Int;
    int32_t i = 0;
    float f = 0;
    std::string_view s;
};
// Why a stored value cannot be used by the key's reader, or "" when it can.
using PrefsCheck = std::string (*)(const PrefsValue& value);
// Registers the check of one key's values (one check per key), for the code that owns the key:
// PW_PREFS_CHECK("TotalMoney", CheckWallet) at namespace scope of a .cpp file.
void RegisterPrefsCheck(std::string_view key, PrefsCheck check);
#define PW_PREFS_CHECK_CAT_(a, b) a##b
#define PW_PREFS_CHECK_CAT(a, b) PW_PREFS_CHECK_CAT_(a, b)
#define PW_PREFS_CHECK(key, fn) \
    static const bool PW_PREFS_CHECK_CAT(pwPrefsCheck_, __LINE__) = (::pw::RegisterPrefsCheck(key, fn), true)

class Prefs {
public:
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes now (still atomically) and waits until the file is on disk.
    static void Save();

    static constexpr float kSaveDebounce = 0.5f;  // seconds of real time

    // Called on the main thread after each write that changed the stored file, in the browser
    // build (the backend's WebStorage copies the folder to the page's IndexedDB). Installed once at
    // start-up; nullptr for none.
    static void SetFolderWrittenHook(void (*hook)());
};

// The engine system behind Prefs: created with the engine, it loads "<dataDir>/prefs.json" at
// construction, saves from its end-of-frame hook (debounced, on a background writer; synchronous
// in the browser build) and flushes at shutdown. Reached with Engine::Get().System<PrefsStore>().
class PrefsStore final : public EngineSystem {
public:
    explicit PrefsStore(Engine& engine);
    ~PrefsStore() override;

    int GetInt(std::string_view key, int defaultValue) const;
    float GetFloat(std::string_view key, float defaultValue) const;
    std::string GetString(std::string_view key, std::string_view defaultValue) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Snapshots now, writes, and waits until the file is on disk (or the write failed, which is
    // logged). Returns whether the stored file now holds the current values.
    bool Save();

    void EndFrame(float unscaledDeltaTime) override;
    void Shutdown() override;

    // For tests and benchmarks.
    struct Stats {
        uint64_t snapshots = 0;  // texts handed to the writer
        uint64_t writes = 0;     // completed writes of prefs.json
        uint64_t failedWrites = 0;
        uint64_t backupWrites = 0;  // completed writes of prefs.json.bak
    };
    // Whether this run keeps the backup as it found it (its load repaired something).
    bool backupHeld() const;
    Stats stats() const;
    // Waits until the writer has handled every snapshot handed to it so far, and reports its
    // results as the next frame would.
    void WaitForWriter();
    const std::string& path() const;  // "<dataDir>/prefs.json"

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pw
