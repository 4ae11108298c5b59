// AuthService: REST calls of the sign-in service and the kept sign-in.
#include "online/AuthService.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/MainThreadDispatcher.h"
#include "online/AuthTokenFile.h"

namespace online {

namespace {

// Signs the player in anonymously over REST and keeps the id token fresh. DefaultInstance first
// tries to restore the refresh token kept on the device; a new account is requested only when none
// is kept or the service definitely refuses it. Restoring, signing up and renewing all end in
// Adopt, which saves the tokens, plans the next renewal and informs the listeners. Poll has to be
// called repeatedly, since retries and renewals start from there. Answers are handled through the
// main thread dispatcher, so the sign-in state has no lock of its own.
std::mutex g_endpointMutex;
AuthService::Endpoint g_endpoint;
// Not covered by the mutex above, so DefaultInstance and ResetForTests belong on one thread.
std::unique_ptr<AuthService> g_instance;

constexpr const char* kSignUpPath = "/identitytoolkit.googleapis.com/v1/accounts:signUp";
constexpr const char* kTokenPath = "/securetoken.googleapis.com/v1/token";

void LogError(const std::string& operation, const std::string& cause) {
    engine::Log::Error("[AuthService] " + operation + ": " + cause);
}

// Percent-encoding of a form value (RFC 3986 unreserved characters kept).
std::string FormEncode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low: '/' is 0x2F and becomes "%2F". The loop variable is
            // unsigned, so bytes above 127 index the table correctly and are valid for isalnum.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The service's error text of a refused request ("INVALID_REFRESH_TOKEN"),
// or the HTTP status.
std::string RefusalOf(const HttpResponse& answer) {
    // Parsing without exceptions: a body that is not JSON simply fails is_object, and the result
    // is the status, such as "HTTP 502".
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_object() && body["error"].contains("message") &&
        body["error"]["message"].is_string())
        return body["error"]["message"].get<std::string>();
    return "HTTP " + std::to_string(answer.status);
}

}  // namespace

// Reads both answer forms: the refresh endpoint spells its keys with underscores, the sign-up
// endpoint in camel case. A missing, empty or non-string value among the three makes the whole
// answer invalid.
std::optional<AuthService::Tokens> AuthService::ParseTokens(const std::string& text, bool refreshForm) {
    const nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    // The order must match the members of Tokens, which is filled by position below.
    const char* keys[] = {refreshForm ? "user_id" : "localId", refreshForm ? "id_token" : "idToken",
                          refreshForm ? "refresh_token" : "refreshToken"};
    std::array<std::string, 3> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!body.is_object() || !body.contains(keys[i]) || !body[keys[i]].is_string() ||
            body[keys[i]].get_ref<const std::string&>().empty())
            return std::nullopt;
        values[i] = body[keys[i]].get<std::string>();
    }
    Tokens tokens{values[0], values[1], values[2]};
    const char* lifetimeKey = refreshForm ? "expires_in" : "expiresIn";
    if (body.contains(lifetimeKey)) {
        const nlohmann::json& lifetime = body[lifetimeKey];
        std::int64_t seconds = 0;
        if (lifetime.is_number_integer()) {
            seconds = lifetime.get<std::int64_t>();
        } else if (lifetime.is_string()) {
            const std::string& t = lifetime.get_ref<const std::string&>();
            // On text that is not a number from_chars leaves seconds at 0, and the check below
            // then keeps the default lifetime.
            std::from_chars(t.data(), t.data() + t.size(), seconds);
        }
        if (seconds > 0) tokens.lifetimeSeconds = seconds;
    }
    return tokens;
}

AuthService::Endpoint AuthService::GetEndpoint() {
    std::lock_guard lock(g_endpointMutex);
    return g_endpoint;
}

void AuthService::SetEndpoint(Endpoint endpoint) {
    std::lock_guard lock(g_endpointMutex);
    g_endpoint = std::move(endpoint);
}

