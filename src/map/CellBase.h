// CellBase: one tile of a location: a star-priced cell, a gift chest or the
// gateway (its kind comes from its authored Param).
//
// Locked until the map opens it (the view's initial look), then available
// ("open", or "open:highlight" when the player can pay now; a gateway only
// shows "open:highlight" once the cells its OpenCells names are bought),
// then bought ("complete"). A click on an available cell runs the purchase
// flow of its kind: a star cell opens the reward dialog (or the no-stars
// dialog) and takes the stars when the reward is collected; a gift opens
// the chest dialog; the gateway opens the gate dialog and, once paid, the
// next location. Clicks are ignored while a map dialog is on screen.
//
// Sits on each cell object of a location template, with its view (UICell)
// on the same object and its button on the child widget
// "Button:Map:<location>:<cell>". Location sets it up; the tutorial and
// start-up call CellLogic directly. Main thread.
#pragma once

#include <string>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/LocationSettings.h"
#include "ui/TemplateBuilder.h"
#include "ui/UICell.h"

namespace map {

class Location;

class CellBase : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "CellBase";
    static void Register(ui::TemplateBuilder& builder);

    void Init();
    void SetData(Location& location, int index, const persistence::Param& data);
    void Open();
    void OpenAction();
    void Complete();
    void OpenGateWay();
    [[nodiscard]] bool CanIsBuy() const;
    void Check() const;
    void CellLogic();
    void GiftLogic();
    void GateWayLogic();
    // The click of the cell's button.
    void OnClick();

    [[nodiscard]] const persistence::Param* GetCellData() const { return isLoad ? &data : nullptr; }
    [[nodiscard]] bool IsOpen() const { return _isOpen; }
    [[nodiscard]] bool IsBought() const { return isBought; }
    [[nodiscard]] int Index() const { return cellIndex; }
    [[nodiscard]] bool HasData() const { return isLoad; }
    [[nodiscard]] ui::UICell* View() const { return _uiCell.Get(); }
    // The element id of the cell's button ("" before Init).
    [[nodiscard]] const std::string& ButtonId() const { return _buttonId; }

    // The price shown: stars of a cell or of a chest (0 when none), keys of a gateway.
    [[nodiscard]] int Price() const;
    // The chest's price in `kind` (Stars or Coins; 0 when not listed).
    [[nodiscard]] int GiftPrice(persistence::bonuses kind) const;

private:
    void Show(const std::string& state);
    void CompleteStarCell(int price);
    void CompleteGateWay();
    [[nodiscard]] std::string LocationId() const;

    persistence::Param data;
    engine::Ref<ui::UICell> _uiCell;
    bool _isOpen = false;
    engine::Ref<engine::Button> _touchCell;
    engine::Ref<engine::TextLabel> _cellPrice;
    engine::Ref<Location> _location;
    int cellIndex = 0;
    bool isBought = false;
    bool isInit = false;
    bool isLoad = false;
    bool _clickBound = false;
    std::string _buttonId;
};

}  // namespace map
