#pragma once
// One log for the whole program: info and error lines to stderr, and captured in memory so that
// tests can read what was said. Single-threaded (main thread) except LogFromAnyThread.
#include <string>
#include <string_view>
#include <vector>

namespace pw {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text);
    static void Error(std::string_view text);

    // Captured lines since the last Clear, oldest first (a copy: for tests and tools, not for
    // every frame). The capture keeps at most kMaxCaptured lines and 256 KiB of their text, in
    // storage made once, so a long headless run neither grows nor allocates per line; the oldest
    // lines give way first.
    static std::vector<LogLine> Captured();
    static void Clear();
    static bool Contains(std::string_view fragment);

    // Silences the stderr echo (the capture goes on); used by tests and the headless runner.
    static void SetEcho(bool echo);

    static constexpr size_t kMaxCaptured = 4096;
};

}  // namespace pw
