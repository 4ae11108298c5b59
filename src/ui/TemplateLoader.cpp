/*
 * Turns template JSON into checked node trees in two passes that share one error list. FromText
 * parses the text, lets TemplateParser build the TemplateNode records field by field, and runs
 * TemplateChecker over the finished tree only if nothing has gone wrong so far. Both passes add
 * messages and carry on instead of stopping at the first mistake, so one load can report several.
 * The tree is handed out only while the list is still empty. FromFile puts the disk and size
 * checks in front of FromText, and FromFolder and LoadOrLog both go through FromFile.
 */
#include "ui/TemplateLoader.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/Log.h"
#include "ui/JsonFieldReader.h"

namespace ui {
namespace {

using nlohmann::json;

// Compared with the whole file name in FromFolder, so "old-registry.json" would still be read as a
// template.
const char* const kRegistryFile = "registry.json";

// The root has no parent, so its path is its bare name: "" and "panel" give "panel", while "panel"
// and "title" give "panel/title".
std::string JoinPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// Turns the JSON of one file into records; type and field mistakes are
// collected in `errors`.
class TemplateParser {
public:
    // The error list is held by reference and belongs to the caller, so it must outlive the
    // parser.
    TemplateParser(std::string file, std::vector<std::string>& errors) : _file(std::move(file)), _errors(errors) {}

    // Reads one node and, through ReadChildren, its whole subtree. A node with mistakes is still
    // returned; the entries left in _errors are what make FromText drop the tree. The index is the
    // position among the siblings and serves only the fallback name.
    TemplateNode ReadNode(const json& value, const std::string& parentPath, std::size_t index, int depth) {
        TemplateNode node;
        // Used in messages while the node has no usable name: the third child of "panel" is
        // reported as "panel/<child 2>", since indexes start at 0.
        const std::string fallbackName = parentPath.empty() ? "<root>" : parentPath + "/<child " + std::to_string(index) + ">";
        std::string path = fallbackName;
        // The name is looked up by hand because the reader's message prefix needs the path before
        // the reader exists. The type tests come first because nlohmann::json throws when a
        // non-object is indexed by key or a non-string is converted to a string, and FromText
        // catches exceptions only around the parse.
        if (value.is_object() && value.contains("name") && value["name"].is_string())
            path = JoinPath(parentPath, value["name"].get<std::string>());
        JsonFieldReader reader(value, _file + ": node '" + path + "'", _errors);
        node.name = reader.RequiredString("name");
        // Paths are joined with '/', so a node called "a/b" could not be told from a node "b"
        // under "a".
        if (node.name.find('/') != std::string::npos) reader.Fail("a node name may not contain '/'");
        node.active = reader.Bool("active", true);
        // Each block is read only when the reader returns one; otherwise the member stays as
        // TemplateNode initialises it. The checker later tests these members to learn what a node
        // carries.
        if (const json* rect = reader.Object("rect")) node.rect = ReadRect(*rect, reader.Where() + " rect");
        if (const json* image = reader.Object("image")) node.image = ReadImage(*image, reader.Where() + " image");
        if (const json* text = reader.Object("text")) node.text = ReadText(*text, reader.Where() + " text");
        if (const json* button = reader.Object("button")) node.button = ReadButton(*button, reader.Where() + " button");
        if (const json* scroll = reader.Object("scroll")) node.scroll = ReadScroll(*scroll, reader.Where() + " scroll");
        if (const json* bar = reader.Object("progressBar")) node.progressBar = ReadProgressBar(*bar, reader.Where() + " progressBar");
        if (const json* holder = reader.Object("holder")) node.holder = ReadHolder(*holder, reader.Where() + " holder");
        if (const json* effect = reader.Object("destroyEffect")) node.destroyEffectSeconds = ReadDestroyEffect(*effect, reader.Where() + " destroyEffect");
        node.behaviours = reader.StringList("behaviours");
        for (const std::string& behaviour : node.behaviours)
            if (IsBlank(behaviour)) reader.Fail("blank behaviour name");
        // The path passed down is the fallback one when this node has no usable name, so messages
        // about its descendants still show where they sit.
        if (const json* children = reader.Array("children")) ReadChildren(*children, reader, node, path, depth);
        reader.Finish();
        return node;
    }

private:
    void ReadChildren(const json& children, JsonFieldReader& reader, TemplateNode& node, const std::string& path, int depth) {
        // The root has depth 0, so nodes down to depth 32 are accepted and a children list on a
        // node at depth 32 is refused. Returning here bounds the mutual recursion with ReadNode,
        // however deep the data goes.
        if (depth >= TemplateLoader::kMaxDepth) {
            reader.Fail("nodes nested deeper than " + std::to_string(TemplateLoader::kMaxDepth) + " levels");
            return;
        }
        std::set<std::string> names;
        for (std::size_t i = 0; i < children.size(); ++i) {
            TemplateNode child = ReadNode(children[i], path, i, depth + 1);
            // Nameless children stay out of the set, so two of them are not also reported as
            // duplicates. Only siblings are compared; the same name may occur again under another
            // parent.
            if (!child.name.empty() && !names.insert(child.name).second)
                reader.Fail("two children named '" + child.name + "' (paths must be unique)");
            node.children.push_back(std::move(child));
        }
    }

