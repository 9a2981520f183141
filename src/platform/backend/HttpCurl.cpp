// The web GET of the desktop build: one blocking curl transfer per request, run by the core's
// HttpSystem on its worker thread (platform/Http.cpp). The browser build has no transport: the
// core then fails every request with "not available".
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#ifndef __EMSCRIPTEN__
#include <curl/curl.h>
#endif

#include "platform/Http.h"
#include "platform/backend/Backend.h"

namespace pw {
#ifndef __EMSCRIPTEN__
namespace {
// Perform calls this before every transfer. call_once lets only the first call initialise curl and
// holds back other threads until that is done.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An unlisted status gives an empty string, not null, so HttpStatusError can test the first
// character.
const char* ReasonPhrase(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

// 404 gives "HTTP/1.1 404 Not Found"; 418, which has no phrase here, gives "HTTP/1.1 418". The
// version is fixed text, not the protocol actually used.
std::string HttpStatusError(long status) {
    std::string s = "HTTP/1.1 " + std::to_string(status);
    if (const char* reason = ReasonPhrase(status); *reason) s += std::string(" ") + reason;
    return s;
}

// What the worker and curl's callbacks share about one transfer.
struct Transfer {
    const HttpRequest& request;
    HttpResponse& response;
    const std::atomic<bool>& cancel;
};

// curl calls this once per received chunk. Returning less than n makes it stop with
// CURLE_WRITE_ERROR. With a limit of 10 and 8 bytes held, a chunk of 2 fits and a chunk of 3
// fails.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (s->response.body.size() + n > s->request.maxBodyBytes) return 0;  // fails the transfer
    s->response.body.append(data, n);
    return n;
}

// A nonzero result ends the transfer with CURLE_ABORTED_BY_CALLBACK. Relaxed order is enough
// because the flag publishes no other data.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel.load(std::memory_order_relaxed) ? 1 : 0;
}

std::string NoProxyList() {
    // Loopback never goes through a proxy; whatever the environment adds is kept.
    std::string list = "localhost,127.0.0.1,::1";
    // The first variable that is set and not empty wins; the two are not merged.
    for (const char* var : {"no_proxy", "NO_PROXY"})
        if (const char* v = std::getenv(var); v && *v) return list + "," + v;
    return list;
}

// An empty response.error means success. An HTTP error keeps its status and body, while a failed
// transfer loses its body.
void Perform(const HttpRequest& request, HttpResponse& response, const std::atomic<bool>& cancel) {
    GlobalInit();
    Transfer s{request, response, cancel};
    HttpResponse& r = s.response;
    CURL* h = curl_easy_init();
    if (!h) {
        r.error = "Unable to start the request";
        return;
    }
    // curl reads a timeout of 0 as no limit, so zero and negative values become 1 ms; 2.5 s
    // becomes 2500.
    const long timeoutMs = long(std::max(0.001f, s.request.timeoutSeconds) * 1000.f);
    const std::string noProxy = NoProxyList();
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, s.request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for timeouts, which is unsuitable on a worker thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // This option overrides the environment's list, which is why NoProxyList adds that back.
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
    // curl calls OnProgress only while this is 0, so cancelling depends on it.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &s);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    const CURLcode code = curl_easy_perform(h);
    // Must come before the cleanup, which frees the handle.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_cleanup(h);

    switch (code) {
        case CURLE_OK:
            // curl counts a 4xx or 5xx reply as a completed transfer, so the status decides here.
            r.error = r.status >= 400 ? HttpStatusError(r.status) : "";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            r.error = "Request timeout";
            break;
        case CURLE_COULDNT_CONNECT:
            r.error = "Cannot connect to destination host";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            r.error = "Cannot resolve destination host";
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            r.error = "Request aborted";
            break;
        case CURLE_WRITE_ERROR:
            r.error = "Response body too long";
            break;
        default:
            // curl may leave the buffer empty; its generic text for the code then serves.
            r.error = *curlError ? curlError : curl_easy_strerror(code);
            break;
    }
    // Drops a partly received body.
    if (code != CURLE_OK) r.body.clear();
}
}  // namespace
#endif

void backend::InstallHttpTransport() {
#ifndef __EMSCRIPTEN__
    // Only stores the function; curl itself is initialised by the first request.
    Http::SetTransport(&Perform);
#endif
}

}  // namespace pw
