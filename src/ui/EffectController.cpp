/*
 * Shows short effects by borrowing copies from the object pool. The templates are filled on waking
 * from the registry in the assets folder, or by code beforehand. After that the four Create
 * methods pass their template to Place, which takes a copy, positions it and activates it. Every
 * failure that Place detects ends in a null return, so callers have to expect one.
 */
#include "ui/EffectController.h"

#include <exception>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "ui/PrefabPoolManager.h"
#include "ui/TemplateLoader.h"
#include "ui/WindowRegistryFile.h"

namespace ui {

// One template set by code is enough to skip the load, and the other three then stay as they are.
void EffectController::Awake() {
    if (!StarEffect && !CoinEffect && !StarcatcherTimerBonusEffect && !ExtraTryEffect)
        LoadTemplates(engine::Application::AssetsPath() / "templates");
}

void EffectController::LoadTemplates(const std::filesystem::path& folder) {
    const WindowRegistryData registry = WindowRegistryFile::FromFolder(folder);
    for (const std::string& error : registry.errors) engine::Log::Error("EffectController: " + error);
    const std::pair<const char*, TemplatePtr*> fields[] = {{"StarEffect", &StarEffect},
                                                          {"CoinEffect", &CoinEffect},
                                                          {"StarcatcherTimerBonusEffect", &StarcatcherTimerBonusEffect},
                                                          {"ExtraTryEffect", &ExtraTryEffect}};
    // A name absent from the registry is logged and its field left untouched, so the remaining
    // effects still load.
    for (const auto& [name, field] : fields) {
        auto it = registry.effects.find(name);
        if (it == registry.effects.end()) {
            engine::Log::Error(std::string("EffectController: no template authored for ") + name);
            continue;
        }
        *field = TemplateLoader::LoadOrLog(folder / it->second);
    }
}

engine::GameObject* EffectController::Place(const TemplatePtr& effect, const char* name, engine::Vector3 pos,
                                            engine::GameObject& root, bool resetScale) {
    PrefabPoolManager* pools = PrefabPoolManager::Instance();
    if (pools == nullptr) return nullptr;
    engine::GameObject* copy = nullptr;
    try {
        copy = pools->GetFree(effect, root);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("EffectController: cannot show ") + name + ": " + e.what());
        return nullptr;
    }
    if (copy == nullptr) return nullptr;
    if (auto* rect = engine::RectTransform::Of(*copy)) {
        rect->SetWorldPosition({pos.x, pos.y, -1.0f});
        if (resetScale) rect->localScale = {1.0f, 1.0f, 1.0f};
    }
    // Activated last, so the effect starts at its final place and its DestroyEffect begins the
    // countdown only now.
    copy->SetActive(true);
    return copy;
}

// The only one of the four that resets the local scale to 1; the others keep the scale GetFree
// leaves them with.
engine::GameObject* EffectController::CreateCoinEffect(engine::Vector3 pos, engine::GameObject& root) {
    return Place(CoinEffect, "CoinEffect", pos, root, true);
}

engine::GameObject* EffectController::CreateStarEffect(engine::Vector3 pos, engine::GameObject& root) {
    return Place(StarEffect, "StarEffect", pos, root, false);
}

engine::GameObject* EffectController::CreateExtraEffect(engine::Vector3 pos, engine::GameObject& root) {
    return Place(ExtraTryEffect, "ExtraTryEffect", pos, root, false);
}

engine::GameObject* EffectController::CreateStarcatcherEffect(engine::Vector3 pos, engine::GameObject& root) {
    return Place(StarcatcherTimerBonusEffect, "StarcatcherTimerBonusEffect", pos, root, false);
}

}  // namespace ui
