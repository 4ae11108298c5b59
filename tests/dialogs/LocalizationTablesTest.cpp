// The text tables of the eight languages: every key that code or templates
// use has a text in every language, no language has a key the others lack,
// translations keep their placeholders, and the package's catalogue offers
// exactly the languages the game can choose.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dialogs/LocalizeAdapter.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Compares translation keys found in code and templates, the text tables of each language, and the
// languages the adapter offers. KeysInSources and KeysInTemplates map each key to the place it was
// found, Tables loads the texts by language code, and the tests look keys up across those tables.
// No loaded data is kept between tests; each one reads the files afresh. A missing or broken table
// is recorded as a failure by the loaders, and the remaining tables are still compared.
const fs::path kAssets = testsupport::AssetsDir();
// Built from kAssets, so it must stay below it: globals of one file are initialised in the order
// they are written.
const fs::path kSources = kAssets.parent_path() / "src";

// A file that cannot be opened gives an empty string and no error here. ReadJson then reports it,
// because empty text is not valid JSON.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsing runs with exceptions off, so bad text gives a discarded value, which is reported and
// still returned. CollectTemplateKeys finds no keys in such a value, as it is neither an object
// nor an array.
nlohmann::json ReadJson(const fs::path& path) {
    nlohmann::json document = nlohmann::json::parse(ReadText(path), nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << path << " is not valid JSON";
    return document;
}

// key -> where it is used.
using KeyUses = std::map<std::string, std::string>;

// Keys written out in the sources: the literal argument of a translation
// call, and any literal with a key prefix (constants handed to a call).
// Keys built at run time ("tutorial:step:{0}") are checked where they are
// built.
KeyUses KeysInSources() {
    static const std::regex call(R"re(Localization::(?:Text|TextFormat|Translate)\(\s*"([^"]+)")re");
    // Braces and white space may not occur before the closing quote, so a format pattern such as
    // "ui:level:{0}" does not match and is not looked up as a finished key.
    static const std::regex prefixed(R"re("((?:ui|buttonTitle|noCoins|noStars|notification):[^"\s{}]+)")re");
    KeyUses keys;
    for (const auto& entry : fs::recursive_directory_iterator(kSources)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        // Held in a named variable because the regex iterators and their matches point into this
        // string.
        const std::string text = ReadText(entry.path());
        for (const std::regex* pattern : {&call, &prefixed})
            for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
                keys.emplace((*it)[1].str(), fs::relative(entry.path(), kSources).string());
    }
    return keys;
}

// Takes the key of a "text" object and then still descends into the children, so {"text": {"key":
// "ui:settings:title"}} is found however deeply it is nested. A "text" that is a plain string, or
// whose key is empty, adds nothing.
void CollectTemplateKeys(const nlohmann::json& node, const std::string& file, KeyUses& keys) {
    if (node.is_object()) {
        if (auto text = node.find("text"); text != node.end() && text->is_object()) {
            auto key = text->find("key");
            if (key != text->end() && key->is_string() && !key->get<std::string>().empty())
                keys.emplace(key->get<std::string>(), file);
        }
        for (const auto& [name, child] : node.items()) CollectTemplateKeys(child, file, keys);
    } else if (node.is_array()) {
        for (const auto& child : node) CollectTemplateKeys(child, file, keys);
    }
}

KeyUses KeysInTemplates() {
    KeyUses keys;
    for (const auto& entry : fs::directory_iterator(kAssets / "templates"))
        if (entry.path().extension() == ".json")
            CollectTemplateKeys(ReadJson(entry.path()), entry.path().filename().string(), keys);
    return keys;
}

// code -> (key -> text), for the languages of the catalogue.
std::map<std::string, std::map<std::string, std::string>> Tables() {
    std::map<std::string, std::map<std::string, std::string>> tables;
    const nlohmann::json catalogue = ReadJson(kAssets / "localization" / "languages.json");
    for (const auto& language : catalogue["languages"]) {
        const std::string code = language["code"].get<std::string>();
        const fs::path path = kAssets / "localization" / (code + ".json");
        EXPECT_TRUE(fs::exists(path)) << code << " has no table";
        // The entry is created before the file is read, so a language without a table stays in the
        // result with no texts and each used key is then reported as missing for it.
        auto& table = tables[code];
        const nlohmann::json document = ReadJson(path);
        for (const auto& [key, text] : document.items()) {
            EXPECT_TRUE(text.is_string()) << code << ": " << key;
            if (text.is_string()) table[key] = text.get<std::string>();
        }
    }
    return tables;
}

// A multiset compares the placeholders by content and count but not by position: "{0} of {1}"
// equals "{1} of {0}", while a text that repeats {0} differs from one that has it once. The format
// part belongs to the match, so {0} and {0:D2} count as different.
std::multiset<std::string> Placeholders(const std::string& text) {
    static const std::regex placeholder(R"(\{\d+(:[^}]*)?\})");
    std::multiset<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) found.insert(it->str());
    return found;
}

TEST(LocalizationTables, EveryUsedKeyHasATextInEveryLanguage) {
    const auto tables = Tables();
    KeyUses used = KeysInSources();
    // Keys already found in the sources keep their source file as the reported place, since merge
    // does not replace existing entries.
    used.merge(KeysInTemplates());
    // With no keys at all the loops below would pass without having checked anything.
    ASSERT_FALSE(used.empty());
    for (const auto& [key, where] : used)
        for (const auto& [code, table] : tables) {
            auto it = table.find(key);
            EXPECT_TRUE(it != table.end() && !it->second.empty())
                << "'" << key << "' (used in " << where << ") has no text in " << code;
        }
}

TEST(LocalizationTables, EveryLanguageHasTheSameKeysAndPlaceholders) {
    const auto tables = Tables();
    std::set<std::string> all;
    for (const auto& [code, table] : tables)
        for (const auto& [key, text] : table) all.insert(key);
    // English is the reference for placeholders; at() throws if the catalogue does not list it.
    const auto& english = tables.at("en_US");
    for (const auto& [code, table] : tables)
        for (const std::string& key : all) {
            auto it = table.find(key);
            if (it == table.end()) {
                ADD_FAILURE() << code << " lacks '" << key << "' that another language has";
                continue;
            }
            // A key that English itself lacks has no reference text. It is already reported when
            // the outer loop reaches English.
            if (auto en = english.find(key); en != english.end()) {
                EXPECT_EQ(Placeholders(it->second), Placeholders(en->second)) << code << ": '" << key << "'";
            }
        }
}

TEST(LocalizationTables, TheCatalogueOffersExactlyTheChoosableLanguages) {
    const nlohmann::json catalogue = ReadJson(kAssets / "localization" / "languages.json");
    std::map<std::string, std::string> offered;
    for (const auto& language : catalogue["languages"])
        offered[language["code"].get<std::string>()] = language["name"].get<std::string>();
    std::map<std::string, std::string> choosable;
    for (const dialogs::SupportedLanguage& language : dialogs::LocalizeAdapter::Languages())
        choosable[std::string(language.code)] = std::string(language.name);
    EXPECT_EQ(offered, choosable);
    std::set<std::string> files;
    // The stem turns "de_DE.json" into "de_DE". Everything else in this folder counts as a table,
    // so a stray file there fails the comparison.
    for (const auto& entry : fs::directory_iterator(kAssets / "localization"))
        if (entry.path().filename() != "languages.json") files.insert(entry.path().stem().string());
    std::set<std::string> codes;
    for (const auto& [code, name] : offered) codes.insert(code);
    EXPECT_EQ(files, codes) << "a table no language names, or a language without a table";
}

}  // namespace
