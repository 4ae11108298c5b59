// WindowMapGateReward: the gate reward dialog ("Window:MapGateReward"):
// shows the gateway's three rewards (two in the upper container, one in
// the lower); Collect removes the dimming, hides it and runs the gateway's
// completion. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "persistence/RewardParams.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace map {

class WindowMapGateReward : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:MapGateReward";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void SetData(const std::vector<persistence::RewardParams>& dataReward, std::function<void()> complete);
    void ExitAction() override {}

private:
    bool _elements = false;
    engine::Ref<engine::GameObject> _upper, _lower;
};

}  // namespace map