    // Passes each member's current value as the fallback, so the defaults live in TemplateRect and
    // not in this method.
    TemplateRect ReadRect(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateRect rect;
        rect.anchorMin = reader.Vector2("anchorMin", rect.anchorMin);
        rect.anchorMax = reader.Vector2("anchorMax", rect.anchorMax);
        rect.pivot = reader.Vector2("pivot", rect.pivot);
        rect.size = reader.Vector2("size", rect.size);
        rect.position = reader.Vector2("position", rect.position);
        rect.scale = reader.Vector3("scale", rect.scale);
        reader.Finish();
        return rect;
    }

    TemplateImage ReadImage(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateImage image;
        image.sprite = reader.String("sprite");
        image.color = reader.Color("color", image.color);
        image.cornerRadius = reader.Float("cornerRadius", 0.0f);
        if (image.cornerRadius < 0.0f) reader.Fail("cornerRadius may not be negative");
        image.catchesPresses = reader.Bool("catchesPresses", true);
        reader.Finish();
        return image;
    }

    TemplateText ReadText(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateText text;
        text.text = reader.String("text");
        text.key = reader.String("key");
        text.fontSize = reader.Float("fontSize", text.fontSize);
        // Zero is refused along with negative sizes, unlike cornerRadius in ReadImage, where zero
        // is the default.
        if (text.fontSize <= 0.0f) reader.Fail("fontSize must be above 0");
        text.color = reader.Color("color", text.color);
        // With "center" as the fallback, an omitted field goes through the same parse as a written
        // one. An unknown word leaves text.alignment at its initial value and adds an error.
        const std::string alignment = reader.String("align", "center");
        if (auto parsed = engine::ParseTextAlignment(alignment)) text.alignment = *parsed;
        else reader.Fail("unknown align '" + alignment + "'");
        text.wrap = reader.Bool("wrap", true);
        reader.Finish();
        return text;
    }

    TemplateButton ReadButton(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateButton button;
        button.interactable = reader.Bool("interactable", true);
        reader.Finish();
        return button;
    }

    TemplateScroll ReadScroll(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateScroll scroll;
        // Only the path's text is taken here. Whether it leads to a node is settled by
        // TemplateChecker, because this node's children are read after its scroll block.
        scroll.content = reader.RequiredString("content");
        scroll.verticalPosition = reader.Float("vertical", 1.0f);
        reader.Finish();
        return scroll;
    }

    TemplateProgressBar ReadProgressBar(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateProgressBar bar;
        bar.fill = reader.RequiredString("fill");
        bar.min = reader.Float("min", 0.0f);
        bar.max = reader.Float("max", 0.0f);
        reader.Finish();
        return bar;
    }

    // Returns the bare number instead of a record. A block without "seconds" gives 0.5, whereas a
    // node without the block keeps the initial value of destroyEffectSeconds.
    float ReadDestroyEffect(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        const float seconds = reader.Float("seconds", 0.5f);
        if (seconds < 0.0f) reader.Fail("seconds may not be negative");
        reader.Finish();
        return seconds;
    }

