// UIWindow: a window (dialog, screen, overlay) driven by named states.
//
// Created by the window registry (WindowController) from a template and
// initialised at once; game code shows states by name ("visible", "hidden",
// "visible:noInternet"…) and looks up labels, images and child widgets by
// id. Every Show is a save point: it flushes a deferred save
// (SaveController::CheckSave) before anything else, even when the state is
// already current. The state rules are those of LabeledStateHolder.
//
// A window's first child object is its visual root: the window counts as
// open (IsActivateWindow) exactly while that child is active in the
// hierarchy. Main thread.
#pragma once

#include <string>
#include <vector>

#include "engine/Ref.h"
#include "ui/LabeledStateHolder.h"
#include "ui/UIProgressBar.h"
#include "ui/UIWidget.h"

namespace ui {

class UIWindow : public LabeledStateHolder {
public:
    engine::Ref<UIProgressBar> _progressBar;
    std::vector<engine::Ref<UIWidget>> _widgets;

    // The first widget of _widgets whose id is `id`; null when none.
    [[nodiscard]] UIWidget* GetWidgetById(const std::string& id) const;
    [[nodiscard]] const std::vector<engine::Ref<UIWidget>>& GetWidgets() const { return _widgets; }
    [[nodiscard]] UIProgressBar* GetProgressBar() const { return _progressBar.Get(); }
    // The first child object is active in the hierarchy.
    [[nodiscard]] bool IsActivateWindow() const;

protected:
    void BeforeShow() override;
    [[nodiscard]] std::string_view EmptyEntrySuffix() const override { return kWindowEmptyEntry; }
};

}  // namespace ui
