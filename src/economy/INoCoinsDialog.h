// INoCoinsDialog: what the coin-payment check asks of the no-coins dialog.
//
// The behaviour on the window "Window:NoCoins" implements it (alongside being
// a component of that window's object); RewardController finds it there on
// its first coin check. SetData prepares the dialog for a shortfall: the
// window that asked (none when the caller has no window), the state to give
// that window back on closing, and the coin price that could not be paid.
// The caller then shows the dialog's window "visible". Main thread.
#pragma once

#include <string>

namespace ui {
class UIWindow;
}

namespace economy {

class INoCoinsDialog {
public:
    virtual ~INoCoinsDialog() = default;
    virtual void SetData(ui::UIWindow* winOld, const std::string& currentState, int lackOfMoney) = 0;
};

}  // namespace economy
