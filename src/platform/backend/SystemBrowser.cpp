// The JavaScript inside EM_ASM and EM_JS keeps its own syntax, which the C++ formatter would break.
// clang-format off
#include "platform/backend/SystemBrowser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace pw {

#ifdef __EMSCRIPTEN__
bool OpenInSystemBrowser(const std::string& url, std::string* error) {
    // "noopener": the new tab gets no handle back to the game's page. With it, window.open
    // returns null even when the tab opened, so there is nothing to report.
    // clang-format off
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, url.c_str());
    // clang-format on
    (void)error;
    return true;
}
#else
bool OpenInSystemBrowser(const std::string& url, std::string* error) {
    const char* opener = std::getenv("PW_URL_OPENER");
    if (!opener || !*opener) opener = "xdg-open";
    // argv holds the address as one argument: no shell ever sees it.
    std::string program(opener);
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        if (error) *error = "could not start \"" + program + "\": " + std::strerror(rc);
        return false;
    }
    // Reap the opener off the main thread so no zombie stays behind; xdg-open returns quickly
    // once it has handed the address to the browser.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
#endif

}  // namespace pw
// clang-format on
