#pragma once
// The one-line log of the studio services: "#" + source + ": " + message, where the source is
// the class's logTag. Errors go to the error log in the same form.
#include <string_view>

#include "platform/Math.h"

namespace pw {

class ServiceLog {
public:
    static void Log(std::string_view source, std::string_view message);
    // The coloured variant writes a rich-text line. It always tags red (FF0000), whatever colour
    // it is given; nothing relies on the colour.
    static void Log(std::string_view source, std::string_view message, const Color& color);
    static void LogError(std::string_view source, std::string_view message);
};

}  // namespace pw