    // Reads the fields that suit the holder's kind, so the type has to be settled first. A window
    // takes texts, images, widgets and progressBar; a widget takes id and progressBar; a cell
    // takes texts and images. States, animations and the default state are read for all three.
    TemplateHolder ReadHolder(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateHolder holder;
        const std::string type = reader.RequiredString("type");
        // An empty type skips the "unknown holder type" message. In that case, as with an unknown
        // type, holder.kind keeps its initial value and the fields below are read as for that
        // kind.
        if (type == "UIWindow") holder.kind = HolderKind::Window;
        else if (type == "UIWidget") holder.kind = HolderKind::Widget;
        else if (type == "UICell") holder.kind = HolderKind::Cell;
        else if (!type.empty()) reader.Fail("unknown holder type '" + type + "' (UIWindow, UIWidget or UICell)");
        if (holder.kind == HolderKind::Widget) holder.id = reader.RequiredString("id");
        holder.defaultState = reader.String("defaultState");
        if (const json* states = reader.Array("states"))
            for (std::size_t i = 0; i < states->size(); ++i)
                holder.states.push_back(ReadState((*states)[i], where + " state " + std::to_string(i)));
        // The keys of this object are the trigger names, so they are free text here and each one
        // leads to a single clip.
        if (const json* animations = reader.Object("animations"))
            for (const auto& [trigger, clip] : animations->items())
                holder.animations[trigger] = ReadClip(clip, where + " animation '" + trigger + "'");
        if (holder.kind != HolderKind::Widget) {
            holder.texts = ReadElementRefs(reader, "texts");
            holder.images = ReadElementRefs(reader, "images");
        }
        if (holder.kind == HolderKind::Window) holder.widgets = reader.StringList("widgets");
        if (holder.kind != HolderKind::Cell) holder.progressBar = reader.String("progressBar");
        reader.Finish();
        return holder;
    }

    TemplateState ReadState(const json& value, const std::string& where) {
        // Messages give the state's position and, when it has a usable name, that too, as in
        // "state 2 'lock'". The type tests guard the lookup in the same way as in ReadNode.
        std::string label = where;
        if (value.is_object() && value.contains("name") && value["name"].is_string())
            label = where + " '" + value["name"].get<std::string>() + "'";
        JsonFieldReader reader(value, label, _errors);
        TemplateState state;
        state.name = reader.RequiredString("name");
        state.enable = reader.StringList("enable");
        state.disable = reader.StringList("disable");
        state.enableAfter = reader.StringList("enableAfter");
        state.disableAfter = reader.StringList("disableAfter");
        state.trigger = reader.String("trigger");
        state.sound = reader.String("sound");
        reader.Finish();
        return state;
    }

    TemplateClip ReadClip(const json& value, const std::string& where) {
        JsonFieldReader reader(value, where, _errors);
        TemplateClip clip;
        clip.duration = reader.Float("duration", 0.0f);
        if (clip.duration < 0.0f) reader.Fail("duration may not be negative");
        const std::string tween = reader.String("tween", "none");
        if (auto parsed = engine::ParseTween(tween)) clip.tween = *parsed;
        else reader.Fail("unknown tween '" + tween + "' (none, fade, scale or slide)");
        clip.target = reader.String("target");
        // The fallback for "from" depends on the tween, so the tween must be parsed before this
        // line. A fade without "from" starts at 0; another tween keeps the initial value from
        // TemplateClip.
        clip.from = reader.Float("from", clip.tween == engine::Tween::Fade ? 0.0f : clip.from);
        clip.to = reader.Float("to", clip.to);
        clip.fromOffset = reader.Vector2("fromOffset", clip.fromOffset);
        clip.toOffset = reader.Vector2("toOffset", clip.toOffset);
        reader.Finish();
        return clip;
    }

    // Takes the holder's reader because the list is a field of the holder, then opens a separate
    // reader for each entry so that messages carry the entry's index.
    std::vector<TemplateElementRef> ReadElementRefs(JsonFieldReader& owner, const std::string& key) {
        std::vector<TemplateElementRef> refs;
        const json* list = owner.Array(key);
        if (list == nullptr) return refs;
        for (std::size_t i = 0; i < list->size(); ++i) {
            JsonFieldReader reader((*list)[i], owner.Where() + " " + key + " " + std::to_string(i), _errors);
            TemplateElementRef ref;
            ref.id = reader.RequiredString("id");
            ref.node = reader.String("node");
            // Presence is asked for separately from the value: an entry that leaves "node" out is
            // reported here, while one that writes it as an empty string is not.
            if (!reader.Has("node")) reader.Fail("missing field 'node'");
            reader.Finish();
            refs.push_back(std::move(ref));
        }
        return refs;
    }

    std::string _file;
    std::vector<std::string>& _errors;
};

// Checks what the parser cannot see field by field: node paths, ids, state
// names and default states of every holder, and the paths of bars, scroll
// views and clips.
class TemplateChecker {
public:
    TemplateChecker(std::string file, std::vector<std::string>& errors) : _file(std::move(file)), _errors(errors) {}