// The endpoint is copied when the instance is created, so a later SetEndpoint does not reach an
// existing one.
AuthService& AuthService::DefaultInstance() {
    if (!g_instance) {
        g_instance.reset(new AuthService(GetEndpoint(), AuthTokenFile::DefaultPath()));
        g_instance->RestoreKeptSignIn();
    }
    return *g_instance;
}

void AuthService::ResetForTests() { g_instance.reset(); }

AuthService::AuthService(Endpoint endpoint, std::filesystem::path tokenFile)
    : _endpoint(std::move(endpoint)), _tokenFile(std::move(tokenFile)) {}

// Queued callbacks hold only a weak reference to this flag and check it before touching the
// service.
AuthService::~AuthService() { *_alive = false; }

// Runs the work later on the main thread, unless the service is gone by then.
void AuthService::Post(std::function<void()> work) const {
    engine::MainThreadDispatcher::Post([alive = std::weak_ptr<bool>(_alive), work = std::move(work)] {
        if (const auto a = alive.lock(); a && *a) work();
    });
}

void AuthService::Send(HttpRequest request, std::function<void(const HttpResponse&)> onMainThread) {
    _http.Send(std::move(request), [alive = std::weak_ptr<bool>(_alive), onMainThread](HttpResponse answer) {
        // Only saves a useless post. The check that counts is the one on the main thread, because
        // the service may be destroyed while the answer is queued.
        if (alive.expired()) return;
        engine::MainThreadDispatcher::Post([alive, onMainThread, answer = std::move(answer)] {
            if (const auto a = alive.lock(); a && *a) onMainThread(answer);
        });
    });
}

HttpRequest AuthService::PostTo(const std::string& path, std::string contentType, std::string body) const {
    HttpRequest request;
    request.host = _endpoint.host;
    request.port = _endpoint.port;
    request.method = "POST";
    request.target = path + "?key=" + FormEncode(_endpoint.apiKey);
    request.contentType = std::move(contentType);
    request.body = std::move(body);
    request.timeout = _endpoint.timeout;
    return request;
}

AuthService::ListenerId AuthService::AddStateChangedListener(std::function<void()> listener) {
    const ListenerId id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    // Once the restore has finished, a new listener is told the present state. Before that it
    // waits for the next RaiseStateChanged.
    if (_restoreFinished) {
        Post([this, id] {
            // Looked up by id when the work runs, so a listener removed in the meantime is not
            // called.
            if (const auto it = _listeners.find(id); it != _listeners.end()) it->second();
        });
    }
    return id;
}

void AuthService::RemoveStateChangedListener(ListenerId id) { _listeners.erase(id); }

void AuthService::RaiseStateChanged() {
    // A listener may add or remove listeners: call a copy.
    const auto listeners = _listeners;
    // The count check skips a listener that an earlier one has just removed. One added during the
    // round is first called in the next.
    for (const auto& [id, listener] : listeners)
        if (_listeners.count(id) != 0) listener();
}

// [SECTION] the kept sign-in

void AuthService::RestoreKeptSignIn() {
    const auto stored = AuthTokenFile::Load(_tokenFile);
    if (!stored) {
        // With nothing kept there is no answer to wait for, so listeners added from now on are
        // called without delay.
        _restoreFinished = true;
        return;
    }
    _keptRefreshToken = stored->refreshToken;
    SendRestore();
}

void AuthService::SendRestore() {
    // Keeps Poll and SignInAnonymously from sending a second request until the answer arrives.
    _restoring = true;
    SendRefresh(_keptRefreshToken, [this](const HttpResponse& answer) { OnRestoreAnswer(answer); });
}

void AuthService::SendRefresh(const std::string& refreshToken, std::function<void(const HttpResponse&)> onAnswer) {
    const std::string body = "grant_type=refresh_token&refresh_token=" + FormEncode(refreshToken);
    Send(PostTo(kTokenPath, "application/x-www-form-urlencoded", body), std::move(onAnswer));
}

