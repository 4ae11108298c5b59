// Registration of the tutorial module's window behaviour.
#include "tutorial/Registration.h"

#include "tutorial/WindowTutorial.h"

namespace tutorial {

void RegisterBehaviours(ui::TemplateBuilder& builder) {
    if (!builder.HasBehaviour(WindowTutorial::kBehaviourName)) WindowTutorial::Register(builder);
}

}  // namespace tutorial