    // Walks the tree depth first. The path argument is only a label for messages, built from the
    // root's name down; the paths under test are looked up starting from the node that holds them.
    void CheckTree(const TemplateNode& node, const std::string& path) {
        const std::string where = _file + ": node '" + path + "'";
        if (node.progressBar) CheckPath(node, node.progressBar->fill, where + " progressBar fill");
        if (node.scroll) CheckPath(node, node.scroll->content, where + " scroll content");
        if (node.holder) CheckHolder(node, *node.holder, where + " holder " + std::string(HolderKindName(node.holder->kind)));
        for (const TemplateNode& child : node.children) CheckTree(child, JoinPath(path, child.name));
    }

private:
    void Fail(const std::string& message) { _errors.push_back(message); }

    // Returns null after reporting an unresolved path, so a caller that needs more from the node
    // can skip its further tests and not report the same reference twice.
    const TemplateNode* CheckPath(const TemplateNode& from, const std::string& path, const std::string& where) {
        const TemplateNode* found = FindTemplateNode(from, path);
        if (found == nullptr) Fail(where + ": unknown node path '" + path + "'");
        return found;
    }

    void CheckHolder(const TemplateNode& node, const TemplateHolder& holder, const std::string& where) {
        CheckStates(node, holder, where);
        CheckDefaultState(holder, where);
        for (const auto& [trigger, clip] : holder.animations) CheckPath(node, clip.target, where + " animation '" + trigger + "' target");
        // The predicate states what a referenced node must carry: entries of texts must lead to
        // nodes with a text block, entries of images to nodes with an image block.
        CheckElements(node, holder.texts, where + " texts", [](const TemplateNode& n) { return n.text.has_value(); }, "text");
        CheckElements(node, holder.images, where + " images", [](const TemplateNode& n) { return n.image.has_value(); }, "image");
        CheckWidgets(node, holder, where);
        // The reference is optional, but once given it must resolve and lead to a node that has a
        // progressBar block of its own.
        if (!holder.progressBar.empty()) {
            const TemplateNode* bar = CheckPath(node, holder.progressBar, where + " progressBar");
            if (bar != nullptr && !bar->progressBar) Fail(where + " progressBar: node '" + holder.progressBar + "' carries no progressBar");
        }
    }

    void CheckStates(const TemplateNode& node, const TemplateHolder& holder, const std::string& where) {
        // Names are compared within one holder, so a window and its widgets may each have a state
        // called "hidden".
        std::set<std::string> names;
        for (const TemplateState& state : holder.states) {
            const std::string at = where + " state '" + state.name + "'";
            if (!state.name.empty() && !names.insert(state.name).second) Fail(at + ": duplicate state name");
            // Pairing each list with its field name lets one loop check all four, and the pointers
            // avoid copying them. A bad entry ends up as "state 'lock' enableAfter: unknown node
            // path 'icon'".
            const std::pair<const char*, const std::vector<std::string>*> lists[] = {
                {"enable", &state.enable}, {"disable", &state.disable},
                {"enableAfter", &state.enableAfter}, {"disableAfter", &state.disableAfter}};
            for (const auto& [listName, list] : lists)
                for (const std::string& path : *list) CheckPath(node, path, at + " " + listName);
        }
    }

    void CheckDefaultState(const TemplateHolder& holder, const std::string& where) {
        // A widget may have no states at all (it then ignores every request);
        // windows and cells need states and an authored default.
        if (holder.kind == HolderKind::Widget && holder.states.empty()) return;
        if (holder.states.empty()) {
            Fail(where + ": no states");
            return;
        }
        if (IsBlank(holder.defaultState)) {
            Fail(where + ": missing default state (field 'defaultState')");
            return;
        }
        // Widgets with at least one state reach this test too. The match is exact, so a default of
        // "Hidden" does not find a state "hidden".
        const bool known = std::any_of(holder.states.begin(), holder.states.end(),
                                       [&](const TemplateState& s) { return s.name == holder.defaultState; });
        if (!known) Fail(where + ": default state '" + holder.defaultState + "' is not among the states");
    }

    template <typename Carries>
    void CheckElements(const TemplateNode& node, const std::vector<TemplateElementRef>& refs, const std::string& where,
                       Carries carries, const char* what) {
        // The set lasts for one call, so an id used in texts may be used again in images.
        std::set<std::string> ids;
        for (const TemplateElementRef& ref : refs) {
            const std::string at = where + " '" + ref.id + "'";
            if (!ref.id.empty() && !ids.insert(ref.id).second) Fail(at + ": duplicate id");
            const TemplateNode* target = CheckPath(node, ref.node, at);
            if (target != nullptr && !carries(*target)) Fail(at + ": node '" + ref.node + "' carries no " + what);
        }
    }

