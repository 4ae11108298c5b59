/*
 * Checks how text is looked up, formatted and chosen by language, and how a device locale becomes
 * a language name. One fixture writes small JSON tables to a temporary folder and points the
 * static Localization there, then back to the assets, because that setting is shared by the whole
 * process. The formatting cases use no tables, and the test of the authored table sets its folder
 * itself, so neither depends on what ran before. The locale names are checked first from plain
 * strings and then through the environment.
 */
#include "engine/Localization.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/LocaleNames.h"
#include "engine/Log.h"

namespace {

namespace fs = std::filesystem;

class LocalizationTables : public testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs that run at the same time out of each other's folder.
        _folder = fs::temp_directory_path() / ("quizmap-l10n-" + std::to_string(::getpid()));
        fs::create_directories(_folder);
        // Only English and German have a table that loads. The others fail in different ways: a
        // code that leads out of the folder, a broken table, and no table at all.
        Write("languages.json", R"({"languages": [
            {"code": "en_US", "name": "English"},
            {"code": "de_DE", "name": "German"},
            {"code": "ru_RU", "name": "Russian"},
            {"code": "../x", "name": "Sneaky"},
            {"code": "pl_PL", "name": "Polish"}]})");
        Write("en_US.json", R"({"hello": "Hello", "count": "{0} of {1}", "only_en": "Only English"})");
        // One entry that is not text does not spoil the table: German is still offered.
        Write("de_DE.json", R"({"hello": "Hallo", "count": 3})");
        Write("ru_RU.json", R"({"hello": )");  // broken: left out
        engine::Localization::SetFolder(_folder);
    }
    void TearDown() override {
        // Points away from the temporary folder before it is removed.
        engine::Localization::SetFolder(engine::Application::AssetsPath() / "localization");
        fs::remove_all(_folder);
    }
    void Write(const char* name, const char* text) { std::ofstream(_folder / name) << text; }

    fs::path _folder;
};

TEST_F(LocalizationTables, OffersOnlyLanguagesWhoseTableLoads) {
    EXPECT_EQ(engine::Localization::Languages(), (std::vector<std::string>{"English", "German"}));
    EXPECT_EQ(engine::Localization::CurrentLanguage(), "English");
    EXPECT_EQ(engine::Localization::CurrentCode(), "en_US");
    // A refused language returns false and leaves the current one in place.
    EXPECT_FALSE(engine::Localization::SetLanguage("Russian"));
    EXPECT_FALSE(engine::Localization::SetLanguage("Polish"));  // no table file
    EXPECT_EQ(engine::Localization::CurrentLanguage(), "English");
}

TEST_F(LocalizationTables, TranslatesWithEnglishFallback) {
    ASSERT_TRUE(engine::Localization::SetLanguage("German"));
    EXPECT_EQ(engine::Localization::CurrentCode(), "de_DE");
    EXPECT_EQ(engine::Localization::Text("hello"), "Hallo");
    EXPECT_EQ(engine::Localization::Text("only_en"), "Only English");
    // "count" is not text in German: the English one is used.
    EXPECT_EQ(engine::Localization::TextFormat("count", {2, 5}), "2 of 5");
    // Translate tells the caller that a key is missing, while Text shows the key itself.
    EXPECT_FALSE(engine::Localization::Translate("missing"));
    EXPECT_EQ(engine::Localization::Text("missing"), "missing");
}

struct FormatCase {
    const char* pattern;
    std::vector<std::string> args;
    const char* expected;
};

class LocalizationFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(LocalizationFormat, ReplacesPlaceholders) {
    const auto& c = GetParam();
    std::string out;
    // A braced list has its length fixed in the source, so each argument count needs its own call.
    // The default branch passes two arguments; a case with three would lose the last.
    switch (c.args.size()) {
        case 0: out = engine::Localization::Format(c.pattern, {}); break;
        case 1: out = engine::Localization::Format(c.pattern, {c.args[0]}); break;
        default: out = engine::Localization::Format(c.pattern, {c.args[0], c.args[1]}); break;
    }
    EXPECT_EQ(out, c.expected);
}

