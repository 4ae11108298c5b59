// Reads object templates (windows, widgets, cell views, list rows, effects)
// from their JSON files and checks them.
//
// Called by the window registry, the pools' users and the template test.
// Every mistake of a file (bad JSON, a wrong type, an unknown or missing
// field, an unknown node path, a duplicate state, id or sibling name, a
// missing default state) becomes one message that names the file and the
// element; a file with any mistake yields no template. Nothing here throws
// or crashes on bad input. The format is described in docs/templates.md.
//
// Does not build scene objects (TemplateBuilder does) and does not cache:
// callers keep the shared records they load.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ObjectTemplate.h"

namespace ui {

struct TemplateLoadResult {
    TemplatePtr value;                   // none when errors is not empty
    std::vector<std::string> errors;
};

struct TemplateFolderResult {
    std::map<std::string, TemplatePtr> templates;   // file name -> template
    std::vector<std::string> errors;
};

class TemplateLoader {
public:
    // Largest template file read; larger files are refused.
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
    // Deepest node nesting accepted.
    static constexpr int kMaxDepth = 32;

    // Parses and checks one template; `file` names it in messages.
    static TemplateLoadResult FromText(const std::string& file, std::string_view text);
    static TemplateLoadResult FromFile(const std::filesystem::path& path);
    // Every "*.json" file of `folder` except the registry ("registry.json").
    static TemplateFolderResult FromFolder(const std::filesystem::path& folder);

    // FromFile, with every error written to the log; none on any error.
    static TemplatePtr LoadOrLog(const std::filesystem::path& path);
};

}  // namespace ui
