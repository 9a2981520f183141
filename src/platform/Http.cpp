/*
 * Runs each accepted web request on its own thread and hands the result to the frame loop. Start
 * records a job and launches a worker, or marks a refused request as done at once so that it is
 * delivered by the same route. BeginFrame takes out the jobs whose done flag is set, joins their
 * threads and runs the callbacks. Shutdown cancels and joins the remaining jobs without calling
 * back.
 */
#include "platform/Http.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#ifndef __EMSCRIPTEN__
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

HttpTransport gTransport = nullptr;

// A URL shorter than the prefix simply fails to match, since compare clamps the length.
bool HasWebScheme(const std::string& url) {
    auto starts = [&](const char* p) { return url.compare(0, std::char_traits<char>::length(p), p) == 0; };
    return starts("http://") || starts("https://");
}
}  // namespace

struct HttpSystem::Impl {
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

HttpSystem::HttpSystem(Engine&) : impl_(std::make_unique<Impl>()) {}

HttpSystem::~HttpSystem() { Shutdown(); }

uint64_t HttpSystem::Start(const HttpRequest& request, HttpCallback callback) {
    Impl::Job job;
    job.id = ++impl_->lastId;
    job.shared = std::make_shared<Shared>();
    job.shared->request = request;
    job.callback = std::move(callback);
    Shared& s = *job.shared;
    // Read once, so the worker runs the same transport that was checked here.
    const HttpTransport transport = gTransport;
    // The refused cases start no thread. Setting `done` leaves the error for BeginFrame, so the
    // callback never runs inside Start.
    if (!transport) {
        s.response.error = "not available";
        s.done.store(true, std::memory_order_release);
    } else if (impl_->shutDown) {
        s.response.error = "Request aborted";
        s.done.store(true, std::memory_order_release);
    } else if (!HasWebScheme(request.url)) {
        s.response.error = "Unsupported protocol";
        s.done.store(true, std::memory_order_release);
    } else {
        // The worker holds its own reference to Shared, because the Job moves between vectors
        // while the thread runs.
        job.worker = std::thread([shared = job.shared, transport] {
            transport(shared->request, shared->response, shared->cancel);
            shared->done.store(true, std::memory_order_release);
        });
    }
    impl_->jobs.push_back(std::move(job));
    return impl_->lastId;
}

void HttpSystem::Cancel(uint64_t id) {
    for (auto& j : impl_->jobs)
        if (j.id == id) {
            // The job stays in the list until its worker is done, since destroying a joinable
            // thread would terminate the program. Relaxed order is enough for the flag, as no
            // other data is published through it.
            j.callback = nullptr;
            j.shared->cancel.store(true, std::memory_order_relaxed);
        }
}

size_t HttpSystem::pending() const {
    size_t n = 0;
    // Cancelled jobs are not counted, even while their workers still run.
    for (const auto& j : impl_->jobs) n += j.callback != nullptr;
    return n;
}

void HttpSystem::BeginFrame() {
    auto& jobs = impl_->jobs;
    auto& finished = impl_->finished;
    if (jobs.empty()) return;
    // The index stays put after an erase because the next job has moved into it: with jobs 0, 1, 2
    // and job 1 done, index 1 then holds job 2.
    for (size_t i = 0; i < jobs.size();) {
        if (jobs[i].shared->done.load(std::memory_order_acquire)) {
            finished.push_back(std::move(jobs[i]));
            jobs.erase(jobs.begin() + long(i));
        } else {
            ++i;
        }
    }
    // Callbacks run after the list is settled, so one may start a new request.
    for (auto& j : finished) {
        // The wait is brief, as setting `done` is the last thing the worker does.
        if (j.worker.joinable()) j.worker.join();
        if (j.callback) j.callback(j.shared->response);
    }
    finished.clear();
}

void HttpSystem::Shutdown() {
    if (impl_->shutDown) return;
    impl_->shutDown = true;
    // Every flag is set before the first join, so the workers can wind down together instead of
    // one after another.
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
        // An interface without an address is listed with a null pointer here.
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

void Http::SetTransport(HttpTransport transport) { gTransport = transport; }
bool Http::HasTransport() { return gTransport != nullptr; }

void Http::SetReachabilityOverride(int reachable) {
    // Folds the input to -1, 0 or 1, so 7 is stored as 1 and passes the `o == 1` test in
    // IsNetworkReachable.
    gReachabilityOverride.store(reachable < 0 ? -1 : reachable ? 1 : 0);
}

}  // namespace pw
