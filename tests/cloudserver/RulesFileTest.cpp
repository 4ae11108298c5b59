// Broken rules files: each is refused with the file, line and column of its
// first fault, so an operator can find it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cloud/server/rules/RuleSet.h"
#include "support/TestPaths.h"

namespace {

using cloud::rules::RuleSet;

// Runs one table of texts through RuleSet::parse, which must return null and describe the fault
// through its error argument. Lines and columns count from 1, and a column counts characters of
// the raw file, also inside an expression string.
TEST(RulesFile, BrokenFilesNameTheirFirstFault) {
    struct Case {
        const char* text;
        const char* message;  // "rules.json:LINE:COLUMN: …" (prefix)
    };
    // In the first case the opening up to the space before tru takes 20 characters, tru takes
    // columns 21 to 23, and the parser gives up at the brace in column 24. In the last case the
    // expression starts at column 22 and each escaped quote takes two columns, so bad starts at
    // column 31; counted in the unescaped text it would be 29.
    const Case cases[] = {
        // JSON errors point at the character where the parser gave up.
        {"{\"rules\": {\".read\": tru}}", "rules.json:1:24: JSON syntax error"},
        {"{\"rules\": {\n  \".read\": true,\n}}", "rules.json:3:1: JSON syntax error"},
        {"[1]", "rules.json:1:1: a rules file is a JSON object"},
        {"{}", "rules.json:1:1: missing \"rules\""},
        {"{\"rules\": {}, \"extra\": 1}", "rules.json:1:15: unknown key \"extra\""},
        {"{\"rules\": true}", "rules.json:1:2: \"rules\" must be an object"},
        {"{\"rules\": {\".raed\": true}}", "rules.json:1:12: unknown rule \".raed\""},
        {"{\"rules\": {\".read\": 1}}", "rules.json:1:12: .read must be true, false or an expression string"},
        {"{\"rules\": {\"a\": true}}", "rules.json:1:12: the rules for \"a\" must be an object"},
        {"{\"rules\": {\"a#b\": {}}}", "rules.json:1:12: bad key \"a#b\""},
        {"{\"rules\": {\"a\": {}, \"a\": {}}}", "rules.json:1:21: duplicate key \"a\""},
        {"{\"rules\": {\"$a\": {}, \"$b\": {}}}", "rules.json:1:22: second wildcard \"$b\" beside \"$a\""},
        {"{\"rules\": {\"$a\": {\"$a\": {}}}}", "rules.json:1:19: \"$a\" is already bound above"},
        {"{\"rules\": {\"$a-b\": {}}}", "rules.json:1:12: bad variable \"$a-b\""},
        // Expression errors point into the expression text.
        {"{\"rules\": {\n  \".read\": \"auth != nul\"\n}}", "rules.json:2:21: in .read: unknown name 'nul'"},
        {"{\"rules\": {\".read\": \"auth.uid = 'x'\"}}", "rules.json:1:31: in .read: single '=' is not an operator"},
        {"{\"rules\": {\".read\": \"(auth != null\"}}", "rules.json:1:22: in .read: missing ')'"},
        {"{\"rules\": {\".read\": \"auth != null &&\"}}", "rules.json:1:37: in .read: expression ends too early"},
        {"{\"rules\": {\".read\": \"\"}}", "rules.json:1:22: in .read: empty expression"},
        {"{\"rules\": {\".read\": \"newData.exists()\"}}",
         "rules.json:1:22: in .read: newData is only available in .write and .validate"},
        {"{\"rules\": {\".write\": \"$uid == auth.uid\"}}", "rules.json:1:23: in .write: unknown variable '$uid'"},
        {"{\"rules\": {\".write\": \"data.size() > 1\"}}", "rules.json:1:28: in .write: unknown method 'size()'"},
        {"{\"rules\": {\".write\": \"data.child() == null\"}}",
         "rules.json:1:28: in .write: child() takes 1 argument, got 0"},
        {"{\"rules\": {\".write\": \"data.val() == 'open\"}}", "rules.json:1:37: in .write: string is not closed"},
        {"{\"rules\": {\".write\": \"now > 1 2\"}}", "rules.json:1:31: in .write: unexpected '' after the expression"},
        {"{\"rules\": {\".write\": \"auth # 1\"}}", "rules.json:1:28: in .write: unexpected character '#'"},
        // An escape before the fault still gives the raw column.
        {"{\"rules\": {\".read\": \"\\\"a\\\" == bad\"}}", "rules.json:1:31: in .read: unknown name 'bad'"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a message left by an earlier case cannot satisfy this
        // one.
        std::string error;
        EXPECT_EQ(RuleSet::parse(c.text, "rules.json", error), nullptr) << c.text;
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // position and the opening words are fixed, and whatever follows them may change freely.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << "\n  got: " << error << "\n  expected: " << c.message;
    }
}

TEST(RulesFile, HostileNestingAndLengthAreRefusedNotRecursedInto) {
    // This opening is 21 characters long, so an expression appended to it starts at column 22.
    const std::string rules = "{\"rules\": {\".read\": \"";
    std::string deepJson = "{\"rules\": ";
    // The 100000 objects are never closed, yet the expected error is the depth and not a syntax
    // error: the parser has to give up before it reaches the end of the text.
    for (int i = 0; i < 100000; ++i) deepJson += "{\"a\": ";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // The parentheses case has only 204 bytes of expression, below the 4096 limit, so the nesting
    // limit must refuse it. With the expression starting at column 22, column 86 is the 65th
    // parenthesis: 64 are accepted and the next one is reported. The negations would nest as well,
    // but their length is refused first.
    const Case cases[] = {
        {"parentheses", rules + std::string(100, '(') + "true" + std::string(100, ')') + "\"}}",
         "rules.json:1:86: in .read: expression nested too deeply"},
        {"negations", rules + std::string(100000, '!') + "true\"}}", "in .read: expression longer than 4096 bytes"},
        {"a long chain", rules + "auth.uid == 'a'" + [] {
             std::string chain;
             // Each link adds 19 bytes, so the chain comes to 19000 bytes on top of the first
             // comparison. It has no parentheses, so the length limit is what must stop it.
             for (int i = 0; i < 1000; ++i) chain += " || auth.uid == 'a'";
             return chain;
         }() + "\"}}",
         "in .read: expression longer than 4096 bytes"},
        {"nested objects", deepJson, "JSON nested too deeply"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(RuleSet::parse(c.text, "rules.json", error), nullptr) << c.what;
        // Searches the whole message instead of its start, because most of these expectations
        // leave out the file position.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// The counterpart to the refusals above: valid rules must give a rule set, or a parser that
// refused everything would pass the other tests.
TEST(RulesFile, ShippedRulesAndAnEmptyFileLoad) {
    std::string error;
    EXPECT_NE(RuleSet::load((testsupport::AssetsDir() / "cloud" / "rules.json").string(), error), nullptr) << error;
    EXPECT_NE(RuleSet::parse(R"({"rules": {".indexOn": ["a"], "x": {".read": false}}})", "r", error), nullptr)
        << error;
    EXPECT_EQ(RuleSet::load("/nonexistent/rules.json", error), nullptr);
    // A file that cannot be read has no line or column to name, so the whole message is compared,
    // path included. It is the error set by the load just above.
    EXPECT_EQ(error, "cannot read rules file /nonexistent/rules.json");
}

}  // namespace
