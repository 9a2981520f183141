/*
 * Builds each service message into a single string and hands it to the platform log, plain and
 * coloured ones at info level and errors at error level.
 */
#include "services/ServiceLog.h"

#include <string>

#include "platform/Log.h"

namespace pw {
namespace {
std::string Line(std::string_view prefix, std::string_view source, std::string_view message, std::string_view suffix) {
    std::string s;
    // The 2 covers the ": " separator, so the appends below fit the reserved space.
    s.reserve(prefix.size() + source.size() + message.size() + suffix.size() + 2);
    s.append(prefix).append(source).append(": ").append(message).append(suffix);
    return s;
}
}  // namespace

void ServiceLog::Log(std::string_view source, std::string_view message) { pw::Log::Info(Line("#", source, message, "")); }

void ServiceLog::Log(std::string_view source, std::string_view message, const Color&) {
    pw::Log::Info(Line("<color=#FF0000>###", source, message, "</color>"));
}

void ServiceLog::LogError(std::string_view source, std::string_view message) {
    pw::Log::Error(Line("#", source, message, ""));
}

}  // namespace pw
