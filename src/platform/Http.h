#pragma once
// A web GET on a worker thread, with its result handed to the main thread: the callback runs in
// the frame loop (at the start of a frame), never on the worker. Requests end by completing,
// failing, timing out, or when the engine shuts down (then the callbacks do not run).
//
// A response is a success when it arrived with a status below 400; its `error` is empty then.
// Otherwise `error` says why ("Cannot connect to destination host", "Request timeout",
// "HTTP/1.1 404 Not Found", ...), the way a caller shows it or tests it for emptiness.
//
// The transfer itself is the backend's (platform/backend/HttpCurl.cpp: curl), installed with
// SetTransport. Without one (the browser build, programs that do not link the backend) the web
// GET is not available: every request fails with "not available" in the next frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Engine.h"

namespace pw {

struct HttpResponse {
    long status = 0;  // HTTP status, 0 when no response arrived
    std::string body;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

struct HttpRequest {
    std::string url;                // http:// or https:// only
    float timeoutSeconds = 10.f;    // whole request, connection included
    size_t maxBodyBytes = 1 << 20;  // a longer body fails the request
};

using HttpCallback = std::function<void(const HttpResponse&)>;
// Performs one request on a worker thread, filling in `response` (status, body, error as above);
// returns early with an error once `cancel` is set.
using HttpTransport = void (*)(const HttpRequest& request, HttpResponse& response, const std::atomic<bool>& cancel);

class Http {
public:
    // Starts the request; the callback runs on the main thread once it ends. Returns an id that
    // Cancel takes (a cancelled request's callback never runs).
    static uint64_t Get(const HttpRequest& request, HttpCallback callback);
    static void Cancel(uint64_t id);
    static size_t PendingCount();

    // Whether the device has a network route at all: an interface other than loopback that is up
    // and has an address. Tests pin it.
    static bool IsNetworkReachable();
    static void SetReachabilityOverride(int reachable);  // -1: ask the system, 0: no, 1: yes

    // Installed once at start-up by the backend, before any request; nullptr takes it away.
    static void SetTransport(HttpTransport transport);
    static bool HasTransport();
};

// The engine system that owns the workers and delivers results in its frame hook.
class HttpSystem final : public EngineSystem {
public:
    explicit HttpSystem(Engine& engine);
    ~HttpSystem() override;
    void BeginFrame() override;
    void Shutdown() override;

    uint64_t Start(const HttpRequest& request, HttpCallback callback);
    void Cancel(uint64_t id);
    size_t pending() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pw
