// CloudController: clouds drifting across the map from right to left and
// slightly downwards, from a small pool of cloud objects (made from the
// authored cloud template, reused once they leave the screen). Clouds are
// placed in the visible band of the map and follow its scrolling.
//
// Sits on the map screen's cloud layer (behaviour "CloudController"); its
// cloud look is the first child of that layer, kept inactive as the
// template. Runs each frame once the player's cloud data has loaded.
// Main thread.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/ScrollView.h"
#include "engine/Vector.h"
#include "ui/TemplateBuilder.h"

namespace map {

class CloudController : public engine::Component {
public:
    struct Cloud {
        bool IsActivate = false;
        engine::Ref<engine::GameObject> GO;
        engine::Vector2 Pos;
        float SpeedX = 0.0f;
        float SpeedY = 0.0f;
        float Speed = 1.0f;
    };

    static void Register(ui::TemplateBuilder& builder);

    float _interval = 2.0f;
    float _timer = 0.0f;
    float _directionX = 120.0f;
    float _directionY = 62.0f;
    int _maxClouds = 10;
    std::pair<float, float> speed{0.5f, 1.5f};
    // The drawing area (width, height).
    engine::Vector2 _canvasSize{540.0f, 960.0f};
    // The map's vertical scroll position s (content offset); none reads 0.
    std::function<float()> scrollPosition;
    // The player's cloud data has loaded (default: the cloud session reports it).
    std::function<bool()> isReady;

    void Tick(float deltaTime);
    // Launches one cloud; false when every cloud of a full pool is in flight.
    bool Launch();
    [[nodiscard]] const std::vector<Cloud>& Clouds() const { return _clouds; }

protected:
    void Awake() override;
    void Update(float deltaTime) override { Tick(deltaTime); }

private:
    [[nodiscard]] float Scroll() const { return scrollPosition ? scrollPosition() : 0.0f; }
    void Place(Cloud& cloud) const;

    engine::Ref<engine::GameObject> _root;
    engine::Ref<engine::GameObject> _pref;
    std::vector<Cloud> _clouds;
};

}  // namespace map
