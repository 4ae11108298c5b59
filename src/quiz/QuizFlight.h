// QuizFlight: moves a flying reward token (a coin into the bank, a star
// into the star counter) from where it was won to its counter on an arc,
// then calls back and destroys the token.
//
// Added by the quiz screen to each token it creates; the flight runs on
// frame time (0.55 s), so a stepped game lands its tokens on schedule.
// Main thread.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Vector.h"

namespace quiz {

class QuizFlight : public engine::Component {
public:
    static constexpr float kSeconds = 0.55f;

    void Begin(engine::Vector3 from, engine::Vector3 to, std::function<void()> landed);

protected:
    void Update(float deltaTime) override;

private:
    void Place(float t);

    engine::Vector3 _from;
    engine::Vector3 _to;
    std::function<void()> _landed;
    float _elapsed = 0.0f;
    bool _flying = false;
};

}  // namespace quiz
