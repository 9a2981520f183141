#pragma once
// Opening a web address outside the game: the desktop's default browser, or a new tab in the
// browser build. The caller has already checked the address (http or https, no blanks or control
// characters); this layer never passes it through a shell, so nothing in it is interpreted.
//
// On the desktop the opener is a program run with the address as its only argument: "xdg-open"
// unless the environment variable PW_URL_OPENER names another (tests point it at a script).
#include <string>

namespace pw {

// Starts the opener and returns at once; the child is reaped in the background. False, with a
// one-line reason in `error`, when the opener could not be started.
bool OpenInSystemBrowser(const std::string& url, std::string* error = nullptr);

}  // namespace pw
