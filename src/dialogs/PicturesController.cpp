// PicturesController: the picture catalogue's ids and the image-id lookup.
#include "dialogs/PicturesController.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"

namespace dialogs {

void PicturesController::Init() {
    if (_init) return;
    // Set before reading, so a missing or broken catalogue is reported once and not read again for
    // each question.
    _init = true;
    const auto path = engine::Application::AssetsPath() / "questions" / "pictures.json";
    std::ifstream file(path);
    // With exceptions off, a missing file or bad syntax yields a discarded value instead of a
    // throw. The checks below run in order, since the "pictures" entry may be read only once it is
    // known to exist.
    const nlohmann::json catalogue = nlohmann::json::parse(file, nullptr, false);
    if (catalogue.is_discarded() || !catalogue.contains("pictures") || !catalogue["pictures"].is_object()) {
        engine::Log::Error("PicturesController: no picture catalogue in " + path.string());
        return;
    }
    for (const auto& [id, description] : catalogue["pictures"].items())
        if (!id.empty()) _datas.insert(id);
}

std::string PicturesController::Key(const std::string& imageId) {
    std::string key = imageId;
    key.erase(std::remove_if(key.begin(), key.end(), [](unsigned char c) { return std::isspace(c) != 0; }), key.end());
    return key;
}

// An id of blanks only becomes an empty key; Init stores no empty id, so it finds nothing.
std::string PicturesController::PictureFor(const std::string& imageId) {
    Init();
    std::string key = Key(imageId);
    return _datas.contains(key) ? key : std::string();
}

}  // namespace dialogs
