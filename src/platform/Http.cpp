/*
 * Runs each web GET as a libcurl transfer on its own thread and delivers the result from the frame
 * hook. Start lists a job even when the request fails at once; BeginFrame takes out the finished
 * jobs, joins their workers and runs their callbacks. Job and worker co-own one Shared block, in
 * which `done` publishes the response and `cancel` asks the transfer to stop. Shutdown cancels and
 * joins the workers, then drops the jobs without calling back.
 */
#include "platform/Http.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#endif

namespace pw {
namespace {
std::atomic<int> gReachabilityOverride{-1};

// What a worker and the main thread share about one request. The worker writes `response` and
// then sets `done` (release); the main thread reads the response after seeing `done` (acquire).
struct Shared {
    HttpRequest request;
    HttpResponse response;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
};

#ifndef __EMSCRIPTEN__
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

std::string HttpStatusError(long status) {
    std::string s = "HTTP/1.1 " + std::to_string(status);
    if (const char* reason = ReasonPhrase(status); *reason) s += std::string(" ") + reason;
    return s;
}

bool HasWebScheme(const std::string& url) {
    auto starts = [&](const char* p) { return url.compare(0, std::char_traits<char>::length(p), p) == 0; };
    return starts("http://") || starts("https://");
}

// Taking fewer bytes than offered makes libcurl stop with CURLE_WRITE_ERROR, which Perform reports
// as a body that is too long. The test comes before the append, so the body stays within the
// limit: with maxBodyBytes 1000 and 900 held, a chunk of 100 fits and one of 101 fails.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<Shared*>(user);
    const size_t n = size * count;
    if (s->response.body.size() + n > s->request.maxBodyBytes) return 0;  // fails the transfer
    s->response.body.append(data, n);
    return n;
}

// A nonzero result ends the transfer with CURLE_ABORTED_BY_CALLBACK. Relaxed order is enough
// because the flag publishes no other data.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Shared*>(user)->cancel.load(std::memory_order_relaxed) ? 1 : 0;
}

std::string NoProxyList() {
    // Loopback never goes through a proxy; whatever the environment adds is kept.
    std::string list = "localhost,127.0.0.1,::1";
    // CURLOPT_NOPROXY replaces the environment's list, so that list is appended here. The
    // lower-case variable wins, and an empty one counts as unset.
    for (const char* var : {"no_proxy", "NO_PROXY"})
        if (const char* v = std::getenv(var); v && *v) return list + "," + v;
    return list;
}

void Perform(Shared& s) {
    HttpResponse& r = s.response;
    CURL* h = curl_easy_init();
    if (!h) {
        r.error = "Unable to start the request";
        return;
    }
    // libcurl takes a timeout of 0 as no limit, hence the floor: 0 s becomes 1 ms, while 2.5 s
    // becomes 2500 ms.
    const long timeoutMs = long(std::max(0.001f, s.request.timeoutSeconds) * 1000.f);
    const std::string noProxy = NoProxyList();
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, s.request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, so they need the same scheme limit as the first URL.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Transfers run on worker threads, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &s);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    const CURLcode code = curl_easy_perform(h);
    // Read even after a failed transfer, so a status of 200 can stand beside an error, as when the
    // body outgrew its limit.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_cleanup(h);

    switch (code) {
        case CURLE_OK:
            // To libcurl a 404 is a completed transfer, so the status decides here. The body of
            // such an answer is kept; that of a failed transfer is cleared below.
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
            r.error = *curlError ? curlError : curl_easy_strerror(code);
            break;
    }
    if (code != CURLE_OK) r.body.clear();
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
#endif
}  // namespace

struct HttpSystem::Impl {
    // `worker` stays empty for a request that ended inside Start, which is why joins test
    // joinable() first. A null `callback` marks a job whose result nobody wants.
    struct Job {
        uint64_t id = 0;
        std::shared_ptr<Shared> shared;
        HttpCallback callback;
        std::thread worker;
    };
    std::vector<Job> jobs;
    std::vector<Job> finished;  // reused between frames
    uint64_t lastId = 0;
    bool shutDown = false;
};

HttpSystem::HttpSystem(Engine&) : impl_(std::make_unique<Impl>()) {
#ifndef __EMSCRIPTEN__
    GlobalInit();
#endif
}

HttpSystem::~HttpSystem() { Shutdown(); }

