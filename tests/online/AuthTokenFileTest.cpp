// The kept sign-in file: owner-only whatever was there before, and a file
// that holds no sign-in counts as none.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "online/AuthTokenFile.h"

namespace {

using online::AuthTokenFile;

// Gives each test a temporary directory of its own, removed afterwards with whatever the test left
// in it.
class AuthTokenFileTest : public ::testing::Test {
protected:
    AuthTokenFileTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quizmap-authfile-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer it is given, so _dir takes the finished
        // name from pattern after the call.
        if (mkdtemp(pattern.data()) != nullptr) _dir = pattern;
    }
    ~AuthTokenFileTest() override {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }
    void Write(const std::string& text) { std::ofstream(Path()) << text; }
    std::filesystem::path Path() const { return _dir / AuthTokenFile::kFileName; }

    std::filesystem::path _dir;
};

TEST_F(AuthTokenFileTest, ReplacingAReadableFileLeavesItOwnerOnly) {
    Write("{}");
    ::chmod(Path().c_str(), 0644);
    // A zero mask strips no permission bits, so the 0600 checked below has to come from Save
    // itself and not from the process's settings.
    const mode_t oldMask = ::umask(0);
    ASSERT_TRUE(AuthTokenFile::Save(Path(), {"u1", "r1"}));
    ::umask(oldMask);
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto loaded = AuthTokenFile::Load(Path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->uid, "u1");
    EXPECT_EQ(loaded->refreshToken, "r1");
    EXPECT_FALSE(std::filesystem::exists(Path().string() + ".tmp"));
}

TEST_F(AuthTokenFileTest, AFileThatHoldsNoSignInCountsAsNone) {
    // The rows go from unparsable text through a wrong top-level type to a missing, empty or
    // non-string field.
    for (const char* text : {"", "not json", "[]", R"({"uid":"u"})", R"({"uid":"u","refresh_token":""})",
                             R"({"uid":5,"refresh_token":"r"})", R"({"uid":"u","refresh_token":7})"}) {
        SCOPED_TRACE(text);
        Write(text);
        EXPECT_FALSE(AuthTokenFile::Load(Path()));
    }
    std::filesystem::remove(Path());
    EXPECT_FALSE(AuthTokenFile::Load(Path()));
}

}  // namespace
