/*
 * Checks that the template loader accepts a sound template and turns broken ones into error texts
 * rather than a crash. One small window in JSON is the base: a test loads it as it is, or changes
 * a copy and looks for the matching message. Errors come back in a list next to the value, and the
 * value stays empty when a template is refused. Further tests load the authored templates, their
 * label keys and the window registry from the assets folder, so they depend on the data on disk as
 * well as on the code.
 */
#include "ui/TemplateLoader.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Localization.h"
#include "ui/WindowRegistryFile.h"

namespace {

using nlohmann::json;

// A window with a visual root, a label, an image, a button widget and a
// progress bar: every kind of reference the checker follows.
json SmallWindow() {
    // The cases below address the children of Root by index: 0 is Title, 1 Icon, 2 Bar and 3
    // Close. Inserting or moving one here changes which node a case breaks.
    return json::parse(R"({
      "root": {
        "name": "Dialog",
        "holder": {
          "type": "UIWindow",
          "defaultState": "hidden",
          "states": [
            { "name": "visible", "enable": ["Root"], "trigger": "Show", "sound": "Open" },
            { "name": "hidden", "disableAfter": ["Root"] }
          ],
          "animations": { "Show": { "tween": "fade", "duration": 0.2, "target": "Root" } },
          "texts": [ { "id": "Text:Dialog:Title", "node": "Root/Title" } ],
          "images": [ { "id": "Image:Dialog:Icon", "node": "Root/Icon" } ],
          "widgets": [ "Root/Close" ],
          "progressBar": "Root/Bar"
        },
        "children": [
          { "name": "Root", "active": false, "children": [
            { "name": "Title", "text": { "text": "Hello", "align": "top-left" } },
            { "name": "Icon", "image": { "color": "#FF000080" } },
            { "name": "Bar", "progressBar": { "fill": "Fill", "min": 0, "max": 200 },
              "children": [ { "name": "Fill", "rect": { "size": [0, 20] } } ] },
            { "name": "Close", "button": {}, "holder": { "type": "UIWidget", "id": "Button:Dialog:Close" } }
          ] }
        ]
      }
    })");
}

