// DestroyEffect: returns a pooled effect copy to its pool a fixed time after
// it became active.
//
// Sits on every effect template's root (EffectController places the
// copies). Each time its object becomes active it waits _onDestroy seconds
// of game time, then hands the object back to the pool manager
// (RemoveInstance without a parent), which deactivates it; without a pool
// manager it does nothing. The wait is a routine of this component, so it
// stops when the object is switched off early. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

namespace ui {

class DestroyEffect : public engine::Component {
public:
    float _onDestroy = 0.5f;   // seconds the effect stays

protected:
    void OnEnable() override;

private:
    engine::Routine ReturnLater();
};

}  // namespace ui
