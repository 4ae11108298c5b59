// Start-up against a service that refuses sign-ups or cannot be reached:
// the game backs off between the requests that failed (from 1 s, doubling,
// up to 30 s) instead of asking several times a second, and it still goes
// through its stages in order once the service lets it. The game under the
// driver against the real service; game and service time are virtual.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "online/HttpClient.h"

namespace shelltest {
namespace {

using nlohmann::json;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

std::string LogText(GameProcess& game) {
    const json answer = game.Send({{"cmd", "log"}});
    if (!answer.contains("lines")) return answer.dump();
    std::string text;
    for (const json& line : answer["lines"]) text += line["text"].get<std::string>() + "\n";
    return text;
}

bool StepSeconds(GameProcess& game, double seconds) {
    for (double t = 0; t < seconds; t += 0.5)
        if (!game.Send({{"cmd", "step"}, {"seconds", 0.5}}).value("ok", false)) return false;
    return true;
}

// One anonymous sign-up from this host; its HTTP status (0: no answer).
int SignUp(const CloudProcess& service) {
    online::HttpRequest request;
    request.port = std::to_string(service.Port());
    request.method = "POST";
    request.target = "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=quizmap-local";
    request.contentType = "application/json";
    request.body = R"({"returnSecureToken":true})";
    online::HttpClient http;
    auto answer = std::make_shared<std::promise<online::HttpResponse>>();
    auto future = answer->get_future();
    http.Send(request, [answer](online::HttpResponse r) { answer->set_value(std::move(r)); });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return 0;
    return future.get().status;
}

constexpr const char* kRefusedSignUp = "event=signin_refused endpoint=signUp";

TEST(StartupBackoff, RefusedSignUpsAreRetriedAfterAGrowingWaitAndStartUpThenCompletes) {
    // One sign-up a minute from this address, and it is used up already; the
    // service's clock moves with the game's steps.
    CloudProcess service;
    std::string error;
    ASSERT_TRUE(service.Start(&error, {"--test-clock", "--signups-per-minute", "1"})) << error;
    ASSERT_EQ(SignUp(service), 200);
    ASSERT_EQ(SignUp(service), 429);

    TempFolder data;
    GameProcess game;
    ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--cloud", service.Url(), "--cloud-admin-token-file",
                            service.AdminTokenFile(), "--lang", "en_US.UTF-8"},
                           &error))
        << error;
    ASSERT_TRUE(game.Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    ASSERT_TRUE(StepSeconds(game, 30));
    // Waits of about 1, 2, 4, 8 and 16 s after the first refusal: a handful
    // of sign-ups in 30 s, not a hundred.
    const std::size_t refused = Count(service.Log(), kRefusedSignUp) - 1;
    EXPECT_GE(refused, 2u) << "the game must keep trying";
    EXPECT_LE(refused, 8u) << LogText(game);
    EXPECT_FALSE(game.Send({{"cmd", "windows"}})["startupComplete"].get<bool>());

    // A minute after the first sign-up the service takes one again: the
    // game signs in and finishes its start-up with the stages after it.
    bool complete = false;
    for (int i = 0; i < 240 && !complete; ++i) {
        ASSERT_TRUE(StepSeconds(game, 0.5));
        complete = game.Send({{"cmd", "windows"}})["startupComplete"].get<bool>();
    }
    ASSERT_TRUE(complete) << LogText(game);
    const json save = game.Send({{"cmd", "save"}});
    EXPECT_FALSE(save["userId"].get<std::string>().empty());
    const std::string log = LogText(game);
    EXPECT_LT(log.find("User signed in successfully"), log.find("------LoadServerTime------")) << log;
    game.Quit();
}

TEST(StartupBackoff, AnUnreachableServiceIsAskedAfterAGrowingWait) {
    TempFolder data;
    GameProcess game;
    std::string error;
    const std::string nowhere = "ws://127.0.0.1:1";  // nothing listens on port 1
    ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--cloud", nowhere, "--lang", "en_US.UTF-8"}, &error)) << error;
    ASSERT_TRUE(game.Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    ASSERT_TRUE(StepSeconds(game, 30));
    const std::string log = LogText(game);
    const std::size_t attempts = Count(log, "database service unavailable at");
    EXPECT_GE(attempts, 2u) << log;
    EXPECT_LE(attempts, 8u) << log;
    game.Quit();
}

}  // namespace
}  // namespace shelltest
