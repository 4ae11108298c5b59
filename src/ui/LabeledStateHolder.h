// LabeledStateHolder: what windows (UIWindow) and cell views (UICell) share:
// authored states with a default, an animator, labels and images found by
// id, the caches built by Init, the current state and the animation-ended
// slot.
//
// Rules (callers rely on them):
//   Init        once: caches the states by name and the labels and images
//               whose id is not blank and whose element is set. A repeated
//               name or id throws std::invalid_argument (an authoring error;
//               the checked templates never have one).
//   Show(s, i)  Init if needed; BeforeShow() (the window's save point); stop
//               when s is the current state; otherwise s (or the default
//               state when s is not authored) becomes current and is
//               applied; i = false suppresses only the trigger. A holder
//               without the state it needs throws InvalidOperation
//               "нет состояний", after the current name was set.
//   Create      Show("hidden", false), then the current state's disable and
//               disableAfter lists off at once.
//   AnimationEnded  the slot first, then the current state's after-lists.
// Main thread. Does not know about windows' widgets or progress bars.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "ui/AnimationEndedEvent.h"
#include "ui/HolderState.h"

namespace ui {

class LabeledStateHolder : public engine::Component {
public:
    using State = HolderState;
    struct Tittle {
        std::string ID;
        engine::Ref<engine::TextLabel> Text;
    };
    struct Images {
        std::string ID;
        engine::Ref<engine::Image> Image;
    };

    std::vector<State> States;
    std::string _State;                          // default state name
    engine::Ref<engine::Animator> _animator;
    std::vector<Tittle> Text;
    std::vector<Images> _images;
    std::string CurrentActiveState;              // empty until the first Show
    AnimationEndedEvent animationEnded;

    void Init();
    void Show(const std::string& openState, bool isShow);
    void Show(const std::string& openState) { Show(openState, true); }
    void Create();
    void AnimationEnded();

    // The label / image cached under `id`; null when not cached (also
    // before Init).
    [[nodiscard]] engine::TextLabel* GetTextByName(const std::string& id) const;
    [[nodiscard]] engine::Image* GetImageByName(const std::string& id) const;

    [[nodiscard]] const std::vector<Tittle>& GetTittles() const { return Text; }
    [[nodiscard]] const std::vector<Images>& GetImages() const { return _images; }
    [[nodiscard]] const std::string& GetCurrentState() const { return CurrentActiveState; }
    [[nodiscard]] bool IsInit() const { return isInit; }

protected:
    // Runs in Show after Init and before the same-state check.
    virtual void BeforeShow() {}
    [[nodiscard]] virtual std::string_view EmptyEntrySuffix() const = 0;

private:
    [[nodiscard]] const State* CachedState(const std::string& name) const;
    [[nodiscard]] StateOwner Owner() const;

    std::map<std::string, std::size_t> cacheState;   // name -> index in States
    std::map<std::string, Images> cacheImages;
    std::map<std::string, Tittle> cacheText;
    bool isInit = false;
};

}  // namespace ui
