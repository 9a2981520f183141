#include "platform/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace pw {
namespace {
// The capture keeps the lines' text in one ring of bytes and their entries in a ring of
// kMaxCaptured slots, both allocated with the first line: a line logged after that costs no
// heap, however long the session. The oldest lines give way when either ring is full. A line's
// text is never split: one that does not fit before the end of the bytes starts a new lap at
// the front, and the lines of the lap before it that lie behind it go.
constexpr size_t kTextBytes = 256 * 1024;

struct Entry {
    LogLevel level;
    uint32_t start, size;  // bytes of the text ring
    uint32_t lap;          // the lap of the text ring it was written in
};

struct Capture {
    std::vector<char> text;
    std::vector<Entry> entries;  // a ring: `count` entries from `first`
    size_t first = 0, count = 0;
    uint32_t head = 0, lap = 0;  // where the next line's text goes

    const Entry& Oldest() const { return entries[first]; }
    const Entry& At(size_t i) const { return entries[(first + i) % entries.size()]; }
    void DropOldest() {
        first = (first + 1) % entries.size();
        --count;
    }
    std::string_view TextOf(const Entry& e) const { return {text.data() + e.start, e.size}; }

    void Add(LogLevel level, std::string_view line) {
        if (entries.empty()) {
            text.resize(kTextBytes);
            entries.resize(Log::kMaxCaptured);
        }
        const auto n = uint32_t(std::min(line.size(), kTextBytes));
        if (size_t(head) + n > kTextBytes) {
            // Wrap: what the lap before left at the end is dropped with the end itself.
            while (count && Oldest().lap != lap) DropOldest();
            ++lap;
            head = 0;
        }
        // The lap before's lines that the new text covers.
        while (count && Oldest().lap != lap && Oldest().start < head + n) DropOldest();
        if (count == entries.size()) DropOldest();
        std::memcpy(text.data() + head, line.data(), n);
        entries[(first + count) % entries.size()] = {level, head, n, lap};
        ++count;
        head += n;
    }
    void Clear() {
        first = count = 0;
        head = 0;
        ++lap;
    }
};

Capture& Lines() {
    static Capture lines;
    return lines;
}
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
bool gEcho = true;

void Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(LogMutex());
    Lines().Add(level, text);
    if (gEcho) {
        std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "", int(text.size()), text.data());
    }
}
}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

std::vector<LogLine> Log::Captured() {
    std::lock_guard lock(LogMutex());
    const Capture& c = Lines();
    std::vector<LogLine> out;
    out.reserve(c.count);
    for (size_t i = 0; i < c.count; ++i) out.push_back({c.At(i).level, std::string(c.TextOf(c.At(i)))});
    return out;
}

void Log::Clear() {
    std::lock_guard lock(LogMutex());
    Lines().Clear();
}

bool Log::Contains(std::string_view fragment) {
    std::lock_guard lock(LogMutex());
    const Capture& c = Lines();
    for (size_t i = 0; i < c.count; ++i)
        if (c.TextOf(c.At(i)).find(fragment) != std::string_view::npos) return true;
    return false;
}

void Log::SetEcho(bool echo) { gEcho = echo; }

}  // namespace pw