TEST(TemplateLoader, ReadsTheSmallWindow) {
    // The document is turned back into text so that it goes the whole way through the parser.
    auto result = ui::TemplateLoader::FromText("Dialog.json", SmallWindow().dump());
    // GoogleTest evaluates the message only when the check fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    ASSERT_TRUE(result.value);
    const ui::TemplateNode& root = result.value->root;
    ASSERT_TRUE(root.holder);
    EXPECT_EQ(root.holder->defaultState, "hidden");
    ASSERT_EQ(root.holder->states.size(), 2u);
    EXPECT_EQ(root.holder->states[0].sound, "Open");
    EXPECT_EQ(root.holder->animations.at("Show").tween, engine::Tween::Fade);
    const ui::TemplateNode* title = ui::FindTemplateNode(root, "Root/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text->alignment, engine::TextAlignment::TopLeft);
    EXPECT_FALSE(ui::FindTemplateNode(root, "Root")->active);
    // The colour is read as RRGGBBAA: FF gives 1.0, and 80 hexadecimal is 128, which gives 128 /
    // 255, about 0.5.
    EXPECT_EQ(ui::FindTemplateNode(root, "Root/Icon")->image->color, (engine::Color{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
    // A dot names the start node itself, while an unknown path gives null.
    EXPECT_EQ(ui::FindTemplateNode(root, "."), &root);
    EXPECT_EQ(ui::FindTemplateNode(root, "Root/Missing"), nullptr);
}

struct BrokenCase {
    const char* what;
    // Changes the sound document in place, before it is written out as text.
    std::function<void(json&)> breakIt;
    const char* message;  // part of the expected error text
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

class TemplateLoaderMistakes : public testing::TestWithParam<BrokenCase> {};

// A mistake may cause more than one error, so the expected text may stand in any of them, but each
// must start with the file name. rfind with position 0 tests just the start of the string.
TEST_P(TemplateLoaderMistakes, NameFileAndElement) {
    json document = SmallWindow();
    GetParam().breakIt(document);
    auto result = ui::TemplateLoader::FromText("Dialog.json", document.dump());
    EXPECT_FALSE(result.value);
    ASSERT_FALSE(result.errors.empty());
    bool found = false;
    for (const std::string& error : result.errors) {
        EXPECT_EQ(error.rfind("Dialog.json", 0), 0u) << error;
        found = found || error.find(GetParam().message) != std::string::npos;
    }
    EXPECT_TRUE(found) << "expected '" << GetParam().message << "' in: " << result.errors.front();
}

// Both helpers return references into the document, so an assignment through them edits it.
// DialogRoot is the node "Root", the first child of the top node "Dialog".
json& Holder(json& d) { return d["root"]["holder"]; }
json& DialogRoot(json& d) { return d["root"]["children"][0]; }

// Two kinds of path appear in the messages. References such as 'Root/Nope' or 'Full' start below
// the node that holds them, while node paths such as 'Dialog/Root/Close' include the top node. A
// node without a name is shown by its index counted from 0, so <child 1> is Icon.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateLoaderMistakes,
    testing::Values(
        BrokenCase{"unknown enable path", [](json& d) { Holder(d)["states"][0]["enable"] = {"Rooot"}; },
                   "holder UIWindow state 'visible' enable: unknown node path 'Rooot'"},
        BrokenCase{"unknown after path", [](json& d) { Holder(d)["states"][1]["disableAfter"] = {"Root/Nope"}; },
                   "state 'hidden' disableAfter: unknown node path 'Root/Nope'"},
        BrokenCase{"duplicate state", [](json& d) { Holder(d)["states"][1]["name"] = "visible"; },
                   "state 'visible': duplicate state name"},
        BrokenCase{"missing default", [](json& d) { Holder(d).erase("defaultState"); }, "missing default state"},
        BrokenCase{"default not authored", [](json& d) { Holder(d)["defaultState"] = "closed"; },
                   "default state 'closed' is not among the states"},
        BrokenCase{"window without states", [](json& d) { Holder(d)["states"] = json::array(); }, "no states"},
        BrokenCase{"duplicate text id",
                   [](json& d) { Holder(d)["texts"].push_back({{"id", "Text:Dialog:Title"}, {"node", "Root/Title"}}); },
                   "texts 'Text:Dialog:Title': duplicate id"},
        BrokenCase{"text on a node without label", [](json& d) { Holder(d)["texts"][0]["node"] = "Root/Icon"; },
                   "node 'Root/Icon' carries no text"},
        BrokenCase{"image on a node without image", [](json& d) { Holder(d)["images"][0]["node"] = "Root"; },
                   "carries no image"},
        BrokenCase{"widget path without widget", [](json& d) { Holder(d)["widgets"] = {"Root/Title"}; },
                   "widgets 'Root/Title': node carries no UIWidget holder"},
        BrokenCase{"duplicate widget id",
                   [](json& d) {
                       // This case needs two edits: a new child with the id of Close, and its path
                       // in the widgets list. Its own name, Close2, keeps the rule against equal
                       // sibling names out of the case.
                       DialogRoot(d)["children"].push_back(
                           {{"name", "Close2"}, {"holder", {{"type", "UIWidget"}, {"id", "Button:Dialog:Close"}}}});
                       Holder(d)["widgets"].push_back("Root/Close2");
                   },
                   "duplicate widget id 'Button:Dialog:Close'"},
        BrokenCase{"widget without id", [](json& d) { DialogRoot(d)["children"][3]["holder"].erase("id"); },
                   "node 'Dialog/Root/Close' holder: missing field 'id'"},
        BrokenCase{"progress bar path without bar", [](json& d) { Holder(d)["progressBar"] = "Root/Title"; },
                   "carries no progressBar"},
        BrokenCase{"bar fill missing", [](json& d) { DialogRoot(d)["children"][2]["progressBar"]["fill"] = "Full"; },
                   "progressBar fill: unknown node path 'Full'"},
        BrokenCase{"clip target missing", [](json& d) { Holder(d)["animations"]["Show"]["target"] = "Nothing"; },
                   "animation 'Show' target: unknown node path 'Nothing'"},
        BrokenCase{"unknown tween", [](json& d) { Holder(d)["animations"]["Show"]["tween"] = "spin"; },
                   "unknown tween 'spin'"},
        BrokenCase{"wrong type", [](json& d) { DialogRoot(d)["active"] = "no"; },
                   "node 'Dialog/Root': field 'active' must be true or false"},
        BrokenCase{"wrong list type", [](json& d) { Holder(d)["states"][0]["enable"] = "Root"; },
                   "field 'enable' must be an array of strings"},
        BrokenCase{"bad colour", [](json& d) { DialogRoot(d)["children"][1]["image"]["color"] = "red"; },
                   "field 'color' must be a colour"},
        BrokenCase{"huge number", [](json& d) { DialogRoot(d)["children"][0]["text"]["fontSize"] = 1e300; },
                   "field 'fontSize' must be a number"},
        BrokenCase{"unknown field", [](json& d) { DialogRoot(d)["enabel"] = true; }, "unknown field 'enabel'"},
        BrokenCase{"unknown holder type", [](json& d) { Holder(d)["type"] = "UIPanel"; }, "unknown holder type 'UIPanel'"},
        BrokenCase{"duplicate sibling", [](json& d) { DialogRoot(d)["children"][1]["name"] = "Title"; },
                   "two children named 'Title'"},
        BrokenCase{"slash in a name", [](json& d) { DialogRoot(d)["children"][1]["name"] = "A/B"; },
                   "may not contain '/'"},
        BrokenCase{"node without name", [](json& d) { DialogRoot(d)["children"][1].erase("name"); },
                   "node 'Dialog/Root/<child 1>': missing field 'name'"},
        BrokenCase{"missing root", [](json& d) { d.erase("root"); }, "missing field 'root'"},
        BrokenCase{"not an object", [](json& d) { d = json::array(); }, "must be a JSON object"}),
    [](const testing::TestParamInfo<BrokenCase>& info) {
        // GoogleTest wants letters, digits and underscores in a test name, so "slash in a name"
        // becomes slash_in_a_name. The descriptions must still differ from one another after that.
        std::string name = info.param.what;
        // Taken by reference to change the name in place. The cast below is needed because isalnum
        // is undefined for negative char values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(TemplateLoader, BadJsonIsAnErrorNotACrash) {
    // An empty text, an unclosed object, a trailing comma and bytes that are not UTF-8. The number
    // of errors is asserted before the first one is read.
    for (const char* text : {"", "{", "{\"root\": {\"name\": \"A\",}}", "\xff\xfe garbage"}) {
        auto result = ui::TemplateLoader::FromText("Broken.json", text);
        EXPECT_FALSE(result.value);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].rfind("Broken.json: bad JSON", 0), 0u) << result.errors[0];
    }
}

TEST(TemplateLoader, RefusesNestingDeeperThanTheLimit) {
    json deep = {{"name", "N"}};
    // Built from the inside out: every pass wraps the document so far as the child of a new node.
    // kMaxDepth + 5 passes around the first node give kMaxDepth + 6 levels.
    for (int i = 0; i < ui::TemplateLoader::kMaxDepth + 5; ++i) deep = {{"name", "N"}, {"children", {deep}}};
    auto result = ui::TemplateLoader::FromText("Deep.json", json{{"root", deep}}.dump());
    EXPECT_FALSE(result.value);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_NE(result.errors[0].find("nested deeper"), std::string::npos) << result.errors[0];
}

// States are optional for a UIWidget, whereas the case "window without states" above is an error
// for a UIWindow.
TEST(TemplateLoader, WidgetWithoutStatesIsAllowed) {
    auto result = ui::TemplateLoader::FromText(
        "Row.json", R"({"root": {"name": "Row", "holder": {"type": "UIWidget", "id": "Widget:Row"}}})");
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    EXPECT_TRUE(result.value);
}

// Every authored template and the registry load without a single error, so
// a broken template fails the tests rather than the game.
TEST(AuthoredTemplates, AllLoadWithoutError) {
    const auto folder = engine::Application::AssetsPath() / "templates";
    ui::TemplateFolderResult all = ui::TemplateLoader::FromFolder(folder);
    // Each error becomes a failure of its own, so one run lists them all.
    for (const std::string& error : all.errors) ADD_FAILURE() << error;
    // Without this check an empty folder would pass, as there would be no template to find fault
    // with.
    EXPECT_FALSE(all.templates.empty());

    ui::WindowRegistryData registry = ui::WindowRegistryFile::FromFolder(folder);
    for (const std::string& error : registry.errors) ADD_FAILURE() << error;
    // Windows and screens share one entry type, so they are joined and checked in a single loop.
    std::vector<ui::WindowRegistryEntry> entries = registry.windows;
    entries.insert(entries.end(), registry.screens.begin(), registry.screens.end());
    for (const auto& entry : entries) {
        // Loaded templates are keyed by file name, the form in which the registry refers to them.
        // The phone file is required; the tv file is looked up only when one is given.
        EXPECT_TRUE(all.templates.count(entry.phone)) << entry.id << " -> " << entry.phone;
        if (!entry.tv.empty()) {
            EXPECT_TRUE(all.templates.count(entry.tv)) << entry.id << " -> " << entry.tv;
        }
    }
    for (const auto& [name, file] : registry.effects) EXPECT_TRUE(all.templates.count(file)) << name << " -> " << file;
}

// Walks the tree depth first and appends the keys it meets to the caller's list. Labels with an
// empty key are left out, and a key used by two labels is collected twice.
void CollectKeys(const ui::TemplateNode& node, std::vector<std::string>& keys) {
    if (node.text && !node.text->key.empty()) keys.push_back(node.text->key);
    for (const ui::TemplateNode& child : node.children) CollectKeys(child, keys);
}

// Every label key of the authored templates has an English text.
TEST(AuthoredTemplates, EveryLabelKeyHasAnEnglishText) {
    const auto assets = engine::Application::AssetsPath();
    // Must come before the first Translate call below, which looks the keys up in this folder's
    // texts.
    engine::Localization::SetFolder(assets / "localization");
    ui::TemplateFolderResult all = ui::TemplateLoader::FromFolder(assets / "templates");
    std::vector<std::string> keys;
    for (const auto& [file, tree] : all.templates) CollectKeys(tree->root, keys);
    // Guards against a pass with nothing checked, for instance if the walk stopped finding keys.
    EXPECT_FALSE(keys.empty());
    for (const std::string& key : keys) EXPECT_TRUE(engine::Localization::Translate(key)) << key;
}

struct RegistryCase {
    const char* text;
    const char* message;
};

void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.message; }

class RegistryMistakes : public testing::TestWithParam<RegistryCase> {};

// Other errors may come along with the expected one; the test asks only that it is among them.
TEST_P(RegistryMistakes, AreReported) {
    ui::WindowRegistryData data = ui::WindowRegistryFile::FromText("registry.json", GetParam().text);
    bool found = false;
    for (const std::string& error : data.errors) found = found || error.find(GetParam().message) != std::string::npos;
    // The inner condition keeps errors[0] from being read when the list is empty. Its brackets are
    // needed, since << binds tighter than the conditional operator.
    EXPECT_TRUE(found) << GetParam().message << (data.errors.empty() ? " (no errors)" : " vs " + data.errors[0]);
}

// The third text has a path that climbs out of the folder and is refused by its form alone. In the
// sixth, a tv of 3 has the wrong type, while an entry without a tv file is allowed for. No name
// function is given, so GoogleTest numbers the cases from 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryMistakes,
    testing::Values(
        RegistryCase{R"({"layers":["A"],"windows":[{"id":"W","phone":"w.json","parent":"A"},{"id":"W","phone":"x.json","parent":"A"}]})",
                     "window 'W': duplicate id"},
        RegistryCase{R"({"layers":["A"],"windows":[{"id":"W","phone":"w.json","parent":"B"}]})",
                     "parent 'B' is not a declared layer"},
        RegistryCase{R"({"layers":["A"],"windows":[{"id":"W","phone":"../etc/passwd","parent":"A"}]})",
                     "is not a plain file name"},
        RegistryCase{R"({"layers":["A"],"windows":[{"id":"W","parent":"A"}]})", "missing field 'phone'"},
        RegistryCase{R"({"layers":["A","A"]})", "duplicate layer 'A'"},
        RegistryCase{R"({"layers":["A"],"windows":[{"id":"W","phone":"w.json","parent":"A","tv":3}]})",
                     "field 'tv' must be a string"},
        RegistryCase{R"({"windows": )", "bad JSON"}));

}  // namespace
