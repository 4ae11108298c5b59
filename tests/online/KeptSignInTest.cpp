// The kept sign-in survives a service that cannot answer: only the
// service's definite refusal of the refresh token forgets it, and the
// anonymous fallback never replaces it with a new account while it waits to
// be restored. Against the real sign-in service, a stopped or suspended one,
// and a loopback listener that answers every request with 503.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CloudService.h"
#include "SessionFixture.h"
#include "online/AuthService.h"
#include "online/AuthTokenFile.h"
#include "online/FireBaseAuthController.h"

namespace {

using core::TaskStatus;
using online::AuthService;
using online::FireBaseAuthController;
using onlinetest::CloudService;

// A loopback HTTP listener that answers every request with 503.
class Unavailable {
public:
    Unavailable() {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_fd, 16) != 0) return;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { Serve(); });
    }
    ~Unavailable() {
        _stop = true;
        ::shutdown(_fd, SHUT_RDWR);
        if (_thread.joinable()) _thread.join();
        ::close(_fd);
    }
    [[nodiscard]] int Port() const { return _port; }

private:
    void Serve() {
        while (!_stop) {
            const int client = ::accept(_fd, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            (void)::recv(client, buffer, sizeof buffer, 0);
            static const std::string answer =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

class KeptSignInTest : public onlinetest::SessionFixture {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(_service.Start({.testClock = false, .requireAuth = true}, &error)) << error;
        ASSERT_TRUE(SignInAnonymously(_service.Port()));
        _player = FireBaseAuthController::ID();
        _kept = KeptText();
        ASSERT_NE(_kept.find(_player), std::string::npos);
    }
    ~KeptSignInTest() override { AuthService::SetEndpoint(_savedEndpoint); }

    // A fresh start of the game whose sign-in service is on `port`.
    void RestartAt(int port) {
        RestartGameObjects();
        AuthService::Endpoint endpoint = _savedEndpoint;
        endpoint.port = std::to_string(port);
        endpoint.timeout = std::chrono::milliseconds(500);
        AuthService::SetEndpoint(endpoint);
    }
    std::string KeptText() const {
        std::ifstream in(_dataDir / online::AuthTokenFile::kFileName);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t AccountsCreated() const {
        const std::string log = _service.Log();
        std::size_t count = 0;
        for (std::size_t at = log.find("event=account_created"); at != std::string::npos;
             at = log.find("event=account_created", at + 1))
            ++count;
        return count;
    }
    // The start-up's two paths: the kept sign-in first, then (after its time
    // limit) the anonymous fallback.
    void StartBothPaths() {
        FireBaseAuthController::InitializeFirebase();
        ASSERT_TRUE(PumpUntil([] { return AuthService::DefaultInstance().RestoreFinished(); }));
        FireBaseAuthController::AnoymousLogin();
        _engine->RunFrames(10, 0.1);
    }
    // Back on the real service after every back-off: the same player again.
    void ExpectTheSamePlayerOnceTheServiceAnswers() {
        RestartAt(_service.Port());
        FireBaseAuthController::InitializeFirebase();
        ASSERT_TRUE(PumpUntil([] { return FireBaseAuthController::GetStatus() == TaskStatus::Complete; }));
        EXPECT_EQ(FireBaseAuthController::ID(), _player);
        EXPECT_EQ(AccountsCreated(), 1u);
    }

    CloudService _service;
    std::string _player;
    std::string _kept;
    AuthService::Endpoint _savedEndpoint = AuthService::GetEndpoint();
};

TEST_F(KeptSignInTest, AServiceThatCannotAnswerNeverCostsThePlayerTheAccount) {
    Unavailable unavailable;
    ASSERT_NE(unavailable.Port(), 0);
    struct Case {
        const char* what;
        int port;
    };
    for (const Case c : {Case{"the service answers 503", unavailable.Port()},
                         Case{"nothing listens on the service's port", CloudService::UnusedPort()}}) {
        SCOPED_TRACE(c.what);
        RestartAt(c.port);
        StartBothPaths();
        EXPECT_TRUE(AuthService::DefaultInstance().RestorePending());
        EXPECT_NE(FireBaseAuthController::GetStatus(), TaskStatus::Complete);
        EXPECT_EQ(KeptText(), _kept) << "the kept sign-in was changed or removed";
        ExpectTheSamePlayerOnceTheServiceAnswers();
    }
}

TEST_F(KeptSignInTest, TheFallbackWaitsForASlowRestoreInsteadOfMakingANewAccount) {
    RestartAt(_service.Port());
    _service.Suspend();  // accepts the refresh, answers nothing until resumed
    FireBaseAuthController::InitializeFirebase();
    AuthService::DefaultInstance();
    _engine->RunFrames(5, 0.1);
    FireBaseAuthController::AnoymousLogin();  // the start-up's time limit has passed
    _engine->RunFrames(5, 0.1);
    _service.Resume();
    // Whatever the order of the answers (the refresh may have timed out and
    // be tried again after its back-off), the player comes back as before.
    ASSERT_TRUE(PumpUntil([&] {
        _wall->Advance(0.5);
        return FireBaseAuthController::GetStatus() == TaskStatus::Complete;
    }, std::chrono::seconds(20)));
    EXPECT_EQ(FireBaseAuthController::ID(), _player);
    EXPECT_EQ(KeptText(), _kept);
    EXPECT_EQ(AccountsCreated(), 1u);
}

TEST_F(KeptSignInTest, ARefreshTokenTheServiceRefusesIsForgottenAndANewAccountTakesOver) {
    ASSERT_TRUE(online::AuthTokenFile::Save(_dataDir / online::AuthTokenFile::kFileName,
                                            {_player, "a-token-the-service-never-issued"}));
    RestartAt(_service.Port());
    StartBothPaths();
    ASSERT_TRUE(PumpUntil([] { return FireBaseAuthController::GetStatus() == TaskStatus::Complete; }));
    EXPECT_NE(FireBaseAuthController::ID(), _player);
    EXPECT_EQ(AccountsCreated(), 2u);
    EXPECT_NE(KeptText().find(FireBaseAuthController::ID()), std::string::npos);
}

}  // namespace
