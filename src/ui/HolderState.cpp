/*
 * Applies one UI state to the scene in two phases. ApplyShownState covers the moment of showing,
 * and FinishAnimation covers the end of the animation. Both reach the objects through
 * ApplyStateNodes. Nothing is stored here, so the caller supplies the state and the end handler
 * each time.
 */
#include "ui/HolderState.h"

#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "ui/JsonFieldReader.h"

namespace ui {

void ApplyStateNodes(const std::vector<engine::Ref<engine::GameObject>>& list, bool on, const StateOwner& owner) {
    for (const auto& entry : list) {
        // A dead entry is logged and passed over, so the rest of the list is still switched.
        engine::GameObject* object = entry.Get();
        if (object == nullptr) {
            engine::Log::Error("ошибка_" + owner.name + std::string(owner.emptyEntrySuffix));
            continue;
        }
        object->SetActive(on);
    }
}

void ApplyShownState(const HolderState& state, bool isShow, engine::Animator* animator,
                     const std::function<void()>& onAnimationEnded, const StateOwner& owner) {
    ApplyStateNodes(state.stateNodesEnable, true, owner);
    ApplyStateNodes(state.stateNodesDisable, false, owner);
    if (isShow && animator != nullptr && !IsBlank(state.StateAnimation)) {
        // The handler goes in before the trigger, so the end of this animation finds it in place.
        animator->SetEndedHandler(onAnimationEnded);
        animator->SetTrigger(state.StateAnimation);
    }
    if (!IsBlank(state.StateSound)) engine::SoundManager::PlayEffect(state.StateSound);
}

void ApplyAfterLists(const HolderState& state, const StateOwner& owner) {
    ApplyStateNodes(state.stateNodesEnableAfter, true, owner);
    ApplyStateNodes(state.stateNodesDisableAfter, false, owner);
}

}  // namespace ui

namespace ui {

void FinishAnimation(const std::function<void()>& callback, const HolderState* current,
                     const std::string& currentName, const StateOwner& owner) {
    // `current` was chosen before this call, so a callback that shows another state does not
    // change which after-lists are applied.
    if (callback) callback();
    if (current == nullptr) {
        engine::Log::Warning(owner.name + ": animation ended while no state is shown (state '" + currentName +
                             "'); nothing to apply");
        return;
    }
    ApplyAfterLists(*current, owner);
}

}  // namespace ui
