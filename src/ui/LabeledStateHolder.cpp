/*
 * Indexes authored states, texts and images by name and moves the holder between states. Show
 * selects a state and has ApplyShownState apply it; the animator's end comes back through
 * AnimationEnded, which applies the after-lists. Init fills the caches once, on first use at the
 * latest.
 */
#include "ui/LabeledStateHolder.h"

#include <stdexcept>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "ui/JsonFieldReader.h"
#include "ui/UiErrors.h"

namespace ui {
namespace {

template <typename Map, typename Value>
void AddUnique(Map& map, const std::string& key, Value value, const std::string& holder, const char* what) {
    // emplace leaves an existing entry alone, so a duplicate has to be detected from its result.
    if (!map.emplace(key, std::move(value)).second)
        throw std::invalid_argument(holder + ": " + what + " '" + key + "' is authored twice");
}

}  // namespace

void LabeledStateHolder::Init() {
    if (isInit) return;
    isInit = true;
    cacheState.clear();
    cacheImages.clear();
    cacheText.clear();
    const std::string holder = GetGameObject().Name();
    // States are cached by position, which CachedState checks against the list's current size.
    for (std::size_t i = 0; i < States.size(); ++i) AddUnique(cacheState, States[i]._State, i, holder, "state");
    for (const Tittle& title : Text)
        if (!IsBlank(title.ID) && title.Text) AddUnique(cacheText, title.ID, title, holder, "text id");
    for (const Images& image : _images)
        if (!IsBlank(image.ID) && image.Image) AddUnique(cacheImages, image.ID, image, holder, "image id");
}

const LabeledStateHolder::State* LabeledStateHolder::CachedState(const std::string& name) const {
    auto it = cacheState.find(name);
    if (it == cacheState.end() || it->second >= States.size()) return nullptr;
    return &States[it->second];
}

StateOwner LabeledStateHolder::Owner() const { return {GetGameObject().Name(), EmptyEntrySuffix()}; }

void LabeledStateHolder::Show(const std::string& openState, bool isShow) {
    if (!isInit) Init();
    BeforeShow();
    if (openState == CurrentActiveState) return;
    CurrentActiveState = openState;
    // An unknown name falls back to _State. The comparison above saw the requested name, so asking
    // for the unknown name again applies the fallback again.
    if (cacheState.count(CurrentActiveState) == 0) CurrentActiveState = _State;
    const State* state = CachedState(CurrentActiveState);
    if (state == nullptr) throw InvalidOperation("нет состояний");
    // The reference lets a late animation end find the holder gone and do nothing.
    const engine::Ref<LabeledStateHolder> self(this);
    ApplyShownState(*state, isShow, _animator.Get(), [self] {
        if (LabeledStateHolder* holder = self.Get()) holder->AnimationEnded();
    }, Owner());
}

void LabeledStateHolder::Create() {
    if (!isInit) Init();
    Show("hidden", false);
    // With isShow false no animation is started, so the after-disable list is applied here instead
    // of at its end.
    if (const State* state = CachedState(CurrentActiveState)) {
        ApplyStateNodes(state->stateNodesDisable, false, Owner());
        ApplyStateNodes(state->stateNodesDisableAfter, false, Owner());
    }
}

void LabeledStateHolder::AnimationEnded() {
    // The slot runs before the lists, so a handler still sees the objects
    // of a closing state on.
    const AnimationEndedEvent callback = animationEnded;
    FinishAnimation([&callback] { if (callback) callback(); }, CachedState(CurrentActiveState), CurrentActiveState, Owner());
}

engine::TextLabel* LabeledStateHolder::GetTextByName(const std::string& id) const {
    auto it = cacheText.find(id);
    return it == cacheText.end() ? nullptr : it->second.Text.Get();
}

engine::Image* LabeledStateHolder::GetImageByName(const std::string& id) const {
    auto it = cacheImages.find(id);
    return it == cacheImages.end() ? nullptr : it->second.Image.Get();
}

}  // namespace ui
