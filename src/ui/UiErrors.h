// The failures of the user-interface framework that abandon the caller's
// operation: an invalid operation (a holder without the state it needs, a
// window id that was never registered) and a missing item.
//
// Thrown by UIWindow/UICell/UIWidget::Show and WindowController::GetWindow;
// the engine's hooks, routines and button clicks catch and log them, so a
// failure ends one operation and never the game.
#pragma once

#include <stdexcept>

namespace ui {

class InvalidOperation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class NotFound : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace ui
