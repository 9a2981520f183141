/*
 * Drives Http requests through a running Engine against a small local server and checks the
 * status, body and error text that reach the callback. A request is asynchronous, so Fetch starts
 * one and then steps engine frames until the callback has stored a response, which turns it into a
 * blocking call for the tests. The cancellation and shutdown tests go the other way: they pass a
 * callback that must stay silent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/Engine.h"
#include "platform/Http.h"
#include "services/LocalHttpServer.h"
#include "services/TestDirs.h"

using namespace pw;
using pw::test::LocalHttpServer;
using Clock = std::chrono::steady_clock;

namespace {
// Members are destroyed in reverse order, so `dir` must stay above `engine`: the engine then shuts
// down while its data directory still exists.
struct HttpTest : ::testing::Test {
    pw::test::ScopedTempDir dir{"http-test"};
    Engine engine{EngineConfig{.dataDir = dir.path}};

    // Steps frames until `done` or 10 s of wall time, whichever comes first.
    template <class Pred>
    bool StepUntil(Pred done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done() && Clock::now() < deadline) {
            engine.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more after the loop, so a result delivered by the last step counts even if
        // the deadline passed meanwhile.
        return done();
    }

    // Gives nullopt when no callback came within StepUntil's 10 s, so `timeout` has to stay below
    // that for a timeout to be seen as a response. The default body limit is 1 << 20, or 1,048,576
    // bytes.
    std::optional<HttpResponse> Fetch(const std::string& url, float timeout = 5.f, size_t maxBody = 1 << 20) {
        std::optional<HttpResponse> got;
        const auto mainThread = std::this_thread::get_id();
        bool onMain = false;
        Http::Get({.url = url, .timeoutSeconds = timeout, .maxBodyBytes = maxBody}, [&](const HttpResponse& r) {
            got = r;
            onMain = std::this_thread::get_id() == mainThread;
        });
        EXPECT_TRUE(StepUntil([&] { return got.has_value(); })) << url;
        // Passes when nothing arrived, since the check above has already reported that.
        EXPECT_TRUE(!got || onMain) << "results arrive on the main thread";
        return got;
    }
};
}  // namespace

TEST_F(HttpTest, AnswersAndFailuresFromALocalServer) {
    struct Case {
        LocalHttpServer::Mode mode;
        float timeout;
        long status;
        const char* body;
        // The 404 row expects a status and an error together; the two rows that get no reply
        // expect status 0.
        const char* error;  // "" for success; a prefix otherwise
    } cases[] = {
        {LocalHttpServer::Mode::Empty204, 5.f, 204, "", ""},
        {LocalHttpServer::Mode::Body, 5.f, 200, "hello", ""},
        {LocalHttpServer::Mode::NotFound, 5.f, 404, "", "HTTP/1.1 404 Not Found"},
        {LocalHttpServer::Mode::Hold, 0.3f, 0, "", "Request timeout"},
        {LocalHttpServer::Mode::CloseSilently, 5.f, 0, "", "Empty reply"},
    };
    for (const Case& c : cases) {
        // A new server for each row starts the connection count afresh, so the final check for 1
        // would expose a retry.
        LocalHttpServer server(c.mode);
        auto r = Fetch(server.url(), c.timeout);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << int(c.mode);
        EXPECT_EQ(r->body, c.body) << int(c.mode);
        // rfind with position 0 can match only at the start, so it gives 0 exactly when the error
        // begins with the expected prefix.
        if (*c.error)
            EXPECT_EQ(r->error.rfind(c.error, 0), 0u) << int(c.mode) << ": " << r->error;
        else
            EXPECT_TRUE(r->ok()) << int(c.mode) << ": " << r->error;
        EXPECT_EQ(server.connections(), 1) << int(c.mode);
    }
}

TEST_F(HttpTest, RefusedAndRejectedRequestsFail) {
    auto refused = Fetch(LocalHttpServer::RefusingUrl());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, "Cannot connect to destination host");

    auto file = Fetch("file:///etc/hostname");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->error, "Unsupported protocol");
    EXPECT_TRUE(file->body.empty());

    LocalHttpServer server(LocalHttpServer::Mode::Body, "0123456789");
    // The body has 10 bytes and the limit is 4. The response must fail with an empty body, not
    // with the first 4 bytes.
    auto big = Fetch(server.url(), 5.f, 4);
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->ok());
    EXPECT_TRUE(big->body.empty());
}

TEST_F(HttpTest, CancelledRequestsNeverCallBack) {
    LocalHttpServer server(LocalHttpServer::Mode::Body);
    bool called = false;
    const uint64_t id = Http::Get({.url = server.url()}, [&](const HttpResponse&) { called = true; });
    EXPECT_EQ(Http::PendingCount(), 1u);
    Http::Cancel(id);
    // No frame is stepped between Cancel and this check, so the request must leave the count at
    // once.
    EXPECT_EQ(Http::PendingCount(), 0u);
    // A second request on the same server proves the first one had time to end.
    auto after = Fetch(server.url());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->ok());
    engine.Step(2);
    EXPECT_FALSE(called);
}

// `server` and `called` live outside the inner scope because the callback and the transfer refer
// to them until the engine is gone.
TEST(HttpShutdown, AnEngineStopsWithARequestInFlight) {
    LocalHttpServer server(LocalHttpServer::Mode::Hold);
    bool called = false;
    {
        pw::test::ScopedTempDir dir{"http-shutdown"};
        Engine engine{EngineConfig{.dataDir = dir.path}};
        // The 60 s timeout far exceeds the 5 s wait below, so the request cannot end by itself
        // before shutdown.
        Http::Get({.url = server.url(), .timeoutSeconds = 60.f}, [&](const HttpResponse&) { called = true; });
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        // Waits for the server to see the connection; otherwise the engine might stop before the
        // transfer had begun.
        while (server.connections() == 0 && Clock::now() < deadline) {
            engine.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(server.connections(), 1);
    }  // the engine's shutdown aborts the transfer and joins its worker
    EXPECT_FALSE(called);
}

TEST(HttpReachability, CanBePinned) {
    Http::SetReachabilityOverride(0);
    EXPECT_FALSE(Http::IsNetworkReachable());
    Http::SetReachabilityOverride(1);
    EXPECT_TRUE(Http::IsNetworkReachable());
    // The override outlasts this test, so it must not be left at 0 or 1 for later ones.
    Http::SetReachabilityOverride(-1);
}
