// Build and check over a scratch assets folder: what build writes passes
// check, and hand edits, missing files and stray files are caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BankFixture.h"
#include "QuestionTool.h"
#include "support/TestPaths.h"

namespace questions {
namespace {

namespace fs = std::filesystem;

// Runs the question tool on a scratch assets folder and checks that it accepts its own output and
// notices later changes to it. SetUp writes the picture catalogue and two sources, one with an
// online list and one without. BuildThenCheck then generates the files and returns what the check
// found; tests go on to edit, add or spoil a file, call Check again with a fresh problem list, and
// look for a rule reported on a given path. Paths come from the tool itself, so the tests follow
// its naming.
class QuestionToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an interrupted run may have left, since TearDown would not have run then.
        fs::remove_all(_assets);
        Write(_assets / "questions" / "pictures.json", testing::FixtureCatalogueText());
        Write(_tool.SourcePath("en_US"), testing::ValidSource("en_US").dump(1));
        Write(_tool.SourcePath("Dev_dev"), testing::ValidSource("Dev_dev", false).dump(1));
    }
    void TearDown() override { fs::remove_all(_assets); }

    static void Write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        // Binary mode keeps the bytes as given on every platform, and the temporary stream closes
        // here, so a following read sees the whole text.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path)
    {
        // A file that cannot be opened gives an empty string, which json::parse then rejects with
        // an exception.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ProblemList BuildThenCheck(const std::string& code)
    {
        ProblemList built;
        std::ostringstream log;
        _tool.Build(code, built, log);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(built.Empty());
        ProblemList checked;
        _tool.Check(code, checked);
        return checked;
    }

    static bool Reports(const ProblemList& problems, const fs::path& file, const std::string& rule)
    {
        for (const Problem& p : problems.All()) {
            if (p.file == file.string() && p.rule == rule) {
                return true;
            }
        }
        return false;
    }

    static std::string Listing(const ProblemList& problems)
    {
        std::string text;
        for (const Problem& p : problems.All()) {
            text += p.Describe() + "\n";
        }
        return text;
    }

    // One folder per test, so parallel ctest runs do not meet.
    const fs::path _assets = testsupport::BinaryDir() / "test-scratch" /
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Must stay below _assets: members are initialised in the order they are declared, and the
    // tool is built from that path.
    const QuestionTool _tool{_assets};
};

TEST_F(QuestionToolTest, BuiltFilesPassCheckAndKeepTheRecordLayout)
{
    const ProblemList problems = BuildThenCheck("en_US");
    EXPECT_TRUE(problems.Empty()) << Listing(problems);

    const auto offline = nlohmann::json::parse(Read(_tool.OfflinePath("en_US")));
    const auto& picture = offline["Question"][3];
    // Index 3 is the first picture question, and its odd number selects pic_beta. The picture is
    // packed into one string with ";" between members and "," between name and value, which is why
    // captions and colours may contain neither.
    EXPECT_EQ(picture["question"], "TagImageID,pic_beta;text,Which picture is number 3?;color,#1A2B3C");
    EXPECT_EQ(picture["usedata"], 1);
    EXPECT_EQ(picture["answer1"], "Right 3");
    EXPECT_EQ(offline["Question"][0]["usedata"], 0);
    EXPECT_EQ(offline["Question"][0]["language"], "en_US");

    const auto online = nlohmann::json::parse(Read(_tool.OnlinePath("en_US")));
    // Online index 4 is a picture question numbered 1000 + 4, and its topic, kTopics[4], is
    // "language". The tags therefore hold the topic and "Picture", and the right answer still
    // comes first.
    const auto& record = online["questions"][4];
    EXPECT_EQ(record["id"], "en_US-on-0005");
    EXPECT_EQ(record["tags"], nlohmann::json({"language", "Picture"}));
    EXPECT_EQ(record["answers"][0], nlohmann::json({{"text", "Right 1004"}, {"true_answer", 1}}));
    EXPECT_EQ(record["answers"][3]["true_answer"], 0);
}

TEST_F(QuestionToolTest, TestPoolGetsNoOnlinePool)
{
    const ProblemList problems = BuildThenCheck("Dev_dev");
    EXPECT_TRUE(problems.Empty()) << Listing(problems);
    EXPECT_FALSE(fs::exists(_tool.OnlinePath("Dev_dev")));

    // The content does not matter here; the file's presence is the fault.
    Write(_tool.OnlinePath("Dev_dev"), "{}");
    ProblemList again;
    _tool.Check(std::string("Dev_dev"), again);
    EXPECT_TRUE(Reports(again, _tool.OnlinePath("Dev_dev"), "unexpected-file")) << Listing(again);
}

TEST_F(QuestionToolTest, CatchesGeneratedFilesEditedByHand)
{
    struct Case {
        const char* name;
        bool online;
        std::function<void(nlohmann::ordered_json&)> edit;
        const char* rule;
    };
    // A wrong type, a wrong member or a flag that contradicts the question text breaks the layout.
    // An edit that leaves each record well formed, such as a changed answer or a dropped question,
    // shows up as stale against the source.
    const Case cases[] = {
        {"answer text changed", false, [](auto& f) { f["Question"][0]["answer2"] = "Edited"; }, "generated-stale"},
        {"usedata as text", false, [](auto& f) { f["Question"][1]["usedata"] = "0"; }, "generated-layout"},
        {"extra member", false, [](auto& f) { f["Question"][2]["answer5"] = "More"; }, "generated-layout"},
        {"language changed", false, [](auto& f) { f["Question"][5]["language"] = "de_DE"; }, "language"},
        {"picture flag lost", false, [](auto& f) { f["Question"][3]["usedata"] = 0; }, "generated-layout"},
        {"two true answers", true, [](auto& f) { f["questions"][0]["answers"][1]["true_answer"] = 1; },
         "generated-layout"},
        {"hard_level as text", true, [](auto& f) { f["questions"][1]["hard_level"] = "2"; }, "generated-layout"},
        {"member renamed", true, [](auto& f) { f["questions"][2].erase("title"); f["questions"][2]["Title"] = "x"; },
         "generated-layout"},
        {"question dropped", true, [](auto& f) { f["questions"].erase(7); }, "generated-stale"},
    };
    ASSERT_TRUE(BuildThenCheck("en_US").Empty());
    for (const Case& c : cases) {
        const fs::path path = c.online ? _tool.OnlinePath("en_US") : _tool.OfflinePath("en_US");
        const std::string original = Read(path);
        auto file = nlohmann::ordered_json::parse(original);
        c.edit(file);
        Write(path, file.dump(2) + "\n");
        ProblemList problems;
        _tool.Check(std::string("en_US"), problems);
        EXPECT_TRUE(Reports(problems, path, c.rule)) << c.name << ":\n" << Listing(problems);
        // Puts the exact bytes back, so the next case starts from a file that passes.
        Write(path, original);
    }
}

TEST_F(QuestionToolTest, FullCheckWantsEveryLanguageAndNamesStrayFiles)
{
    std::ostringstream log;
    ProblemList built;
    // Without a code the build covers every language. Missing sources are no problem for it, as
    // the next line demands; only the full check below reports them.
    _tool.Build(std::nullopt, built, log);
    ASSERT_TRUE(built.Empty()) << Listing(built);
    Write(_assets / "questions" / "source" / "es_ES.json", "{}");

    ProblemList problems;
    _tool.Check(std::nullopt, problems);
    EXPECT_TRUE(Reports(problems, _tool.SourcePath("ja_JP"), "source-missing")) << Listing(problems);
    EXPECT_TRUE(Reports(problems, _tool.OfflinePath("tl_TL"), "generated-missing")) << Listing(problems);
    EXPECT_TRUE(Reports(problems, _assets / "questions" / "source" / "es_ES.json", "unknown-language"));
    // Searches the whole path, so neither the scratch folder nor the test name may contain
    // "en_US".
    for (const Problem& p : problems.All()) {
        EXPECT_EQ(p.file.find("en_US"), std::string::npos) << "en_US is complete: " << p.Describe();
    }
}

TEST_F(QuestionToolTest, GeneratedFileWithInvalidUtf8IsRejected)
{
    ASSERT_TRUE(BuildThenCheck("en_US").Empty());
    // The byte FF never occurs in UTF-8, while the brackets and quotes around it are well formed,
    // so the encoding is what must be reported.
    Write(_tool.OfflinePath("en_US"), "{\"Question\": [\"\xFF\"]}");
    ProblemList problems;
    _tool.Check(std::string("en_US"), problems);
    EXPECT_TRUE(Reports(problems, _tool.OfflinePath("en_US"), "generated-utf8")) << Listing(problems);
}

}  // namespace
}  // namespace questions
