/*
 * Shows a widget's named states. Show fills the name cache if it is empty, picks the requested
 * state or the default one, and hands it to ApplyShownState with a callback that leads to
 * AnimationEnded, which finishes the state current by then.
 */
#include "ui/UIWidget.h"

#include <stdexcept>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "ui/UIProgressBar.h"
#include "ui/UiErrors.h"

namespace ui {

void UIWidget::Init() {
    for (std::size_t i = 0; i < States.size(); ++i)
        if (!cacheState.emplace(States[i]._State, i).second)
            throw std::invalid_argument(GetGameObject().Name() + ": state '" + States[i]._State + "' is authored twice");
}

const UIWidget::State* UIWidget::CachedState(const std::string& name) const {
    auto it = cacheState.find(name);
    // States is public and may shrink after Init, so the cached index is checked.
    if (it == cacheState.end() || it->second >= States.size()) return nullptr;
    return &States[it->second];
}

StateOwner UIWidget::Owner() const { return {GetGameObject().Name(), kWidgetEmptyEntry}; }

UIProgressBar* UIWidget::GetProgressBar() const { return _progressBar.Get(); }

void UIWidget::Show(const std::string& openState, bool isShow) {
    if (cacheState.empty()) Init();
    if (cacheState.empty()) return;
    // Set before the lookup, so it already holds the new name when NotFound is thrown.
    CurrentActiveState = cacheState.count(openState) != 0 ? openState : _State;
    const State* state = CachedState(CurrentActiveState);
    if (state == nullptr)
        throw NotFound("UIWidget '" + _id + "': no state named '" + CurrentActiveState + "'");
    // The callback goes through a Ref, so a widget gone by then is skipped.
    const engine::Ref<UIWidget> self(this);
    ApplyShownState(*state, isShow, _animator.Get(), [self] {
        if (UIWidget* widget = self.Get()) widget->AnimationEnded();
    }, Owner());
}

void UIWidget::AnimationEnded() {
    // The slot runs before the lists, so a handler still sees the objects
    // of a closing state on.
    const AnimationEndedEvent callback = animationEnded;
    FinishAnimation([&callback] { if (callback) callback(); }, CachedState(CurrentActiveState), CurrentActiveState, Owner());
}

}  // namespace ui