    void CheckWidgets(const TemplateNode& node, const TemplateHolder& holder, const std::string& where) {
        std::set<std::string> ids;
        for (const std::string& path : holder.widgets) {
            const std::string at = where + " widgets '" + path + "'";
            const TemplateNode* target = CheckPath(node, path, at);
            if (target == nullptr) continue;
            // A window or cell holder is refused just like a node without a holder.
            if (!target->holder || target->holder->kind != HolderKind::Widget) {
                Fail(at + ": node carries no UIWidget holder");
                continue;
            }
            // Ids are compared, not paths: two different nodes with the same id are a mistake,
            // because UIWindow::GetWidgetById returns the first match and the later widget could
            // not be reached.
            if (!target->holder->id.empty() && !ids.insert(target->holder->id).second)
                Fail(at + ": duplicate widget id '" + target->holder->id + "'");
        }
    }

    std::string _file;
    std::vector<std::string>& _errors;
};

}  // namespace

TemplateLoadResult TemplateLoader::FromText(const std::string& file, std::string_view text) {
    TemplateLoadResult result;
    json document;
    // json::parse reports bad syntax by throwing; the exception becomes an ordinary message here.
    try {
        document = json::parse(text);
    } catch (const json::exception& e) {
        result.errors.push_back(file + ": bad JSON: " + e.what());
        return result;
    }
    auto tree = std::make_shared<ObjectTemplate>();
    tree->file = file;
    // This reader, the parser and the checker all write to result.errors, so a mistake at any
    // level blocks the value below.
    JsonFieldReader top(document, file, result.errors);
    if (const json* root = top.Object("root")) tree->root = TemplateParser(file, result.errors).ReadNode(*root, "", 0, 0);
    else if (document.is_object()) top.Fail("missing field 'root'");
    top.Finish();
    // The checker relies on fields that were read without errors. A wrong node path may therefore
    // show up only once the file's field mistakes are corrected.
    if (result.errors.empty()) TemplateChecker(file, result.errors).CheckTree(tree->root, tree->root.name);
    if (result.errors.empty()) result.value = std::move(tree);
    return result;
}

TemplateLoadResult TemplateLoader::FromFile(const std::filesystem::path& path) {
    TemplateLoadResult result;
    const std::string file = path.filename().string();
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path through ec instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        result.errors.push_back(file + ": cannot read " + path.string() + ": " + ec.message());
        return result;
    }
    // Testing the size before opening keeps an oversized file out of memory. The limit is 1u <<
    // 20, or 1048576 bytes, and a file of exactly that size passes.
    if (size > kMaxFileBytes) {
        result.errors.push_back(file + ": file of " + std::to_string(size) + " bytes is larger than the limit of " +
                                std::to_string(kMaxFileBytes));
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open sets failbit without eofbit, which this condition catches.
    if (!in.good() && !in.eof()) {
        result.errors.push_back(file + ": cannot read " + path.string());
        return result;
    }
    return FromText(file, text.str());
}

TemplateFolderResult TemplateLoader::FromFolder(const std::filesystem::path& folder) {
    TemplateFolderResult result;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // Looks at the folder's direct entries, not at subfolders. The extension must match exactly,
    // so "Shop.JSON" is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json" && entry.path().filename() != kRegistryFile) files.push_back(entry.path());
    // When the folder cannot be opened, the iterator equals the end iterator and the loop body
    // never runs; ec is what tells this from an empty folder.
    if (ec) {
        result.errors.push_back(folder.string() + ": cannot list the folder: " + ec.message());
        return result;
    }
    // Directory iteration has no specified order, so sorting keeps the order of the messages the
    // same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        TemplateLoadResult one = FromFile(path);
        // A bad file adds its messages and is left out of the map while the others still load, so
        // the result can hold both templates and errors.
        result.errors.insert(result.errors.end(), one.errors.begin(), one.errors.end());
        if (one.value) result.templates[path.filename().string()] = std::move(one.value);
    }
    return result;
}

// The caller sees only a null pointer on failure; the reasons go to the log, one entry for each
// error.
TemplatePtr TemplateLoader::LoadOrLog(const std::filesystem::path& path) {
    TemplateLoadResult result = FromFile(path);
    for (const std::string& error : result.errors) engine::Log::Error("TemplateLoader: " + error);
    return result.value;
}

}  // namespace ui
