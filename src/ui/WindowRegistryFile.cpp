/*
 * Turns the registry's text into WindowRegistryData, gathering mistakes as messages. FromFolder
 * checks and reads the file, FromText parses it, and a RegistryParser walks the document once,
 * writing lists and messages into the data it was given. Layers are read first because the parents
 * of the entries are checked against them. Faulty entries stay in the lists, so a caller has to
 * look at `errors` to learn of them.
 */
#include "ui/WindowRegistryFile.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "ui/JsonFieldReader.h"
#include "ui/TemplateLoader.h"

namespace ui {
namespace {

using nlohmann::json;

// A template reference names a file of the templates folder, nothing else.
bool IsPlainFileName(const std::string& name) {
    // Both separators are refused on every platform: "menu.json" passes, while "tv/menu.json",
    // "tv\menu.json" and ".." do not.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

class RegistryParser {
public:
    RegistryParser(std::string file, std::filesystem::path folder, WindowRegistryData& data)
        : _file(std::move(file)), _folder(std::move(folder)), _data(data) {}

    void Read(const json& document) {
        JsonFieldReader top(document, _file, _data.errors);
        _data.layers = top.StringList("layers");
        CheckLayers(top);
        if (const json* windows = top.Array("windows"))
            for (std::size_t i = 0; i < windows->size(); ++i) ReadEntry((*windows)[i], i, "window", _data.windows);
        if (const json* screens = top.Array("screens"))
            for (std::size_t i = 0; i < screens->size(); ++i) ReadEntry((*screens)[i], i, "screen", _data.screens);
        ReadFileMap(top, "effects", _data.effects);
        top.Finish();
    }

private:
    void Fail(const std::string& message) { _data.errors.push_back(message); }

    void CheckLayers(JsonFieldReader& top) {
        std::set<std::string> names;
        for (const std::string& layer : _data.layers) {
            if (IsBlank(layer)) top.Fail("blank layer name");
            else if (!names.insert(layer).second) top.Fail("duplicate layer '" + layer + "'");
        }
    }

    void ReadEntry(const json& value, std::size_t index, const std::string& kind, std::vector<WindowRegistryEntry>& list) {
        // The label starts as the zero-based position, as in "registry.json: windows 3", and names
        // the entry when a string id is found, as in "registry.json: window 'Window:Inventory'".
        // It is worked out before the reader is made, since the reader takes it.
        std::string label = _file + ": " + kind + "s " + std::to_string(index);
        if (value.is_object() && value.contains("id") && value["id"].is_string())
            label = _file + ": " + kind + " '" + value["id"].get<std::string>() + "'";
        JsonFieldReader reader(value, label, _data.errors);
        WindowRegistryEntry entry;
        entry.id = reader.RequiredString("id");
        entry.phone = reader.RequiredString("phone");
        entry.tv = reader.String("tv");
        entry.parent = reader.RequiredString("parent");
        reader.Finish();
        // Compared only with the entries already in this list, so a window and a screen may share
        // an id. Blank ids are left out, so two of them are not called duplicates.
        if (!entry.id.empty() && std::any_of(list.begin(), list.end(),
                                             [&](const WindowRegistryEntry& e) { return e.id == entry.id; }))
            Fail(label + ": duplicate id");
        if (!entry.parent.empty() && std::find(_data.layers.begin(), _data.layers.end(), entry.parent) == _data.layers.end())
            Fail(label + ": parent '" + entry.parent + "' is not a declared layer");
        CheckTemplateFile(label + " phone", entry.phone);
        if (!entry.tv.empty()) CheckTemplateFile(label + " tv", entry.tv);
        list.push_back(std::move(entry));
    }

    void ReadFileMap(JsonFieldReader& top, const std::string& key, std::map<std::string, std::string>& out) {
        const json* map = top.Object(key);
        if (map == nullptr) return;
        for (const auto& [name, value] : map->items()) {
            const std::string label = _file + ": " + key + " '" + name + "'";
            if (!value.is_string()) {
                Fail(label + ": must be a template file name");
                continue;
            }
            // Stored before the check, so a name that fails it still reaches the caller along with
            // its message; a value that is not a string is left out.
            out[name] = value.get<std::string>();
            CheckTemplateFile(label, out[name]);
        }
    }

    void CheckTemplateFile(const std::string& label, const std::string& name) {
        if (name.empty()) return;  // reported as a missing field
        if (!IsPlainFileName(name)) {
            Fail(label + ": '" + name + "' is not a plain file name");
            return;
        }
        // With an error_code the test does not throw, and a path that cannot be examined counts as
        // not found.
        std::error_code ec;
        if (!_folder.empty() && !std::filesystem::is_regular_file(_folder / name, ec))
            Fail(label + ": template file '" + name + "' not found in " + _folder.string());
    }

    std::string _file;
    std::filesystem::path _folder;
    // Held by reference, so the data must outlive the parser; the field readers are handed its
    // error list too.
    WindowRegistryData& _data;
};

}  // namespace

WindowRegistryData WindowRegistryFile::FromText(const std::string& file, std::string_view text,
                                                const std::filesystem::path& folder) {
    WindowRegistryData data;
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& e) {
        data.errors.push_back(file + ": bad JSON: " + e.what());
        // Nothing is read from text that failed to parse: the result holds this one message and
        // empty lists.
        return data;
    }
    RegistryParser(file, folder, data).Read(document);
    return data;
}

WindowRegistryData WindowRegistryFile::FromFolder(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / kFileName;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Checked before reading, so that an oversized file is not loaded; exactly kMaxFileBytes is
    // still accepted. ec goes first because the size means nothing after a failure.
    if (ec || size > TemplateLoader::kMaxFileBytes) {
        WindowRegistryData data;
        data.errors.push_back(std::string(kFileName) + ": cannot read " + path.string() +
                              (ec ? ": " + ec.message() : std::string(": file too large")));
        return data;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty file, or one that fails to open here, leaves the text empty, which FromText reports
    // as bad JSON.
    text << in.rdbuf();
    return FromText(kFileName, text.str(), folder);
}

}  // namespace ui
