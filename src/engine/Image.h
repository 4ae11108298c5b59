// Image: a picture (by name) or a plain colour filling the object's
// rectangle, with an optional rounded-corner radius.
//
// Plain state that code and templates set and a renderer (later) reads;
// nothing here loads pictures. Main thread.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Vector.h"

namespace engine {

class Image final : public Component {
public:
    std::string sprite;          // picture name; empty = plain colour
    Color color;                 // tint of the picture, or the colour itself
    float cornerRadius = 0.0f;   // in rectangle units; 0 = square corners
    bool catchesPresses = true;  // false: a look only (clouds); presses go to what lies below
};

}  // namespace engine
