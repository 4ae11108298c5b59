// The sign-in endpoints and the database's token checks, against a real
// server on 127.0.0.1: the flow the auth SDK runs, what survives a restart,
// what stays secret on disk, and how bad requests and bad tokens are
// answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "HttpProbe.h"
#include "RawClient.h"
#include "ServerFixture.h"
#include "cloud/server/ServerClock.h"

namespace {

using nlohmann::json;

// Each target begins with the host name of the public service it stands for, so one local port can
// answer for both hosts and the path alone selects the endpoint.
const std::string kSignUp = "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k";
const std::string kLookup = "/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k";
const std::string kToken = "/securetoken.googleapis.com/v1/token?key=k";
// The token endpoint is normally posted a form, while the two account endpoints take JSON. The
// bad-request table also posts JSON to the token endpoint and expects it to be read.
const std::string kForm = "application/x-www-form-urlencoded";

// A file that cannot be opened gives an empty string, not an error. A check that some text is
// absent would then pass, so callers need a check for text that is present as well.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The token goes into the form body unescaped, so it must not contain characters such as & or %.
// The reply comes back unparsed, and callers check its status before they read fields.
HttpReply refresh(std::uint16_t port, const std::string& refreshToken) {
    return httpRequest(port, "POST", kToken, "grant_type=refresh_token&refresh_token=" + refreshToken, kForm);
}

// With the test clock on, a test can move the server's time forward through clock().advance()
// instead of waiting for a token to expire.
cloud::ServerSettings testClockSettings() {
    cloud::ServerSettings settings;
    settings.testClock = true;
    return settings;
}

TEST(SignIn, SignUpLookupRefreshAndRestart) {
    ServerFixture f;
    ASSERT_TRUE(f.started) << f.startError;
    const json account = signUpAnonymously(f.port());
    ASSERT_TRUE(account.is_object());
    const std::string uid = account["localId"];
    EXPECT_EQ(uid.size(), 28u);
    // The lifetime is a string of seconds, so a JSON number 3600 would fail here.
    EXPECT_EQ(account["expiresIn"], "3600");

    const HttpReply lookup = httpRequest(f.port(), "POST", kLookup, json{{"idToken", account["idToken"]}}.dump());
    ASSERT_EQ(lookup.status, 200) << lookup.body;
    EXPECT_EQ(lookup.json()["users"][0]["localId"], uid);

    // A refresh gives a new id token but returns the same refresh token. That is why the token
    // from sign-up can be used again after the restart below.
    const HttpReply refreshed = refresh(f.port(), account["refreshToken"]);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    EXPECT_EQ(refreshed.json()["user_id"], uid);
    EXPECT_EQ(refreshed.json()["refresh_token"], account["refreshToken"]);
    // The database connection must accept an id token issued by the HTTP token endpoint, so both
    // sides have to agree on the signing key.
    RawClient client(f.port());
    EXPECT_TRUE(client.authenticate(refreshed.json()["id_token"]));

    // Only hashes of refresh tokens reach the disk, and the key is private.
    const std::string accounts = readFile(f.dir / "accounts.jsonl");
    // Finding the uid proves the file was read and holds this account. Without it, the next check
    // would also pass on a missing or empty file.
    EXPECT_NE(accounts.find(uid), std::string::npos);
    EXPECT_EQ(accounts.find(account["refreshToken"].get<std::string>()), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat((f.dir / "signing-key.pem").c_str(), &st), 0);
    // The mask drops the file type bits. What is left must be exactly read and write for the
    // owner, with nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Searching for the first 60 characters also catches a token that was cut short in the log.
    EXPECT_FALSE(f.logged(account["idToken"].get<std::string>().substr(0, 60)));

    // The same account and tokens after a restart on the same data folder.
    f.server->stop();
    cloud::ServerSettings settings;
    // Port 0 lets the system choose a free port, so the requests below ask again.port() for it.
    // The first server is stopped before this one opens the same folder.
    settings.port = 0;
    settings.dataDir = f.dir.string();
    cloud::CloudServer again(settings, f.log);
    std::string error;
    ASSERT_TRUE(again.start(error)) << error;
    const HttpReply after = refresh(again.port(), account["refreshToken"]);
    ASSERT_EQ(after.status, 200) << after.body;
    EXPECT_EQ(after.json()["user_id"], uid);
    RawClient returning(again.port());
    // This id token was signed before the restart, so it is only accepted if the signing key was
    // kept in the data folder.
    EXPECT_TRUE(returning.authenticate(account["idToken"]));
}

TEST(SignIn, BadRequestsGetAJsonErrorAndTheServiceGoesOn) {
    ServerFixture f;
    ASSERT_TRUE(f.started) << f.startError;
    const json account = signUpAnonymously(f.port());
    ASSERT_TRUE(account.is_object());
    const std::string idToken = account["idToken"];
    std::string forged = idToken;
    // Swaps one character for a different one, keeping the length and alphabet valid. In unpadded
    // base64 the last character can hold unused bits, so a change there might decode to the same
    // bytes; the third from the end has none.
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';

    // One request and the answer it must get. The field what only labels failures.
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        std::string body;
        std::string contentType;
        int status;
        std::string message;  // prefix of error.message
    };
    // The two oversized bodies cross different limits: 20000 bytes is above 16 KiB (16384), and
    // 100000 is above the server's own limit. A client must see the same 413 and message for both.
    const Case cases[] = {
        {"malformed JSON", "POST", kSignUp, "{\"returnSecureToken\":", "application/json", 400, "INVALID_ARGUMENT"},
        {"JSON that is not an object", "POST", kSignUp, "[true]", "application/json", 400, "INVALID_ARGUMENT"},
        {"unknown field", "POST", kSignUp, R"({"returnSecureToken":true,"email":"a@b"})", "application/json", 400,
         "INVALID_ARGUMENT : Unknown field email"},
        {"mistyped field", "POST", kSignUp, R"({"returnSecureToken":"yes"})", "application/json", 400,
         "INVALID_ARGUMENT"},
        {"wrong method", "GET", kSignUp, "", "", 405, "METHOD_NOT_ALLOWED"},
        {"unknown endpoint", "POST", "/identitytoolkit.googleapis.com/v1/accounts:delete?key=k", "{}",
         "application/json", 404, "NOT_FOUND"},
        {"body above 16 KiB", "POST", kSignUp, std::string(20000, ' '), "application/json", 413,
         "PAYLOAD_TOO_LARGE"},
        {"body above the server's limit", "POST", kSignUp, std::string(100000, ' '), "application/json", 413,
         "PAYLOAD_TOO_LARGE"},
        {"unknown refresh token", "POST", kToken, "grant_type=refresh_token&refresh_token=nope", kForm, 400,
         "INVALID_REFRESH_TOKEN"},
        {"refresh token as JSON", "POST", kToken, R"({"grant_type":"refresh_token","refresh_token":"nope"})",
         "application/json", 400, "INVALID_REFRESH_TOKEN"},
        {"id token used as refresh token", "POST", kToken, "grant_type=refresh_token&refresh_token=" + idToken,
         kForm, 400, "INVALID_REFRESH_TOKEN"},
        {"no grant type", "POST", kToken, "refresh_token=x", kForm, 400, "MISSING_GRANT_TYPE"},
        {"other grant type", "POST", kToken, "grant_type=password&refresh_token=x", kForm, 400,
         "INVALID_GRANT_TYPE"},
        {"no refresh token", "POST", kToken, "grant_type=refresh_token", kForm, 400, "MISSING_REFRESH_TOKEN"},
        {"broken escape", "POST", kToken, "grant_type=refresh_token&refresh_token=%zz", kForm, 400,
         "INVALID_ARGUMENT"},
        {"repeated field", "POST", kToken, "grant_type=refresh_token&grant_type=refresh_token", kForm, 400,
         "INVALID_ARGUMENT"},
        {"forged id token", "POST", kLookup, json{{"idToken", forged}}.dump(), "application/json", 400,
         "INVALID_ID_TOKEN"},
        {"no id token", "POST", kLookup, "{}", "application/json", 400, "INVALID_ID_TOKEN"},
    };
    // The cases share one server and run in order, so each also shows that the bad requests before
    // it did no lasting harm.
    for (const auto& c : cases) {
        const HttpReply reply = httpRequest(f.port(), c.method, c.target, c.body, c.contentType);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        const json body = reply.json();
        // Indexing a body that is not an object would throw, so the test stops here with the raw
        // reply in the message.
        ASSERT_TRUE(body.is_object()) << c.what << ": " << reply.body;
        EXPECT_EQ(body["error"]["code"], c.status) << c.what;
        // rfind with position 0 can only match at the start, which makes this a prefix test:
        // "INVALID_ARGUMENT" also accepts a message that goes on with details.
        EXPECT_EQ(body["error"]["message"].get<std::string>().rfind(c.message, 0), 0u)
            << c.what << ": " << reply.body;
    }
    // Browsers send this preflight before a cross-origin JSON post, and block the post unless the
    // reply allows their origin.
    HttpReply preflight = httpRequest(f.port(), "OPTIONS", kSignUp, "", "");
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers["Access-Control-Allow-Origin"], "*");
    EXPECT_TRUE(signUpAnonymously(f.port()).is_object());
}

