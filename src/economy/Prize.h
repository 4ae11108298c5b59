// Prize: a flying reward token (a coin or star that flies from where it was
// won to its counter on the quiz screen).
//
// Holds only the two ends of the flight; the flight itself (path, timing,
// fading) belongs to the effect that moves the token. Created by the quiz
// screen's reward flights. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Vector.h"

namespace economy {

class Prize : public engine::Component {
public:
    engine::Vector2 starPos;
    engine::Vector2 endPos;

    void SetPosition(engine::Vector2 start, engine::Vector2 end) {
        starPos = start;
        endPos = end;
    }
    [[nodiscard]] engine::Vector3 GetStartPosition() const { return {starPos.x, starPos.y, 0.0f}; }
    [[nodiscard]] engine::Vector3 GetTargetPosition() const { return {endPos.x, endPos.y, 0.0f}; }
};

}  // namespace economy
