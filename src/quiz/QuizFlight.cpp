// QuizFlight: a reward token's flight to its counter.
#include "quiz/QuizFlight.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/RectTransform.h"

namespace quiz {

// Places the token at once, so it stands at its start before the first Update.
void QuizFlight::Begin(engine::Vector3 from, engine::Vector3 to, std::function<void()> landed) {
    _from = from;
    _to = to;
    _landed = std::move(landed);
    _elapsed = 0.0f;
    _flying = true;
    Place(0.0f);
}

void QuizFlight::Place(float t) {
    engine::RectTransform* rect = engine::RectTransform::Of(GetGameObject());
    if (rect == nullptr) return;
    // Ease out along the line, lifted by an arc that peaks half-way.
    const float e = 1.0f - (1.0f - t) * (1.0f - t);
    // The term 4t(1 - t) is 0 at both ends and 1 at t = 0.5, so the arc rises 80 units half-way;
    // there e is already 0.75.
    const float lift = 80.0f * 4.0f * t * (1.0f - t);
    rect->SetWorldPosition({_from.x + (_to.x - _from.x) * e, _from.y + (_to.y - _from.y) * e + lift, -1.0f});
    const float scale = 1.0f - 0.35f * t;
    rect->localScale = {scale, scale, 1.0f};
}

void QuizFlight::Update(float deltaTime) {
    if (!_flying) return;
    _elapsed += deltaTime;
    const float t = std::clamp(_elapsed / kSeconds, 0.0f, 1.0f);
    Place(t);
    if (t < 1.0f) return;
    _flying = false;
    // Taken out of the component before Destroy, so the callback runs from a local copy. _flying
    // is already false, so it cannot run twice.
    std::function<void()> landed = std::move(_landed);
    _landed = nullptr;
    GetGameObject().Destroy();
    if (landed) landed();
}

}  // namespace quiz