uint64_t HttpSystem::Start(const HttpRequest& request, HttpCallback callback) {
    Impl::Job job;
    job.id = ++impl_->lastId;
    job.shared = std::make_shared<Shared>();
    job.shared->request = request;
    job.callback = std::move(callback);
    Shared& s = *job.shared;
#ifdef __EMSCRIPTEN__
    s.response.error = "not available";
    s.done.store(true, std::memory_order_release);
#else
    // Requests refused here are still listed with `done` set, so their callback comes from
    // BeginFrame and not from inside Start.
    if (impl_->shutDown) {
        s.response.error = "Request aborted";
        s.done.store(true, std::memory_order_release);
    } else if (!HasWebScheme(request.url)) {
        s.response.error = "Unsupported protocol";
        s.done.store(true, std::memory_order_release);
    } else {
        // The thread holds its own shared_ptr, since `job` is moved into a vector that may
        // reallocate while the transfer runs.
        job.worker = std::thread([shared = job.shared] {
            Perform(*shared);
            shared->done.store(true, std::memory_order_release);
        });
    }
#endif
    impl_->jobs.push_back(std::move(job));
    return impl_->lastId;
}

void HttpSystem::Cancel(uint64_t id) {
    for (auto& j : impl_->jobs)
        if (j.id == id) {
            // Clearing the callback silences a listed job even if its transfer has already
            // finished; the flag only shortens the wait. The job stays listed until BeginFrame can
            // join its worker.
            j.callback = nullptr;
            j.shared->cancel.store(true, std::memory_order_relaxed);
        }
}

size_t HttpSystem::pending() const {
    size_t n = 0;
    // Cancelled jobs may still be listed, but they have no callback and are not counted.
    for (const auto& j : impl_->jobs) n += j.callback != nullptr;
    return n;
}

void HttpSystem::BeginFrame() {
    auto& jobs = impl_->jobs;
    auto& finished = impl_->finished;
    if (jobs.empty()) return;
    for (size_t i = 0; i < jobs.size();) {
        if (jobs[i].shared->done.load(std::memory_order_acquire)) {
            finished.push_back(std::move(jobs[i]));
            // Erasing moves the next job to index i, so i advances only in the other branch. Jobs
            // finishing in the same frame keep their start order.
            jobs.erase(jobs.begin() + long(i));
        } else {
            ++i;
        }
    }
    // Callbacks run after the list is settled, so one may start a new request.
    for (auto& j : finished) {
        // Setting `done` is the worker's last step, so this join hardly blocks the frame.
        if (j.worker.joinable()) j.worker.join();
        if (j.callback) j.callback(j.shared->response);
    }
    finished.clear();
}

void HttpSystem::Shutdown() {
    if (impl_->shutDown) return;
    impl_->shutDown = true;
    // Every flag is set before the first join, so the workers wind down together instead of one
    // after another.
    for (auto& j : impl_->jobs) j.shared->cancel.store(true, std::memory_order_relaxed);
    for (auto& j : impl_->jobs)
        if (j.worker.joinable()) j.worker.join();
    impl_->jobs.clear();
}

PW_ENGINE_SYSTEM(HttpSystem, 5);

// ---------------------------------------------------------------------------------------------
uint64_t Http::Get(const HttpRequest& request, HttpCallback callback) {
    return Engine::Get().System<HttpSystem>().Start(request, std::move(callback));
}

void Http::Cancel(uint64_t id) { Engine::Get().System<HttpSystem>().Cancel(id); }

size_t Http::PendingCount() {
    Engine* e = Engine::TryGet();
    return e ? e->System<HttpSystem>().pending() : 0;
}

bool Http::IsNetworkReachable() {
    if (const int o = gReachabilityOverride.load(); o >= 0) return o == 1;
#ifdef __EMSCRIPTEN__
    return false;  // no web GET here, so nothing is reachable through it
#else
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool reachable = false;
    for (ifaddrs* a = list; a && !reachable; a = a->ifa_next) {
        // An interface can be listed without an address, and sa_family must not be read then.
        if (!a->ifa_addr) continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = a->ifa_flags;
        reachable = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return reachable;
#endif
}

void Http::SetReachabilityOverride(int reachable) {
    // IsNetworkReachable compares with exactly 1, so other positive values are folded: 7 is stored
    // as 1, and -3 as -1.
    gReachabilityOverride.store(reachable < 0 ? -1 : reachable ? 1 : 0);
}

}  // namespace pw
