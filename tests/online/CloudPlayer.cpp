// CloudPlayer: see CloudPlayer.h.
#include "CloudPlayer.h"

#include <future>
#include <thread>

namespace onlinetest {

using nlohmann::json;

namespace {
// Limits each wait for a single answer, not a whole sequence of calls.
constexpr auto kAnswerWait = std::chrono::seconds(10);
}

// Signs up over HTTP, then presents the token on a database connection. _uid is set last, so it
// stays empty when any step fails.
CloudPlayer::CloudPlayer(const CloudService& service) {
    std::string body;
    const int status = service.Http("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=quizmap-local",
                                    "application/json", R"({"returnSecureToken":true})", &body);
    // With exceptions turned off, unparsable text gives a discarded value, which fails the
    // is_object test below.
    const json answer = json::parse(body, nullptr, false);
    if (status != 200 || !answer.is_object() || !answer.contains("idToken") || !answer.contains("localId")) return;
    cloud::client::ClientOptions options;
    options.url = service.Url();
    options.reconnectInitialDelay = std::chrono::milliseconds(50);
    _client = cloud::client::DatabaseClient::Create(options);
    if (!_client) return;
    std::promise<bool> accepted;
    _client->SetAuthToken(answer["idToken"].get<std::string>(), [&accepted](bool ok) { accepted.set_value(ok); });
    _client->Connect();
    auto result = accepted.get_future();
    // get() is reached only once the future is ready, so it cannot block past the wait.
    if (result.wait_for(kAnswerWait) != std::future_status::ready || !result.get()) return;
    _uid = answer["localId"].get<std::string>();
}

// Turns the asynchronous write into a blocking call that returns the error's code, or "timeout"
// when no answer comes. It needs the client made by the constructor.
std::string CloudPlayer::Set(const std::string& path, const json& value) {
    std::promise<std::string> done;
    _client->Ref(path).SetValue(value, [&done](const cloud::client::DatabaseError& e) { done.set_value(e.Code()); });
    auto f = done.get_future();
    return f.wait_for(kAnswerWait) == std::future_status::ready ? f.get() : "timeout";
}

std::string CloudPlayer::Update(const std::string& path, const json& children) {
    std::promise<std::string> done;
    _client->Ref(path).UpdateChildren(children,
                                      [&done](const cloud::client::DatabaseError& e) { done.set_value(e.Code()); });
    auto f = done.get_future();
    return f.wait_for(kAnswerWait) == std::future_status::ready ? f.get() : "timeout";
}

std::optional<json> CloudPlayer::Get(const std::string& path, std::string* error) {
    // The callback shares ownership of the promise, so an answer arriving after the timeout still
    // has a live object to write to.
    auto done = std::make_shared<std::promise<std::pair<std::string, json>>>();
    _client->Ref(path).GetValue([done](const cloud::client::DatabaseError& e, const cloud::client::DataSnapshot& s) {
        done->set_value({e.Code(), s.Value()});
    });
    auto f = done->get_future();
    if (f.wait_for(kAnswerWait) != std::future_status::ready) {
        if (error) *error = "timeout";
        return std::nullopt;
    }
    auto [code, value] = f.get();
    // An empty code means success. On failure the code goes to error, which may be null, and the
    // caller gets nullopt.
    if (!code.empty()) {
        if (error) *error = code;
        return std::nullopt;
    }
    return value;
}

// Polls until done accepts the value. A failed read counts as not yet. The cap is tested only
// between reads, so a slow last read can overrun it by up to kAnswerWait, and a zero cap returns
// false without reading.
bool CloudPlayer::WaitFor(const std::string& path, const std::function<bool(const json&)>& done,
                          std::chrono::milliseconds cap) {
    const auto until = std::chrono::steady_clock::now() + cap;
    while (std::chrono::steady_clock::now() < until) {
        if (const auto v = Get(path); v && done(*v)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

json TestCard(int avatar) {
    // The nested pairs that begin with a string make this a JSON object, not an array. Only the
    // avatar index varies between cards.
    return {{"fb_id", ""}, {"extra_try", false}, {"Frame", "Frame_0"}, {"useTicket", false},
            {"user_photo", ""}, {"avatar_index", avatar}};
}

}  // namespace onlinetest
