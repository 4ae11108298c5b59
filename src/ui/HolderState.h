// HolderState: one named state of a window, widget or cell view, and the
// steps that apply it.
//
// A state switches scene objects on and off when it is shown, and again when
// its animation reports its end; it may fire an animation trigger and play a
// sound. The holders (UIWindow, UIWidget, UICell) own their states and
// decide which one is current; the functions here only apply one. An empty
// entry of an object list (or an object that is gone) is logged as
// "ошибка_" + holder name + the holder's suffix and skipped.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace ui {

struct HolderState {
    std::string _State;                                         // the state's name
    std::vector<engine::Ref<engine::GameObject>> stateNodesEnable;
    std::vector<engine::Ref<engine::GameObject>> stateNodesDisable;
    std::vector<engine::Ref<engine::GameObject>> stateNodesEnableAfter;
    std::vector<engine::Ref<engine::GameObject>> stateNodesDisableAfter;
    std::string StateAnimation;                                 // trigger; blank = none
    std::string StateSound;                                     // sound effect; blank = none
};

// The suffixes of the empty-entry log line, per holder.
inline constexpr std::string_view kWindowEmptyEntry = "_uiWindow пустое поле в массиве";
inline constexpr std::string_view kWidgetEmptyEntry = "_UIWidget пустое поле в массиве";
inline constexpr std::string_view kCellEmptyEntry = "_UIcell пустое поле в массиве";

// Who is applying a state: the holder's object name and its log suffix.
struct StateOwner {
    std::string name;
    std::string_view emptyEntrySuffix;
};

// Switches every object of `list` on or off, in order.
void ApplyStateNodes(const std::vector<engine::Ref<engine::GameObject>>& list, bool on, const StateOwner& owner);

// Shows `state`: enable list on, disable list off (an object in both ends
// off); when `isShow`, an animator is given and the trigger is not blank,
// `onAnimationEnded` becomes the animator's end handler and the trigger is
// set; the sound plays once whatever `isShow` is.
void ApplyShownState(const HolderState& state, bool isShow, engine::Animator* animator,
                     const std::function<void()>& onAnimationEnded, const StateOwner& owner);

// The after-lists of `state`: enableAfter on, then disableAfter off.
void ApplyAfterLists(const HolderState& state, const StateOwner& owner);

// The end of an animation: `callback` first (when set), then the after-lists
// of `current` (the state named `currentName`, null when none is shown:
// reported as a warning).
void FinishAnimation(const std::function<void()>& callback, const HolderState* current,
                     const std::string& currentName, const StateOwner& owner);

}  // namespace ui
