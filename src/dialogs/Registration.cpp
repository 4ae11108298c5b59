// Registration of the dialogs module's window behaviours.
#include "dialogs/Registration.h"

#include "dialogs/WindowAd.h"
#include "dialogs/WindowAvatars.h"
#include "dialogs/WindowLoadingScreen.h"
#include "dialogs/WindowRate.h"
#include "dialogs/WindowSettings.h"
#include "dialogs/WindowSystemMessage.h"
#include "engine/GameObject.h"

namespace dialogs {

// Each name is checked before it is registered, so a repeated call leaves the existing factories
// in place. A factory runs later, on the object being built, and adds the window's component to
// it.
void RegisterBehaviours(ui::TemplateBuilder& builder) {
    if (!builder.HasBehaviour("WindowLoadingScreen"))
        builder.RegisterBehaviour("WindowLoadingScreen",
                                  [](engine::GameObject& o) { o.AddComponent<WindowLoadingScreen>(); });
    if (!builder.HasBehaviour("WindowSystemMessage"))
        builder.RegisterBehaviour("WindowSystemMessage",
                                  [](engine::GameObject& o) { o.AddComponent<WindowSystemMessage>(); });
    if (!builder.HasBehaviour(WindowSettings::kBehaviourName)) WindowSettings::Register(builder);
    if (!builder.HasBehaviour(WindowRate::kBehaviourName)) WindowRate::Register(builder);
    if (!builder.HasBehaviour(WindowAd::kBehaviourName)) WindowAd::Register(builder);
    // This one check stands for two names, because WindowAvatars::Register also adds the behaviour
    // of the avatar rows. Neither registration tests for duplicates itself.
    if (!builder.HasBehaviour(WindowAvatars::kBehaviourName)) WindowAvatars::Register(builder);
}

}  // namespace dialogs
