#include "engine/TextLabel.h"

#include "engine/Localization.h"

namespace engine {

void TextLabel::Relocalize() {
    if (localizationKey.empty()) return;
    if (auto translated = Localization::Translate(localizationKey)) text = *translated;
}

}  // namespace engine
