// TextLabel: a text shown in the object's rectangle: the text, font size,
// colour, alignment and wrapping, and the localization key it came from.
//
// Plain state; the renderer (later) lays it out. The key is kept so that a
// label can be translated again after a language switch (Relocalize).
// Main thread.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/UiEnums.h"
#include "engine/Vector.h"

namespace engine {

class TextLabel final : public Component {
public:
    std::string text;
    std::string localizationKey;   // empty = the text is not translated
    float fontSize = 28.0f;
    Color color{0.0f, 0.0f, 0.0f, 1.0f};
    TextAlignment alignment = TextAlignment::Center;
    bool wrap = true;

    // Replaces the text with the translation of localizationKey, when it has
    // one and the current language (or the fallback) has a text for it.
    void Relocalize();
    // Relocalize on every label of the loaded scenes (active or not): after
    // a language switch.
    static void RelocalizeAll();
};

}  // namespace engine
