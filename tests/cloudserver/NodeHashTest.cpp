// The transaction hash, on the SDK's own worked examples.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/common/NodeHash.h"

namespace {

using cloud::Node;

// Parses JSON literals into nodes and checks both the final hash and the text that is hashed, so a
// mismatch can be traced to its input.
Node parse(const char* text) { return *Node::fromJson(nlohmann::json::parse(text), cloud::TreeLimits{}, 0, nullptr); }

TEST(NodeHash, WorkedExamples) {
    struct Case { const char* json; const char* hash; };
    // An empty object normalises to null, so both give the empty hash.
    const Case cases[] = {
        {"10", "+r5aI9HvKKagELki8SYKBk0q7D4="},
        {"true", "E5z61QM0lN/U2WsOnusszCTkR8M="},
        {R"({"10":"y","2":"x"})", "kwxih0/bFz9HWw3ptqavqkf2y70="},
        {"null", ""},
        {"{}", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cloud::nodeHash(parse(c.json)), c.hash) << c.json;
}

TEST(NodeHash, InputUsesKeyOrderAndChildHashes) {
    // Each child adds its key and its own hash, not its value. Key 2 comes before 10 by integer
    // order, though the JSON lists 10 first.
    EXPECT_EQ(cloud::nodeHashInput(parse(R"({"10":"y","2":"x"})")),
              ":2:OJSeRnP1mf0vTrhq7izmWGPiNx4=:10:JbVTIhYSr66j91vTDZkfkIRZgUo=");
    EXPECT_EQ(cloud::nodeHashInput(parse("3.5")), "number:400c000000000000");
    // The string goes in as raw UTF-8, without JSON quotes or escapes.
    EXPECT_EQ(cloud::nodeHashInput(parse(R"("héllo")")), "string:héllo");
    EXPECT_EQ(cloud::nodeHashInput(parse("false")), "boolean:false");
    // Integral numbers hash alike whether written as 1 or 1.0.
    EXPECT_EQ(cloud::nodeHash(parse("1")), cloud::nodeHash(parse("1.0")));
}

}  // namespace
