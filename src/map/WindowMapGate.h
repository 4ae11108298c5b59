// WindowMapGate: the gate dialog ("Window:MapGate"): the player's keys
// against the gateway's price. "visible" while the keys are short,
// "visible:complete" (which offers Open) when they suffice; Open shows the
// gate reward dialog with the rewards and the gateway's completion. Close
// (and the back key) hides it and removes the dimming. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/RewardParams.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace map {

class WindowMapGate : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:MapGate";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void SetData(int count, const std::vector<persistence::RewardParams>& dataReward, std::function<void()> complete);
    void ExitAction() override;

private:
    bool IsInit = false;
    engine::Ref<engine::TextLabel> _keysCounter;
};

}  // namespace map
