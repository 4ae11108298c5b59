// Each broken bank must be caught by the rule meant for it, naming the
// question; the untouched fixture must pass clean.
#include <gtest/gtest.h>

#include <functional>

#include "BankFixture.h"
#include "BankValidator.h"
#include "SourceReader.h"

namespace questions {
namespace {

using nlohmann::json;
using testing::ValidSource;

// Damages a valid question bank, held as JSON, and expects a particular rule to report the damage.
// Validate turns the JSON back into text, reads it with SourceReader and, if that yields a bank,
// hands it to BankValidator; both add to one problem list, so a test need not know which of them
// found the fault. When no bank comes back, the list holds the reader's problems alone. The table
// of broken banks drives one loop, and separate tests cover several faults at once, the pool
// without online questions, and text the reader must refuse.
ProblemList Validate(const json& source, const std::string& code = "en_US", bool hasOnline = true)
{
    ProblemList problems;
    const auto bank = SourceReader::Read(source.dump(), "bank.json", problems);
    if (bank) {
        BankValidator::Check(*bank, code, hasOnline, testing::FixtureCatalogue(), "bank.json", problems);
    }
    return problems;
}

std::string Listing(const ProblemList& problems)
{
    std::string text;
    for (const Problem& p : problems.All()) {
        text += p.Describe() + "\n";
    }
    return text;
}

// Id, rule and file must match in the same problem. Other problems in the list are ignored,
// because one change may break several rules at once.
bool Reports(const ProblemList& problems, const std::string& id, const std::string& rule)
{
    for (const Problem& p : problems.All()) {
        if (p.id == id && p.rule == rule && p.file == "bank.json") {
            return true;
        }
    }
    return false;
}

TEST(BankValidator, FixtureBankPassesClean)
{
    const ProblemList problems = Validate(ValidSource());
    EXPECT_TRUE(problems.Empty()) << Listing(problems);
}

struct BrokenBank {
    const char* name;
    // Changes the JSON in place, so it must be given a copy that no other case uses.
    std::function<void(json&)> breakIt;
    const char* id;  // the question the problem must name ("" for the file)
    const char* rule;
};

// Indexes count from 0 but ids from 1: Off(s, 5) is "en_US-off-006". The result is a reference, so
// assignments land in the source. Keep the index within the list, as the non-const operator[] pads
// an array with nulls instead of failing.
json& Off(json& s, int i) { return s["offline"][static_cast<std::size_t>(i)]; }
json& On(json& s, int i) { return s["online"][static_cast<std::size_t>(i)]; }

// Cases lean on the fixture's numbers. The 70 offline questions are 5 matches of 14, so 68 is too
// short and 71 is not a whole number of matches. Indexes 42 to 55 are the fourth match; at
// difficulty 2 it falls below the third, which is all 3. Moving online indexes 0, 10 up to 150
// takes 16 of the 30 geography questions and leaves 14. Offline pictures sit where i % 7 is 3 and
// online ones where i % 15 is 4, so caption and colour cases must use such indexes. The 18 wide
// characters count as 36 units.
const BrokenBank kBrokenBanks[] = {
    {"wrong language field", [](json& s) { s["language"] = "de_DE"; }, "", "language"},
    {"offline list too short", [](json& s) { s["offline"].erase(69); s["offline"].erase(68); },
     "", "offline-count"},
    {"offline list not whole matches",
     [](json& s) { s["offline"].push_back(testing::Entry("en_US-off-071", "general", 5, 71, false)); },
     "", "offline-count"},
    {"online pool too small", [](json& s) { s["online"].erase(0); }, "", "online-count"},
    {"too few offline pictures", [](json& s) { Off(s, 3).erase("picture"); Off(s, 3)["question"] = "Plain now?"; },
     "", "offline-pictures"},
    {"too few online pictures", [](json& s) { On(s, 4).erase("picture"); On(s, 4)["question"] = "Plain now?"; },
     "", "online-pictures"},
    {"a topic short of questions",
     [](json& s) { for (int i = 0; i < 160; i += 10) On(s, i)["topic"] = "general"; }, "", "topic-count"},
    {"a difficulty missing online",
     [](json& s) { for (auto& q : s["online"]) { if (q["difficulty"] == 5) q["difficulty"] = 4; } },
     "", "online-spread"},
    {"difficulty above 5", [](json& s) { Off(s, 69)["difficulty"] = 6; }, "en_US-off-070", "difficulty"},
    {"difficulty 0", [](json& s) { On(s, 7)["difficulty"] = 0; }, "en_US-on-0008", "difficulty"},
    {"hard question in the first match", [](json& s) { Off(s, 5)["difficulty"] = 3; }, "en_US-off-006",
     "first-match"},
    {"a later match easier than the one before",
     [](json& s) { for (int i = 42; i < 56; ++i) Off(s, i)["difficulty"] = 2; }, "en_US-off-043",
     "difficulty-rise"},
    {"three answers", [](json& s) { Off(s, 0)["answers"].erase(3); }, "en_US-off-001", "answer-count"},
    {"five answers", [](json& s) { On(s, 0)["answers"].push_back("Extra"); }, "en_US-on-0001", "answer-count"},
    {"answer repeated in another case", [](json& s) { Off(s, 1)["answers"][2] = "WRONG ONE"; },
     "en_US-off-002", "answer-duplicate"},
    {"question repeated with other case and punctuation",
     [](json& s) { Off(s, 9)["question"] = "which fixture question, is number 8 ?!"; }, "en_US-off-010",
     "duplicate-question"},
    {"online repeats an offline question",
     [](json& s) { On(s, 0)["question"] = Off(s, 0)["question"]; }, "en_US-on-0001", "duplicate-across"},
    {"same picture and caption twice",
     [](json& s) { On(s, 19)["picture"] = On(s, 4)["picture"]; }, "en_US-on-0020", "duplicate-question"},
    {"id of the wrong list", [](json& s) { On(s, 2)["id"] = "en_US-off-903"; }, "en_US-off-903", "id-format"},
    {"id of another language", [](json& s) { Off(s, 2)["id"] = "de_DE-off-003"; }, "de_DE-off-003", "id-format"},
    {"id used twice", [](json& s) { Off(s, 4)["id"] = "en_US-off-004"; }, "en_US-off-004", "id-duplicate"},
    {"unknown topic", [](json& s) { Off(s, 11)["topic"] = "music"; }, "en_US-off-012", "topic"},
    {"question too wide", [](json& s) { Off(s, 12)["question"] = std::string(151, 'q'); }, "en_US-off-013",
     "width"},
    {"answer too wide in CJK",
     [](json& s) { Off(s, 13)["answers"][1] = "東京都千代田区丸の内一丁目九番地一号"; },  // 18 wide characters
     "en_US-off-014", "width"},
    {"picture caption too wide", [](json& s) { Off(s, 3)["picture"]["text"] = std::string(71, 'c'); },
     "en_US-off-004", "width"},
    {"picture id not in the catalogue", [](json& s) { Off(s, 10)["picture"]["TagImageID"] = "pic_gamma"; },
     "en_US-off-011", "picture-id"},
    {"comma in a caption", [](json& s) { Off(s, 17)["picture"]["text"] = "Red, white or blue?"; },
     "en_US-off-018", "picture-separator"},
    {"semicolon in a colour", [](json& s) { Off(s, 24)["picture"]["color"] = "#FFFFFF;"; },
     "en_US-off-025", "picture-separator"},
    {"colour not #RRGGBB", [](json& s) { On(s, 34)["picture"]["color"] = "red"; }, "en_US-on-0035",
     "picture-color"},
    {"empty fact", [](json& s) { Off(s, 20)["fact"] = " "; }, "en_US-off-021", "fact"},
    {"empty answer", [](json& s) { On(s, 40)["answers"][3] = ""; }, "en_US-on-0041", "text-format"},
    {"line break in a question", [](json& s) { On(s, 41)["question"] = "Line one\nline two?"; },
     "en_US-on-0042", "text-format"},
    {"trailing blank in an answer", [](json& s) { On(s, 42)["answers"][0] = "Paris "; }, "en_US-on-0043",
     "text-format"},
    {"missing fact member", [](json& s) { Off(s, 30).erase("fact"); }, "en_US-off-031", "source-layout"},
    {"misspelt member", [](json& s) { Off(s, 31)["anwsers"] = json::array(); }, "en_US-off-032",
     "source-layout"},
    {"difficulty as text", [](json& s) { Off(s, 32)["difficulty"] = "3"; }, "en_US-off-033", "source-layout"},
    {"question and picture both", [](json& s) { Off(s, 3)["question"] = "Both?"; }, "en_US-off-004",
     "source-layout"},
};

TEST(BankValidator, EachBrokenBankIsCaughtByItsRule)
{
    for (const BrokenBank& c : kBrokenBanks) {
        // Built anew for each case, so that one case's damage cannot satisfy or hide the next.
        json source = ValidSource();
        c.breakIt(source);
        const ProblemList problems = Validate(source);
        // EXPECT lets the loop go on after a failure, so one run shows every case that fails; the
        // listing tells which rules fired instead.
        EXPECT_TRUE(Reports(problems, c.id, c.rule))
            << c.name << ": expected [" << c.rule << "] on \"" << c.id << "\", got:\n" << Listing(problems);
    }
}

TEST(BankValidator, ListsEveryProblemNotOnlyTheFirst)
{
    json source = ValidSource();
    // The three faults lie far apart: the first offline question, the last online one and the
    // file's own language field. Finding all of them shows that no fault ends the check early.
    Off(source, 0)["answers"].erase(3);
    On(source, 299)["topic"] = "music";
    source["language"] = "xx";
    const ProblemList problems = Validate(source);
    EXPECT_TRUE(Reports(problems, "en_US-off-001", "answer-count")) << Listing(problems);
    EXPECT_TRUE(Reports(problems, "en_US-on-0300", "topic")) << Listing(problems);
    EXPECT_TRUE(Reports(problems, "", "language")) << Listing(problems);
}

TEST(BankValidator, TestPoolNeedsNoOnlineListButMayNotHaveOne)
{
    EXPECT_TRUE(Validate(ValidSource("Dev_dev", false), "Dev_dev", false).Empty());
    // The same code and the same hasOnline as above; the online list is the only difference. The
    // problem concerns the file as a whole, so its id is empty.
    const ProblemList problems = Validate(ValidSource("Dev_dev", true), "Dev_dev", false);
    EXPECT_TRUE(Reports(problems, "", "online-unexpected")) << Listing(problems);
}

TEST(SourceReader, RejectsInvalidUtf8AndBrokenJson)
{
    struct Case {
        std::string text;
        const char* rule;
    };
    // In the first text C3 opens a two-byte character, but 28 is a plain "(" and cannot continue
    // it. "[1, 2]" is valid JSON but not an object, and the last text lacks the offline list. A
    // missing online list is no such fault, as the test pool above passes without one.
    const Case cases[] = {
        {"{\"language\": \"en_US\", \"offline\": [], \"x\": \"\xC3\x28\"}", "source-utf8"},
        {"{\"language\": \"\xED\xA0\x80\"}", "source-utf8"},  // a surrogate
        {"{\"language\": \"en_US\", \"offline\": [}", "source-json"},
        {"[1, 2]", "source-layout"},
        {"{\"language\": \"en_US\"}", "source-layout"},
    };
    for (const Case& c : cases) {
        ProblemList problems;
        EXPECT_FALSE(SourceReader::Read(c.text, "bank.json", problems).has_value()) << c.rule;
        // Must be an ASSERT: front() on an empty list is undefined behaviour.
        ASSERT_FALSE(problems.Empty()) << c.rule;
        EXPECT_EQ(problems.All().front().rule, c.rule) << Listing(problems);
    }
}

}  // namespace
}  // namespace questions
