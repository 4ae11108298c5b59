// Id tokens: what a valid token carries, and every kind of bad token the
// database and the lookup endpoint must refuse.
#include <gtest/gtest.h>

#include "cloud/server/auth/Base64Url.h"
#include "cloud/server/auth/IdTokenCodec.h"

namespace {

using cloud::auth::base64UrlDecode;
using cloud::auth::base64UrlEncode;
using cloud::auth::IdTokenCodec;
using cloud::auth::IdTokenOptions;
using cloud::auth::SigningKey;
using cloud::auth::TokenCheck;
using nlohmann::json;

// Mints tokens and verifies them at times the tests pass in, so expiry needs no waiting and no
// real clock. Bad tokens are made by taking a good one apart at its dots and swapping one part, or
// by minting with another key or audience. The last test checks the base64url coding beneath the
// tokens, where each byte string may have just one accepted spelling. Times are in seconds,
// counted from this constant.
constexpr std::int64_t kNow = 1798000000;

// Counts parts from 0: for "a.b.c" and index 1, start moves to 2, the next dot is at 3, and "b" is
// returned. The last part has no dot after it and runs to the end. The token must contain at least
// index dots, because a failed find() would wrap start back to 0.
std::string part(const std::string& token, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
    const auto end = token.find('.', start);
    return token.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Joins the parts again without signing, so the old signature stays unless part 2 is the one
// replaced. The replacement goes in as given; callers encode it first if it should decode.
std::string withPart(const std::string& token, int index, const std::string& replacement) {
    std::string parts[3] = {part(token, 0), part(token, 1), part(token, 2)};
    parts[index] = replacement;
    return parts[0] + "." + parts[1] + "." + parts[2];
}

TEST(IdTokenCodec, ValidTokenCarriesTheClaimsTheSdkDecodes) {
    const auto key = SigningKey::generate();
    const IdTokenCodec codec(*key, {});
    const std::string token = codec.mint("user1", kNow, kNow - 50);
    const TokenCheck check = codec.verify(token, kNow + 10);
    ASSERT_TRUE(check.valid()) << check.reason;
    EXPECT_EQ(check.uid, "user1");
    // The lifetime counts from the minting time, not from the check 10 seconds later.
    EXPECT_EQ(check.expiresAt, kNow + 3600);
    const json header = json::parse(*base64UrlDecode(part(token, 0)));
    EXPECT_EQ(header["alg"], "EdDSA");
    const json claims = json::parse(*base64UrlDecode(part(token, 1)));
    EXPECT_EQ(claims["sub"], "user1");
    EXPECT_EQ(claims["user_id"], "user1");
    EXPECT_EQ(claims["iat"], kNow);
    EXPECT_EQ(claims["auth_time"], kNow - 50);
    EXPECT_EQ(claims["firebase"]["sign_in_provider"], "anonymous");
}

TEST(IdTokenCodec, RefusesBadTokens) {
    const auto key = SigningKey::generate();
    const auto otherKey = SigningKey::generate();
    const IdTokenCodec codec(*key, {});
    IdTokenOptions otherAudience;
    // This token is signed with the right key, so its signature holds and the audience alone must
    // get it refused.
    otherAudience.audience = "another-project";
    const std::string good = codec.mint("user1", kNow, kNow);
    const std::string otherUser = codec.mint("user2", kNow, kNow);
    std::string flipped = part(good, 2);
    // Choosing between 'A' and 'B' guarantees a change while staying in the alphabet. The
    // signature still decodes, so it is the signature check that has to fail. A character near the
    // start also avoids the leftover bits of the last one.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    const std::string noneHeader = base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
    const std::string hsHeader = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");

    struct Case {
        const char* what;
        std::string token;
        std::int64_t now;
        TokenCheck::Result expected;
    };
    // Expired is expected just for an intact token past its time, and the limit itself counts as
    // past: at kNow + 3600 the token is no longer valid. Everything else, including a token issued
    // 3000 seconds ahead of the clock, is Invalid.
    const Case cases[] = {
        {"forged signature", withPart(good, 2, flipped), kNow, TokenCheck::Result::Invalid},
        {"signed by another key", IdTokenCodec(*otherKey, {}).mint("user1", kNow, kNow), kNow,
         TokenCheck::Result::Invalid},
        {"claims of another user under this signature", withPart(good, 1, part(otherUser, 1)), kNow,
         TokenCheck::Result::Invalid},
        {"alg none without signature", withPart(withPart(good, 0, noneHeader), 2, ""), kNow,
         TokenCheck::Result::Invalid},
        {"alg HS256", withPart(good, 0, hsHeader), kNow, TokenCheck::Result::Invalid},
        {"wrong audience", IdTokenCodec(*key, otherAudience).mint("user1", kNow, kNow), kNow,
         TokenCheck::Result::Invalid},
        {"expired", good, kNow + 3600, TokenCheck::Result::Expired},
        {"two hours later", good, kNow + 7200, TokenCheck::Result::Expired},
        {"issued in the future", good, kNow - 3000, TokenCheck::Result::Invalid},
        {"bad base64 in the claims", withPart(good, 1, part(good, 1) + "*"), kNow, TokenCheck::Result::Invalid},
        {"padding in the signature", withPart(good, 2, part(good, 2) + "=="), kNow, TokenCheck::Result::Invalid},
        {"claims not JSON", withPart(good, 1, base64UrlEncode("not json")), kNow, TokenCheck::Result::Invalid},
        {"two parts", part(good, 0) + "." + part(good, 1), kNow, TokenCheck::Result::Invalid},
        {"four parts", good + ".x", kNow, TokenCheck::Result::Invalid},
        {"empty", "", kNow, TokenCheck::Result::Invalid},
        {"huge", good + std::string(1 << 20, 'A'), kNow, TokenCheck::Result::Invalid},
    };
    for (const auto& c : cases) {
        const TokenCheck check = codec.verify(c.token, c.now);
        EXPECT_EQ(check.result, c.expected) << c.what << ": " << check.reason;
        EXPECT_FALSE(check.valid()) << c.what;
    }
}

TEST(Base64Url, RoundTripsAndRejectsNonCanonicalText) {
    // The lengths cover a full last group and both partial ones. The explicit size 3 keeps the
    // zero byte, and those bytes encode to "_wD-", which uses both characters special to the URL
    // alphabet.
    const std::string samples[] = {"", "f", "fo", "foo", "foob", std::string("\xff\x00\xfe", 3)};
    for (const std::string& bytes : samples) {
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes)), bytes);
    }
    struct Case {
        const char* text;
        bool valid;
    };
    // "Zg" is 011001 100000: eight bits give "f" and the four left over are zero. "Zh" ends in
    // 100001, so its leftover bits are 0001 and it is refused.
    const Case cases[] = {
        {"Zm9v", true}, {"Zm8", true}, {"Zg", true},
        {"Z", false},      // a lone character cannot hold a byte
        {"Zh", false},     // leftover bits set: a second spelling of "f"
        {"Zm9", false},    // the same for "fo"
        {"Zm9v=", false}, {"Zm+v", false}, {"Zm/v", false}, {"Zm 9v", false},
    };
    for (const auto& c : cases) EXPECT_EQ(base64UrlDecode(c.text).has_value(), c.valid) << c.text;
}

}  // namespace
