// EffectController: places the short particle effects that play at a
// counter when the quiz screen credits coins, stars, extra-try time or the
// star-catcher bonus.
//
// Single instance. Each Create operation takes a free copy of its template
// from the pool manager under `root` (keeping the world position), moves it
// to (pos.x, pos.y, -1), in front of the screen plane, whatever pos.z is
// (the coin effect also gets a local scale of 1), and activates it; the
// copy's DestroyEffect returns it to the pool after its time. The four
// templates are authored in assets/templates/registry.json ("effects") and
// read when the controller wakes, unless code has set them before. An
// effect is cosmetic: a missing template is logged and nothing is shown
// (the caller's crediting goes on). Main thread.
#pragma once

#include <filesystem>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Vector.h"
#include "core/Singleton.h"
#include "ui/ObjectTemplate.h"

namespace ui {

class EffectController : public core::Singleton<EffectController> {
public:
    TemplatePtr StarEffect;
    TemplatePtr CoinEffect;
    TemplatePtr StarcatcherTimerBonusEffect;
    TemplatePtr ExtraTryEffect;
    engine::Ref<engine::GameObject> rootEffect;   // authored; not read

    // Start-up hook; there is nothing to prepare.
    void Init() {}

    engine::GameObject* CreateCoinEffect(engine::Vector3 pos, engine::GameObject& root);
    engine::GameObject* CreateStarEffect(engine::Vector3 pos, engine::GameObject& root);
    engine::GameObject* CreateExtraEffect(engine::Vector3 pos, engine::GameObject& root);
    engine::GameObject* CreateStarcatcherEffect(engine::Vector3 pos, engine::GameObject& root);

    // Reads the four templates named by the registry file of `folder`.
    void LoadTemplates(const std::filesystem::path& folder);

protected:
    void Awake() override;

private:
    engine::GameObject* Place(const TemplatePtr& effect, const char* name, engine::Vector3 pos, engine::GameObject& root,
                              bool resetScale);
};

}  // namespace ui
