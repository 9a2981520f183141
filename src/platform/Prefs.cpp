#include "platform/Prefs.h"

#include <cassert>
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
#else
#include "platform/WebStorage.h"
#endif

#include "platform/FileIo.h"
#include "platform/Log.h"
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

namespace pw {
namespace {

constexpr const char* kFileName = "prefs.json";
constexpr float kRetryInterval = 5.f;  // seconds of real time between retries after a failed write

using Value = std::variant<int32_t, float, std::string>;
using Values = std::map<std::string, Value, std::less<>>;

// RFC 3629 UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), as strict as the JSON
// reader, so that whatever is written as text can be read back.
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) len = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        else return false;
        if (i + len > n) return false;
        const auto c1 = uint8_t(s[i + 1]);
        if (c1 < lo || c1 > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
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
        if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') extra += 1;
        else if (c < 0x20) extra += 5;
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
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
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
            const int64_t i = v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : v->get<int64_t>();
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
        if (v->is_number()) return Value(float(v->get<double>()));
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

enum class LoadOutcome { Missing, Loaded, Corrupt };

// Reads and parses one candidate file. `why` says what is wrong with a corrupt one; malformed
// single entries are skipped and reported (one line), the rest of the file still counts.
LoadOutcome LoadFile(const std::string& path, Values& out, std::string& text, std::string& why) {
    // A folder in its place is as unusable as a broken file (and is moved aside the same way).
    if (DirectoryExists(path)) return why = "is a folder, not a file", LoadOutcome::Corrupt;
    if (!FileExists(path)) return LoadOutcome::Missing;
    std::string error;
    auto read = ReadFile(path, &error);
    if (!read) return why = "cannot be read (" + error + ")", LoadOutcome::Corrupt;
    text = std::move(*read);
    if (text.empty()) return why = "is empty", LoadOutcome::Corrupt;
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        why = "is not valid JSON";
        try {
            const nlohmann::json again = nlohmann::json::parse(text.begin(), text.end());
            (void)again;
        } catch (const std::exception& e) {
            std::string msg = e.what();
            if (const size_t p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
            why += " (" + msg + ")";
        }
        return LoadOutcome::Corrupt;
    }
    if (!doc.is_object()) return why = "does not hold a JSON object", LoadOutcome::Corrupt;

    Values values;
    size_t bad = 0;
    std::string firstBad;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string entryWhy;
        if (auto v = ReadEntry(it.value(), entryWhy)) {
            values.emplace(it.key(), std::move(*v));
        } else if (bad++ == 0) {
            firstBad = "\"" + it.key() + "\": " + entryWhy;
        }
    }
    if (bad)
        Log::Error("prefs: " + path + ": skipped " + std::to_string(bad) + " unreadable entr" + (bad == 1 ? "y" : "ies") +
                   " (first " + firstBad + ")");
    out = std::move(values);
    return LoadOutcome::Loaded;
}

// A free name for a moved-aside copy: "<path>.corrupt-<UTC>", with "-2", "-3"... if taken.
std::string AsideName(const std::string& path) {
    const std::string base = path + ".corrupt-" + UtcTimestamp();
    std::string name = base;
    for (int n = 2; FileExists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
struct PrefsStore::Impl {
    // Main thread.
    std::string dir, path, backupPath;
    Values values;
    bool dirty = false;
    float sinceSnapshot = Prefs::kSaveDebounce;  // real seconds; the first change saves at once
    bool writesOff = false;                      // a broken file could not be moved aside
    bool shutDown = false;
    bool failing = false;                        // the last write failed and was reported
    uint64_t posted = 0;                         // sequence number of the last snapshot handed over
    uint64_t reportedFailure = 0;
    std::string snapshot;                        // reused text buffer

    // Writer side: touched only by whoever writes (the writer thread while it runs, else the main
    // thread). What the files are known to hold, so that the backup is always a complete,
    // earlier good version and unchanged texts are not written again.
    std::optional<std::string> mainHolds;    // prefs.json, when it is a good file we know
    std::optional<std::string> backupHolds;  // prefs.json.bak, when we wrote it
    bool backupOff = false;                  // a broken backup could not be moved aside
    std::string working;

    // Shared, under `mutex`.
    uint64_t done = 0;         // last sequence number handled by the writer
    uint64_t lastOk = 0, lastFailed = 0;
    std::string lastError;
    uint64_t writes = 0, failedWrites = 0, snapshots = 0;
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
    bool Write(const std::string& text, std::string& error);
    void Record(uint64_t seq, bool ok, std::string error);
    void Post();
    void Poll();
    void WaitFor(uint64_t seq);
    void StopWriter();
    void MarkDirty() { dirty = true; }
};

void PrefsStore::Impl::Load() {
    std::string error;
    if (!EnsureDirectory(dir, &error)) Log::Error("prefs: " + error + "; preferences will not be saved");

    // A write killed before its rename leaves only its temporary file; the real file is whole.
    for (const std::string& tmp : {path + ".tmp", backupPath + ".tmp"})
        if (FileExists(tmp)) {
            RemoveFile(tmp);
            Log::Info("prefs: removed " + tmp + " left by an unfinished write");
        }

    std::string text, why;
    const LoadOutcome main = LoadFile(path, values, text, why);
    if (main == LoadOutcome::Loaded) {
        mainHolds = std::move(text);
        return;
    }
    if (main == LoadOutcome::Corrupt) {
        const std::string aside = AsideName(path);
        if (RenameFile(path, aside, &error)) {
            Log::Error("prefs: " + path + " " + why + "; moved it aside as " + aside);
        } else {
            // Saving over it would destroy the only copy, so this run keeps its hands off.
            writesOff = true;
            Log::Error("prefs: " + path + " " + why + "; it could not be moved aside (" + error +
                       "), so preferences will not be saved in this run");
        }
    }

    Values fromBackup;
    const LoadOutcome backup = LoadFile(backupPath, fromBackup, text, why);
    if (backup == LoadOutcome::Loaded) {
        values = std::move(fromBackup);
        Log::Info("prefs: loaded the backup " + backupPath);
        // prefs.json is absent now, so the first save writes it without touching this backup.
    } else if (backup == LoadOutcome::Corrupt) {
        const std::string aside = AsideName(backupPath);
        if (RenameFile(backupPath, aside, &error)) {
            Log::Error("prefs: " + backupPath + " " + why + "; moved it aside as " + aside);
        } else {
            backupOff = true;
            Log::Error("prefs: " + backupPath + " " + why + "; it could not be moved aside (" + error +
                       "), so no backup will be kept in this run");
        }
    }
}

// Backup first, then the new file: a crash in between leaves the old file and its copy, both
// whole. A failure leaves both files as they were.
bool PrefsStore::Impl::Write(const std::string& text, std::string& error) {
    if (mainHolds && *mainHolds == text) return true;
    if (mainHolds && !backupOff && backupHolds != mainHolds) {
        if (!WriteFileAtomic(backupPath, *mainHolds, &error)) return false;
        backupHolds = mainHolds;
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
    if (ok && !unchanged) WebStorage::RequestSync();  // the page's IndexedDB copy of the folder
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

// ---------------------------------------------------------------------------------------------
PrefsStore::PrefsStore(Engine& engine) : impl_(std::make_unique<Impl>()) {
    impl_->dir = engine.dataDir();
    impl_->path = impl_->dir + "/" + kFileName;
    impl_->backupPath = impl_->path + ".bak";
    impl_->snapshot.reserve(4096);
    impl_->Load();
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
    return {impl_->snapshots, impl_->writes, impl_->failedWrites};
}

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
bool Put(Values& values, std::string_view key, const V& value) {
    auto it = values.find(key);
    if (it == values.end()) {
        values.emplace(std::string(key), Value(std::in_place_type<T>, value));
        return true;
    }
    if (auto* cur = std::get_if<T>(&it->second)) {
        if constexpr (std::is_same_v<T, float>) {
            // Bitwise, so that 0 and -0 (or a NaN) still count as a change.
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
    if (CheckKey(key) && Put<int32_t>(impl_->values, key, int32_t(value))) impl_->MarkDirty();
}

void PrefsStore::SetFloat(std::string_view key, float value) {
    if (CheckKey(key) && Put<float>(impl_->values, key, value)) impl_->MarkDirty();
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
    if (CheckKey(key) && Put<std::string>(impl_->values, key, value)) impl_->MarkDirty();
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

// ---------------------------------------------------------------------------------------------
namespace {
PrefsStore* Store() {
    Engine* engine = Engine::TryGet();
    assert(engine && "Prefs used while no engine is running");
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
void Prefs::Save() {
    if (PrefsStore* s = Store()) s->Save();
}

}  // namespace pw
