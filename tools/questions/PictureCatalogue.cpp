// Reading and checking the picture catalogue (see PictureCatalogue.h).
#include "PictureCatalogue.h"

#include <nlohmann/json.hpp>

#include <regex>

#include "Utf8Text.h"

namespace questions {

// Turns the catalogue text into the set of known picture ids. Broken bytes, broken JSON or a wrong
// outer shape end the read with one problem and an empty catalogue, which then contains no id.
// Past that point a bad entry costs only itself: it is reported and left out while the rest are
// kept.
PictureCatalogue PictureCatalogue::Read(std::string_view text, const std::string& file,
                                        ProblemList& problems)
{
    if (const auto bad = Utf8Text::FirstInvalidByte(text)) {
        problems.Add(file, "", "catalogue", "invalid UTF-8 at byte " + std::to_string(*bad));
        return {};
    }
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        problems.Add(file, "", "catalogue", e.what());
        return {};
    }
    // The size test beside contains rules out extra members next to "pictures".
    if (!root.is_object() || root.size() != 1 || !root.contains("pictures") ||
        !root["pictures"].is_object()) {
        problems.Add(file, "", "catalogue", "expected {\"pictures\": {id: description}}");
        return {};
    }
    static const std::regex idPattern("pic_[a-z0-9]+(_[a-z0-9]+)*");
    std::set<std::string> ids;
    for (const auto& item : root["pictures"].items()) {
        const std::string& id = item.key();
        // regex_match has to cover the whole key: pic_red_fox2 passes, while pic_, pic_Red and
        // pic_a__b do not.
        if (!std::regex_match(id, idPattern)) {
            problems.Add(file, id, "catalogue", "id is not pic_<lower-case words>");
            continue;
        }
        if (!item.value().is_string() || item.value().get<std::string>().empty()) {
            problems.Add(file, id, "catalogue", "needs a description of what the picture shows");
            continue;
        }
        ids.insert(id);
    }
    return PictureCatalogue(std::move(ids));
}

}  // namespace questions
