/*
 * Translates labels from their stored keys, one at a time or across the current engine's objects;
 * without an engine the bulk call does nothing.
 */
#include "engine/TextLabel.h"

#include "engine/Engine.h"
#include "engine/Localization.h"

namespace engine {

void TextLabel::Relocalize() {
    if (localizationKey.empty()) return;
    // When no translation is found, the label keeps its present text.
    if (auto translated = Localization::Translate(localizationKey)) text = *translated;
}

void TextLabel::RelocalizeAll() {
    Engine* engine = Engine::TryCurrent();
    if (engine == nullptr) return;
    for (TextLabel* label : engine->FindObjectsOfType<TextLabel>(true)) label->Relocalize();
}

}  // namespace engine
