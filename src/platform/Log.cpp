/*
 * Info and Error both pass through Write, which appends to one shared list and then echoes to
 * stderr; Captured, Clear and Contains work on that same list.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace pw {
namespace {
std::vector<LogLine>& Lines() {
    static std::vector<LogLine> lines;
    return lines;
}
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
bool gEcho = true;

void Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(LogMutex());
    auto& lines = Lines();
    // At 4096 lines the oldest 2048 go at once, so the cost of shifting the rest comes up rarely.
    if (lines.size() >= Log::kMaxCaptured) lines.erase(lines.begin(), lines.begin() + Log::kMaxCaptured / 2);
    lines.push_back({level, std::string(text)});
    if (gEcho) {
        // The view need not end in a zero byte, so its length is passed.
        std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "", int(text.size()), text.data());
    }
}
}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

const std::vector<LogLine>& Log::Captured() { return Lines(); }

void Log::Clear() {
    std::lock_guard lock(LogMutex());
    Lines().clear();
}

bool Log::Contains(std::string_view fragment) {
    std::lock_guard lock(LogMutex());
    for (const auto& l : Lines())
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

void Log::SetEcho(bool echo) { gEcho = echo; }

}  // namespace pw
