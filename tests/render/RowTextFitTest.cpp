// The one-line rows of the settings window keep their texts on one line in
// every language: each label's translated text, laid out with the font the
// renderer picks for its size, is no wider than the label.
#include <SDL_ttf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "render/FontSet.h"
#include "render/TextLayout.h"
#include "support/TestPaths.h"

namespace {

using nlohmann::json;

constexpr float kBoldFromSize = 30.0f;  // as the scene renderer draws labels
// Each code is also the name of a file in the localization folder, so the spelling, including the
// case in fr_Fr, must match the file exactly.
const char* const kLanguages[] = {"en_US", "fr_Fr", "ja_JP", "ru_RU", "pl_PL", "de_DE", "pt_BR", "tl_TL"};

json ReadJson(const std::string& path) {
    std::ifstream in(path);
    // With exceptions switched off, a missing file or broken JSON gives a discarded value instead
    // of throwing. Callers find out by checking is_object().
    return json::parse(in, nullptr, false);
}

// Returns the first direct child of that name, or null. The pointer leads into the given tree, so
// the tree must outlive it.
const json* Child(const json& node, const std::string& name) {
    if (!node.contains("children")) return nullptr;
    for (const json& child : node["children"])
        if (child.value("name", "") == name) return &child;
    return nullptr;
}

// A node's width from its parent's: the anchors' span plus the size.
float Width(const json& node, float parentWidth) {
    // A node without a rectangle counts as being as wide as its parent.
    if (!node.contains("rect")) return parentWidth;
    const json& rect = node["rect"];
    const auto x = [&rect](const char* field) { return rect.contains(field) ? rect[field][0].get<float>() : 0.0f; };
    // A missing field reads as 0. In a parent 540 wide, anchors 0 to 1 with size -40 give 500,
    // while equal anchors with size 200 give 200 whatever the parent's width.
    return parentWidth * (x("anchorMax") - x("anchorMin")) + x("size");
}

// The node at `path` below the root, with the width of its parent.
const json* Find(const json& root, const std::string& path, float& parentWidth) {
    const json* node = &root;
    float width = Width(root, 540.0f);  // the design screen
    std::size_t from = 0;
    while (node != nullptr && from < path.size()) {
        const std::size_t slash = path.find('/', from);
        const std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        // Set before stepping down, so at the end it holds the width of the found node's parent
        // and not of the node itself, which is what Width() needs.
        parentWidth = width;
        node = Child(*node, name);
        if (node != nullptr) width = Width(*node, parentWidth);
        // For "Root/Main" the first slash is at 4, so the search goes on from 5. The second round
        // finds no slash, and setting from to the path's length ends the loop.
        from = slash == std::string::npos ? path.size() : slash + 1;
    }
    // Null when some part of the path was not found, since a failed lookup ends the loop at once.
    return node;
}

class RowTextFitTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        std::string error;
        ASSERT_TRUE(fonts.Open(render::FontSet::Paths{}, error)) << error;
    }
    void TearDown() override {
        // The fonts must be closed while SDL_ttf is still running. The member itself is destroyed
        // only after TearDown(), so it is emptied here, before TTF_Quit().
        fonts = render::FontSet{};
        TTF_Quit();
    }
    render::FontSet fonts;
};

TEST_F(RowTextFitTest, SettingsRowsAndLanguageButtonsFitOnOneLineInEveryLanguage) {
    const json window = ReadJson((testsupport::AssetsDir() / "templates" / "Window_Settings.json").string());
    ASSERT_TRUE(window.is_object());
    const char* const labels[] = {
        "Root/Main/Music/Label",         "Root/Main/Sound/Label",        "Root/Main/Language/Label",
        "Root/Main/Language/Selected",   "Root/Main/Auth/Connect", "Root/Main/Auth/Disconnect",         "Root/Main/Rate/Label",
        "Root/Languages/English/Label",  "Root/Languages/French/Label",  "Root/Languages/Japanese/Label",
        "Root/Languages/Russian/Label",  "Root/Languages/Polish/Label",  "Root/Languages/Deutsch/Label",
        "Root/Languages/Brasil/Label",   "Root/Languages/Tagalog/Label", "Root/Languages/Back/Label",
    };
    for (const char* code : kLanguages) {
        const json table = ReadJson((testsupport::AssetsDir() / "localization" / (std::string(code) + ".json")).string());
        ASSERT_TRUE(table.is_object()) << code;
        for (const char* path : labels) {
            float parentWidth = 0.0f;
            const json* node = Find(window["root"], path, parentWidth);
            ASSERT_NE(node, nullptr) << path;
            const json& text = node->at("text");
            const std::string key = text.value("key", "");
            // A label with a key shows the table's entry, or the template's own text when the
            // table lacks that key. A label without a key shows its own text in every language.
            const std::string shown = key.empty() ? text.value("text", "") : table.value(key, text.value("text", ""));
            // A label that gives no size counts as 28, which is below kBoldFromSize and so is
            // measured with the regular face.
            const float fontSize = text.value("fontSize", 28.0f);
            const auto lines = render::TextLayout::Lay(
                shown, fonts, fontSize >= kBoldFromSize ? render::FontFace::Bold : render::FontFace::Regular,
                static_cast<int>(fontSize), 0);
            // Must be fatal, because the next check reads the first line.
            ASSERT_EQ(lines.size(), 1u) << code << " " << path;
            EXPECT_LE(lines.front().width, Width(*node, parentWidth))
                << code << " " << path << ": \"" << shown << "\" is wider than its row (" << lines.front().width << " px)";
        }
    }
}

}  // namespace