// A placeholder that cannot be filled stays as written: {2} with one argument, a lone brace, {-1}
// or {x}. Doubled braces give single ones, and for a text argument a suffix such as :F1 has no
// effect.
INSTANTIATE_TEST_SUITE_P(Cases, LocalizationFormat,
                         testing::Values(FormatCase{"Loading {0}%", {"45"}, "Loading 45%"},
                                         FormatCase{"{1} before {0}", {"a", "b"}, "b before a"},
                                         FormatCase{"{0}{0}", {"x"}, "xx"},
                                         FormatCase{"{0:F1} s", {"3"}, "3 s"},
                                         FormatCase{"{{0}} literal", {"x"}, "{0} literal"},
                                         FormatCase{"missing {2}", {"a"}, "missing {2}"},
                                         FormatCase{"open { brace", {"a"}, "open { brace"},
                                         FormatCase{"{-1} {x}", {"a"}, "{-1} {x}"}));

TEST(LocalizationFormatNumbers, UseTheShortestExactText) {
    EXPECT_EQ(engine::Localization::Format("{0}", {45.0f}), "45");
    EXPECT_EQ(engine::Localization::Format("{0}", {12.5}), "12.5");
    EXPECT_EQ(engine::Localization::Format("{0}", {-3}), "-3");
}

TEST(AuthoredLocalization, EnglishTableLoads) {
    engine::Localization::SetFolder(engine::Application::AssetsPath() / "localization");
    EXPECT_TRUE(engine::Localization::HasLanguage("English"));
    EXPECT_EQ(engine::Localization::TextFormat("ui:loadin:progress", {50}), "Loading 50%");
}

struct LocaleCase {
    const char* locale;
    const char* name;
};

class DeviceLanguageNames : public testing::TestWithParam<LocaleCase> {};

TEST_P(DeviceLanguageNames, FollowTheLocale) {
    EXPECT_EQ(engine::LanguageNameFromLocale(GetParam().locale), GetParam().name);
}

// The part after the dot does not change the name, while @cyrillic picks the script; uz_UZ without
// it gives Latin. An unknown region leaves the language alone, so es_XX is plain Spanish.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceLanguageNames,
                         testing::Values(LocaleCase{"de_DE.UTF-8", "German (Germany)"},
                                         LocaleCase{"de_CH", "German (Switzerland)"},
                                         LocaleCase{"uk_UA.UTF-8", "Ukrainian (Ukraine)"},
                                         LocaleCase{"uz_UZ@cyrillic", "Uzbek (Cyrillic) (Uzbekistan)"},
                                         LocaleCase{"uz_UZ.UTF-8", "Uzbek (Latin) (Uzbekistan)"},
                                         LocaleCase{"fr_MC", "French (Principality of Monaco)"},
                                         LocaleCase{"pt_BR.UTF-8", "Portuguese (Brazil)"},
                                         LocaleCase{"ja", "Japanese"},
                                         LocaleCase{"es_XX", "Spanish"},
                                         LocaleCase{"C", "Unknown"},
                                         LocaleCase{"POSIX", "Unknown"},
                                         LocaleCase{"", "Unknown"}));

TEST(DeviceLanguage, ReadsTheEnvironmentInPosixOrder) {
    const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
    // Later setenv and unsetenv calls may invalidate the pointers from getenv, so the texts are
    // copied first. After that the pointers serve only to tell unset from empty.
    const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    // Each step sets a variable of higher rank and leaves the lower ones set, so the answer shows
    // which one wins. EXPECT, unlike ASSERT, lets a failed check go on to the restoring loop.
    EXPECT_EQ(engine::Localization::DeviceLanguage(), "German (Germany)");
    ::setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    EXPECT_EQ(engine::Localization::DeviceLanguage(), "Russian (Russia)");
    ::setenv("LC_ALL", "pl_PL.UTF-8", 1);
    EXPECT_EQ(engine::Localization::DeviceLanguage(), "Polish (Poland)");
    // Same order as in saved and keep, which the loop reads by index.
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(names[i], keep[i].c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

}  // namespace