TEST(SignIn, TheDatabaseRefusesBadTokensAndRevokesExpiredOnes) {
    ServerFixture f(testClockSettings());
    ASSERT_TRUE(f.started) << f.startError;
    const json account = signUpAnonymously(f.port());
    ASSERT_TRUE(account.is_object());
    const std::string idToken = account["idToken"];
    // The account's own path, so a denial below comes from the connection's sign-in state and not
    // from writing to another user's data.
    const std::string own = "/Users/" + account["localId"].get<std::string>() + "/gameId";
    std::string forged = idToken;
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';

    // A refused token leaves the connection signed out: its writes are denied.
    RawClient client(f.port());
    // Sent as a raw request so that the exact refusal status can be compared.
    client.request(1, "auth", {{"cred", forged}});
    EXPECT_EQ((*client.awaitReply(1))["s"], "invalid_token");
    client.request(2, "p", {{"p", own}, {"d", ""}});
    EXPECT_EQ((*client.awaitReply(2))["s"], "permission_denied");
    // A refused token does not close the connection: the same client can still sign in with a good
    // one.
    client.request(3, "auth", {{"cred", idToken}});
    EXPECT_EQ((*client.awaitReply(3))["s"], "ok");
    client.request(4, "p", {{"p", own}, {"d", ""}});
    EXPECT_EQ((*client.awaitReply(4))["s"], "ok");

    // Two hours later the token has expired: the open connection is told so
    // before its next request, and a new auth with it is refused.
    f.server->clock().advance(2 * 3600 * 1000);
    client.request(5, "p", {{"p", own}, {"d", ""}});
    // Collects the frames that arrive ahead of reply 5. Exactly one is expected, the notice that
    // the sign-in was revoked, and the size is asserted before it is indexed.
    std::vector<json> before;
    EXPECT_EQ((*client.awaitReply(5, &before))["s"], "permission_denied");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0]["d"]["a"], "ac");
    EXPECT_EQ(before[0]["d"]["b"]["s"], "expired_token");
    // A new connection has no earlier sign-in, so this refusal depends on the token alone.
    RawClient late(f.port());
    late.request(1, "auth", {{"cred", idToken}});
    EXPECT_EQ((*late.awaitReply(1))["s"], "expired_token");
    // A refresh gives a token for the new time.
    const HttpReply refreshed = refresh(f.port(), account["refreshToken"]);
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_TRUE(late.authenticate(refreshed.json()["id_token"]));
}

}  // namespace

namespace {

TEST(SignIn, SignUpsPerAddressAreLimitedPerMinute) {
    cloud::ServerSettings settings;
    settings.testClock = true;
    settings.signUpsPerMinute = 2;
    ServerFixture f(settings);
    ASSERT_TRUE(f.started) << f.startError;
    EXPECT_TRUE(signUpAnonymously(f.port()).is_object());
    EXPECT_TRUE(signUpAnonymously(f.port()).is_object());
    const HttpReply refused = httpRequest(f.port(), "POST", kSignUp, "{}");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error"]["message"], "TOO_MANY_ATTEMPTS_TRY_LATER");
    f.server->clock().advance(60000);
    EXPECT_TRUE(signUpAnonymously(f.port()).is_object());
}

}  // namespace
