// The accounts file after crashes and damage: a torn last record is cut
// off, anything else unreadable stops the start instead of losing accounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "cloud/server/auth/AccountBook.h"

namespace {

using cloud::auth::AccountBook;

// Gives each test a folder of its own with one accounts file, so that opening a book reads what an
// earlier book or the test itself left there. One test creates an account and looks it up through
// a second book; the other writes the file by hand and checks whether open() accepts it. The log
// sink drops its text, so a refusal shows in open()'s result and error string.
class AccountBookFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("quizmap-accounts-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        path = (dir / "accounts.jsonl").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::filesystem::path dir;
    std::string path;
    cloud::ServerLog log{[](std::string_view) {}};
};

TEST_F(AccountBookFiles, AccountsAndRefreshTokensSurviveReopening) {
    std::string token;
    std::string uid;
    {
        // The inner scope destroys this book before the second one opens the same path, so what
        // the later lookup finds must come from the file.
        AccountBook book(path, false, log);
        std::string error;
        ASSERT_TRUE(book.open(error)) << error;
        const auto created = book.createAnonymous(1000, error);
        ASSERT_TRUE(created) << error;
        token = created->refreshToken;
        uid = created->account.uid;
    }
    AccountBook book(path, false, log);
    std::string error;
    ASSERT_TRUE(book.open(error)) << error;
    const auto* account = book.useRefreshToken(token, 2000);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->uid, uid);
    EXPECT_EQ(account->createdMs, 1000);
    // One extra character must make the lookup fail: a token is matched whole, not by its
    // beginning.
    EXPECT_EQ(book.useRefreshToken(token + "x", 2000), nullptr);
}

TEST_F(AccountBookFiles, DamageIsCutOffOrRefused) {
    const std::string good =
        R"({"uid":"u1","created":5,"refresh":"0000000000000000000000000000000000000000000000000000000000000000"})"
        "\n";
    struct Case {
        const char* what;
        std::string text;
        bool opens;
        std::size_t accounts;
        std::string error;  // part of the refusal
    };
    const Case cases[] = {
        {"empty file", "", true, 0, ""},
        {"one account", good, true, 1, ""},
        {"torn last record", good + R"({"uid":"u2","crea)", true, 1, ""},
        {"garbage line in the middle", good + "not json\n" + good, false, 0, "line 2"},
        {"record with a missing field", R"({"uid":"u1","created":5})" "\n", false, 0, "line 1"},
        {"record with a short hash", R"({"uid":"u1","created":5,"refresh":"00"})" "\n", false, 0, "line 1"},
    };
    for (const auto& c : cases) {
        // The cases share one path. Opening the stream truncates the old content, and the
        // temporary stream closes within write(), so open() sees exactly this text.
        write(c.text);
        AccountBook book(path, false, log);
        std::string error;
        EXPECT_EQ(book.open(error), c.opens) << c.what << ": " << error;
        if (c.opens) {
            EXPECT_EQ(book.size(), c.accounts) << c.what;
            // Appends after a cut tail start on a line of their own.
            ASSERT_TRUE(book.createAnonymous(9, error)) << c.what << ": " << error;
            // The first book is still alive here, so createAnonymous() must have put its record in
            // the file before returning. The torn case goes from 1 account to 2.
            AccountBook again(path, false, log);
            EXPECT_TRUE(again.open(error)) << c.what << ": " << error;
            EXPECT_EQ(again.size(), c.accounts + 1) << c.what;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

}  // namespace
