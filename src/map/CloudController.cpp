// CloudController: the drifting clouds.
#include "map/CloudController.h"

#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/RectTransform.h"
#include "online/FireBaseController.h"

namespace map {

// Keeps a small pool of cloud objects moving. The frame step launches a cloud whenever the
// interval timer runs out, moves those in flight and switches off the ones that have passed the
// left edge, which frees their slots for a later launch. Stored positions leave out the scroll,
// which is added only when an object is placed, so clouds in flight move along with the map.
void CloudController::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("CloudController", [](engine::GameObject& o) { o.AddComponent<CloudController>(); });
}

// The template must be taken here, while it is still the first child, because launched clouds
// become children of the same object. Without a child the template stays unset and no cloud is
// launched.
void CloudController::Awake() {
    _root = &GetGameObject();
    if (GetGameObject().ChildCount() > 0) {
        _pref = &GetGameObject().Child(0);
        _pref->SetActive(false);
    }
}

void CloudController::Tick(float deltaTime) {
    const bool ready = isReady ? isReady() : [] {
        online::FireBaseController* cloud = online::FireBaseController::Instance();
        return cloud != nullptr && cloud->IsLoadData();
    }();
    if (!ready) return;
    _timer += deltaTime;
    // The timer restarts even if no cloud could be launched, so a full pool is tried again only
    // after another whole interval.
    if (_timer >= _interval) {
        _timer = 0.0f;
        Launch();
    }
    for (Cloud& cloud : _clouds) {
        if (!cloud.IsActivate) continue;
        cloud.Pos.x -= deltaTime * cloud.Speed * cloud.SpeedX;
        cloud.Pos.y -= deltaTime * cloud.Speed * cloud.SpeedY;
        Place(cloud);
        // With a width of 540 a cloud starts at x = 470 and is retired below -470, so it appears
        // and vanishes outside the canvas.
        if (cloud.Pos.x < -(_canvasSize.x / 2.0f) - 200.0f) {
            if (engine::GameObject* object = cloud.GO.Get()) object->SetActive(false);
            cloud.IsActivate = false;
        }
    }
}

void CloudController::Place(Cloud& cloud) const {
    engine::GameObject* object = cloud.GO.Get();
    if (object == nullptr) return;
    if (engine::RectTransform* rect = engine::RectTransform::Of(*object))
        rect->SetLocalPosition({cloud.Pos.x, cloud.Pos.y + Scroll(), 0.0f});
}

bool CloudController::Launch() {
    Cloud* cloud = nullptr;
    if (static_cast<int>(_clouds.size()) < _maxClouds) {
        if (!_pref || !_root) return false;
        engine::GameObject& object = engine::GameObject::Create("Cloud", *_root);
        // A copy of the authored look: its picture and size.
        if (const engine::RectTransform* look = engine::RectTransform::Of(*_pref)) {
            auto& rect = object.AddComponent<engine::RectTransform>();
            rect.sizeDelta = look->sizeDelta;
        }
        if (const auto* image = _pref->GetComponent<engine::Image>()) {
            auto& copy = object.AddComponent<engine::Image>();
            copy.sprite = image->sprite;
            copy.color = image->color;
        }
        _clouds.push_back(Cloud{});
        cloud = &_clouds.back();
        cloud->GO = &object;
    } else {
        for (Cloud& candidate : _clouds)
            if (!candidate.IsActivate) {
                cloud = &candidate;
                break;
            }
        if (cloud == nullptr) return false;
        if (engine::GameObject* object = cloud->GO.Get()) object->SetActive(true);
    }
    const float s = Scroll();
    cloud->IsActivate = true;
    cloud->SpeedX = _directionX;
    cloud->SpeedY = _directionY;
    cloud->Pos.x = _canvasSize.x / 2.0f + 200.0f;
    // Subtracting the scroll here cancels the one added on placing: with a scroll of 300 and a
    // height of 960 the stored y lies between -300 and 660, and the placed y between 0 and 960.
    cloud->Pos.y = engine::Random::Range(-s, _canvasSize.y - s);
    cloud->Speed = engine::Random::Range(speed.first, speed.second);
    Place(*cloud);
    return true;
}

}  // namespace map