bool AuthService::IsDefiniteRefusal(const HttpResponse& answer) {
    // Transport errors and server errors say nothing about the token, so it must survive them.
    if (!answer.error.empty() || answer.status < 400 || answer.status >= 500) return false;
    // "TOKEN_EXPIRED : detail" names its code before the detail.
    const std::string refusal = RefusalOf(answer);
    const std::string code = refusal.substr(0, refusal.find(' '));
    // Other refusals do not count: a 404 without an error text reads "HTTP 404", its code is
    // "HTTP", and the kept sign-in stays.
    return code == "INVALID_REFRESH_TOKEN" || code == "TOKEN_EXPIRED" || code == "USER_NOT_FOUND" ||
           code == "USER_DISABLED";
}

void AuthService::Poll() {
    // At most one restore or sign-up is under way at a time. The kept sign-in goes first, so a
    // waiting caller cannot cause a new account while one may still be restored.
    if (!_restoring && !_signingUp && _signInBackoff.Ready()) {
        if (!_keptRefreshToken.empty()) {
            SendRestore();
        } else if (!_waitingSignIns.empty()) {
            SendSignUp();
        }
    }
    RenewIfDue();
}

// Needs a signed-in user, a refresh token, the planned time reached and its own back-off over.
// _renewing prevents a second request meanwhile.
void AuthService::RenewIfDue() {
    if (!_current || _renewing || _refreshToken.empty() || engine::Clock::UtcNowMilliseconds() < _renewAtMs ||
        !_renewBackoff.Ready())
        return;
    _renewing = true;
    SendRefresh(_refreshToken, [this](const HttpResponse& answer) { OnRenewAnswer(answer); });
}

void AuthService::OnRenewAnswer(const HttpResponse& answer) {
    _renewing = false;
    const auto tokens = answer.error.empty() && answer.status == 200 ? ParseTokens(answer.body, true) : std::nullopt;
    // A failed renewal leaves _current and the old tokens in place, so the player stays signed in.
    if (!tokens) {
        // Again after a back-off, well before the id token runs out.
        _renewBackoff.Failed();
        LogError("renewing the id token", (answer.error.empty() ? RefusalOf(answer) : answer.error) + "; again in " +
                                              std::to_string(_renewBackoff.WaitMilliseconds()) + " ms");
        return;
    }
    _renewBackoff.Succeeded();
    Adopt(*tokens);
}

void AuthService::OnRestoreAnswer(const HttpResponse& answer) {
    _restoring = false;
    // Set whatever the answer is: even after a failure, new listeners are called at once.
    _restoreFinished = true;
    const auto tokens = answer.error.empty() && answer.status == 200 ? ParseTokens(answer.body, true) : std::nullopt;
    if (tokens) {
        // Cleared so that Poll does not restore again; renewals use _refreshToken, which Adopt
        // sets.
        _keptRefreshToken.clear();
        _signInBackoff.Succeeded();
        Adopt(*tokens);
        // After Adopt, because _current is set there.
        FinishWaiting({Outcome::Succeeded, {}, _current});
        return;
    }
    if (IsDefiniteRefusal(answer)) {
        LogError("restoring the kept sign-in", "refused: " + RefusalOf(answer) + "; the kept sign-in is forgotten");
        // Both the file and the copy in memory go, otherwise Poll or the next start would send the
        // refused token again.
        AuthTokenFile::Remove(_tokenFile);
        _keptRefreshToken.clear();
        // Resets the back-off, so that a new sign-up is not held up by earlier failed restores.
        _signInBackoff.Succeeded();
        // A sign-in asked for meanwhile now gets a new account.
        if (!_waitingSignIns.empty()) SendSignUp();
        return;
    }
    std::string cause = !answer.error.empty() ? answer.error
                        : answer.status != 200 ? RefusalOf(answer)
                                               : std::string("malformed answer of the sign-in service");
    _signInBackoff.Failed();
    LogError("restoring the kept sign-in", cause + " (kept; tried again in " +
                                               std::to_string(_signInBackoff.WaitMilliseconds()) + " ms)");
    // Waiting callers are told of the failure now, while the token is kept and Poll tries again
    // after the back-off.
    FinishWaiting({Outcome::Failed, "the kept sign-in is not restored yet: " + cause, nullptr});
}

