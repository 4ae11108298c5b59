// The authored list of windows (assets/templates/registry.json) and the
// other template references of the game: the screens the game controller
// holds itself (same entry form as a window, id = the screen's name) and
// the effect templates.
//
// Read by WindowController::Init (and the template test). Checks that ids
// are unique and not blank, that every parent is a declared layer and that
// every template reference is a plain file name of the folder; mistakes are
// collected as messages naming the file and the entry. Loading templates is
// not done here.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct WindowRegistryEntry {
    std::string id;        // "Window:Inventory"
    std::string phone;     // template file for phones
    std::string tv;        // template file for television devices; blank = none
    std::string parent;    // layer the window is created under
};

struct WindowRegistryData {
    std::vector<std::string> layers;                    // draw order, first at the back
    std::vector<WindowRegistryEntry> windows;           // authored order
    std::vector<WindowRegistryEntry> screens;           // the game controller's own screens
    std::map<std::string, std::string> effects;         // effect field -> template file
    std::vector<std::string> errors;
};

class WindowRegistryFile {
public:
    static constexpr const char* kFileName = "registry.json";

    // `folder` is where the template files must exist; empty skips that
    // check (tests of the format alone).
    static WindowRegistryData FromText(const std::string& file, std::string_view text,
                                       const std::filesystem::path& folder = {});
    // Reads <folder>/registry.json.
    static WindowRegistryData FromFolder(const std::filesystem::path& folder);
};

}  // namespace ui
