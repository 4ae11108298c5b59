// UIWidget: a part of a window with its own named states (a button, a
// panel, a row), found by its id ("Button:Settings:Close").
//
// Differs from a window on purpose: no labels or images of its own; the
// cache of states counts as built when it is not empty (Init runs on Show
// while it is empty); a widget without states ignores every request; and
// showing the current state again re-applies its lists, fires its trigger
// and plays its sound again. A widget whose default state is not authored
// throws NotFound when asked for an unknown state. Main thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "ui/AnimationEndedEvent.h"
#include "ui/HolderState.h"

namespace ui {

class UIProgressBar;

class UIWidget : public engine::Component {
public:
    using State = HolderState;

    std::string _id;
    std::vector<State> States;
    std::string _State;                          // default state name
    engine::Ref<engine::Animator> _animator;
    engine::Ref<UIProgressBar> _progressBar;
    std::string CurrentActiveState;              // empty until the first Show
    AnimationEndedEvent animationEnded;

    // Caches the states by name; a repeated name throws
    // std::invalid_argument.
    void Init();
    void Show(const std::string& openState, bool isShow);
    void Show(const std::string& openState) { Show(openState, true); }
    void AnimationEnded();

    [[nodiscard]] const std::string& GetID() const { return _id; }
    [[nodiscard]] const std::string& GetCurrentState() const { return CurrentActiveState; }
    [[nodiscard]] UIProgressBar* GetProgressBar() const;

private:
    [[nodiscard]] const State* CachedState(const std::string& name) const;
    [[nodiscard]] StateOwner Owner() const;

    std::map<std::string, std::size_t> cacheState;   // name -> index in States
};

}  // namespace ui
