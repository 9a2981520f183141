#pragma once
// The preference store: int, float and string values by key, kept as one JSON file
// ("prefs.json") in the data folder.
//
// Durability: Save() snapshots the values on the calling (main) thread and hands the text to a
// writer that writes "prefs.json.tmp", flushes, fsyncs and renames it over "prefs.json", after
// copying the previous good file to "prefs.json.bak". A kill at any moment leaves either the old
// or the new file whole. Setting a value schedules a debounced save (at most one write per
// kSaveDebounce seconds of real time), so gameplay never waits on the disk.
//
// Recovery: a file that cannot be read or parsed is reported in one line, moved aside as
// "prefs.json.corrupt-<UTC timestamp>", and the backup is loaded instead; with no usable backup
// the store starts empty. A store that failed to load never writes over the last good file with
// an empty one: the first save after such a start keeps the moved-aside copy untouched. A broken
// backup is moved aside the same way ("prefs.json.bak.corrupt-<UTC timestamp>"), and a
// "prefs.json.tmp" left by a write that was killed before its rename is removed unread. A failed
// write is reported once and retried every few seconds; the files on disk stay as they were.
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
        uint64_t snapshots = 0;    // texts handed to the writer
        uint64_t writes = 0;       // completed writes of prefs.json
        uint64_t failedWrites = 0;
    };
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