// [SECTION] anonymous sign-in

void AuthService::SignInAnonymously(std::function<void(const SignInResult&)> done) {
    if (_current && _current->IsAnonymous) {
        // Posted, not called here, so `done` runs through the dispatcher as it does after a
        // request.
        Post([done, user = _current] { done({Outcome::Succeeded, {}, user}); });
        return;
    }
    _waitingSignIns.push_back(std::move(done));
    // A request on its way, or a back-off still running (Poll sends when it
    // ends): this one waits for it. A kept sign-in is restored, never
    // replaced by a new account.
    if (_restoring || _signingUp || !_signInBackoff.Ready()) return;
    // Choosing the kept sign-in first preserves the player's account.
    if (!_keptRefreshToken.empty()) SendRestore();
    else SendSignUp();
}

void AuthService::SendSignUp() {
    _signingUp = true;
    Send(PostTo(kSignUpPath, "application/json", R"({"returnSecureToken":true})"),
         [this](const HttpResponse& answer) { OnSignUpAnswer(answer); });
}

void AuthService::OnSignUpAnswer(const HttpResponse& answer) {
    _signingUp = false;
    SignInResult result;
    // The checks run from the outside in: transport error, refusal by status, then a body without
    // usable tokens.
    if (!answer.error.empty()) {
        result.error = answer.error;
    } else if (answer.status != 200) {
        result.error = "refused: " + RefusalOf(answer);
    } else if (const auto tokens = ParseTokens(answer.body, false)) {
        _signInBackoff.Succeeded();
        // Must precede reading _current, which Adopt may replace.
        Adopt(*tokens);
        result.outcome = Outcome::Succeeded;
        result.user = _current;
    } else {
        result.error = "malformed answer of the sign-in service";
    }
    if (result.outcome != Outcome::Succeeded) {
        _signInBackoff.Failed();
        LogError("anonymous sign-in", result.error + " (next attempt in " +
                                          std::to_string(_signInBackoff.WaitMilliseconds()) + " ms at the earliest)");
    }
    // One answer settles all sign-ins that were waiting, with the same result.
    FinishWaiting(result);
}

void AuthService::FinishWaiting(const SignInResult& result) {
    // The list is taken out before the calls, so a callback may ask for a new sign-in without
    // disturbing the loop. The clear makes the moved-from vector certain to be empty.
    auto waiting = std::move(_waitingSignIns);
    _waitingSignIns.clear();
    for (const auto& done : waiting) done(result);
}

void AuthService::Adopt(const Tokens& tokens) {
    // Saved on each adoption, since an answer may carry a new refresh token. A failed save is only
    // logged, and this session goes on.
    if (!AuthTokenFile::Save(_tokenFile, {tokens.uid, tokens.refreshToken}))
        LogError("keeping the sign-in", "not kept on the device; the next start signs in again");
    _idToken = tokens.idToken;
    _refreshToken = tokens.refreshToken;
    constexpr std::int64_t kRenewMarginSeconds = 300;
    // Renews 300 seconds before the end, or at half the lifetime if that is later: 3600 s gives
    // max(3300, 1800) = 3300 s, while 400 s gives max(100, 200) = 200 s. Short lifetimes thus
    // never lead to a time in the past.
    _renewAtMs = engine::Clock::UtcNowMilliseconds() +
                 std::max<std::int64_t>(tokens.lifetimeSeconds - kRenewMarginSeconds, tokens.lifetimeSeconds / 2) * 1000;
    ++_tokenGeneration;
    // The User object is replaced only when the id changes, so a renewal keeps the same pointer.
    if (!_current || _current->UserId != tokens.uid) _current = std::make_shared<const User>(User{tokens.uid, {}, true});
    // Last, so that listeners find the new tokens and user. It also runs after a plain renewal.
    RaiseStateChanged();
}

}  // namespace online
