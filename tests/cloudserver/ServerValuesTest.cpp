// Resolution of timestamp and increment placeholders against stored data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/common/ServerValues.h"

namespace {

using nlohmann::json;

cloud::Node stored(const char* text) {
    // The result is dereferenced unchecked, so the text must be JSON that forms a valid tree.
    return *cloud::Node::fromJson(json::parse(text), cloud::TreeLimits{}, 0, nullptr);
}

TEST(ServerValues, ResolvesAgainstExistingValues) {
    struct Case { const char* value; const char* existing; const char* out; };
    // The clock is fixed at 1000. An increment adds to the number stored at the same path: 10 plus
    // 5 gives 15, and "c" goes from 41 to 42. Missing or non-numeric data counts as zero, so
    // "text" plus 5 gives 5. Array element 0 is matched with the stored key "0".
    const Case cases[] = {
        {R"({".sv":"timestamp"})", "null", "1000"},
        {R"({"at":{".sv":"timestamp"},"n":1})", "null", R"({"at":1000,"n":1})"},
        {R"({".sv":{"increment":5}})", "10", "15"},
        {R"({".sv":{"increment":5}})", R"("text")", "5"},
        {R"({".sv":{"increment":-1.5}})", "null", "-1.5"},
        {R"({"c":{".sv":{"increment":1}},"d":{".sv":{"increment":1}}})", R"({"c":41})", R"({"c":42.0,"d":1.0})"},
        {R"([{".sv":{"increment":2}}])", R"({"0":1})", "[3.0]"},
        {R"({".value":{".sv":{"increment":1}},".priority":1})", "7", R"({".priority":1,".value":8.0})"},
    };
    for (const auto& c : cases) {
        json value = json::parse(c.value);
        std::string error;
        ASSERT_TRUE(cloud::resolveServerValues(value, stored(c.existing), 1000, &error)) << c.value << error;
        // json compares numbers by value across integer and float, so 15 equals 15.0.
        EXPECT_EQ(value, json::parse(c.out)) << c.value;
    }
}

TEST(ServerValues, RejectsUnknownPlaceholders) {
    const char* bad[] = {R"({".sv":"now"})", R"({".sv":{"increment":"1"}})", R"({".sv":{"multiply":2}})",
                         R"({"a":{".sv":5}})", R"({".sv":{"increment":1e308}})"};
    for (const char* text : bad) {
        json value = json::parse(text);
        std::string error;
        // The stored number matters for the last case: 1e308 plus 1e308 exceeds the range of a
        // double, and the overflow must be refused.
        EXPECT_FALSE(cloud::resolveServerValues(value, stored("1e308"), 0, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
