// CellBase: a cell's looks and purchase flows.
#include "map/CellBase.h"

#include <stdexcept>

#include "economy/RewardController.h"
#include "economy/WindowNoStars.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "map/Location.h"
#include "map/MapController.h"
#include "map/MapViews.h"
#include "map/WindowMapCellReward.h"
#include "map/WindowMapChest.h"
#include "map/WindowMapGate.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"

namespace map {
namespace {
using persistence::bonuses;
using persistence::CellType;
using persistence::SaveController;

void SetHasStars() {
    if (MapController* controller = MapController::Instance()) controller->SetHasStars();
}
}  // namespace

// Lets templates attach this behaviour by its registered name.
void CellBase::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<CellBase>(); });
}

// Finds the view, the price label and the button once; repeated calls do nothing. The button is
// looked up on the object of the first widget found in the children, inactive ones included.
// Missing parts do not stop the set-up, so later code tests each reference before using it.
void CellBase::Init() {
    if (isInit) return;
    isInit = true;
    _uiCell = GetGameObject().GetComponent<ui::UICell>();
    if (_uiCell) {
        _uiCell->Init();
        _cellPrice = _uiCell->GetTextByName("Text:Map:CellPrice");
    }
    if (auto* widget = GetGameObject().GetComponentInChildren<ui::UIWidget>(true)) {
        _buttonId = widget->GetID();
        _touchCell = widget->GetGameObject().GetComponent<engine::Button>();
    }
    if (!_touchCell) engine::Log::Error(GetGameObject().Name() + ": the cell has no button");
}

// Must run before OpenAction, which does nothing until isLoad is set, and after Init, because the
// click sound is attached only to a button that Init has found. Gates and gifts also register
// themselves with their location here.
void CellBase::SetData(Location& location, int index, const persistence::Param& param) {
    data = param;
    _location = &location;
    cellIndex = index;
    isLoad = true;
    _isOpen = false;
    if (data._CellType == CellType::GateWay) location.SetGateWay(*this);
    if (data._CellType == CellType::Gift) location.AddGift(*this);
    if (engine::Button* button = _touchCell.Get())
        button->AddListener([] { engine::SoundManager::PlayEffect("ClickMapCell_1"); });
}

std::string CellBase::LocationId() const { return _location ? _location->GetID() : std::string(); }

void CellBase::Show(const std::string& state) {
    if (ui::UICell* view = _uiCell.Get()) view->Show(state);
}

// A bought cell is left as it is, so it does not fall back from its complete look to an open one.
void CellBase::Open() {
    if (!isBought) OpenAction();
}

// Picks the quantity of one currency from the sale list: with 5 stars and 200 coins listed, Stars
// gives 5. A currency that is not listed costs 0, and of repeated entries the last counts. An
// entry of any other kind throws, whichever currency was asked for.
int CellBase::GiftPrice(bonuses kind) const {
    int price = 0;
    for (const persistence::RewardParams& entry : data.sale) {
        if (entry.bonus != bonuses::Stars && entry.bonus != bonuses::Coins)
            throw std::out_of_range(GetGameObject().Name() + ": a chest price of kind " +
                                    std::to_string(static_cast<int>(entry.bonus)));
        if (entry.bonus == kind) price = entry.quantity.Val();
    }
    return price;
}

// The unit depends on the kind: the first sale entry's quantity for a cell, stars for a gift, and
// for a gate the number of cells it lists, which is paid in keys.
int CellBase::Price() const {
    switch (data._CellType) {
    case CellType::Cell: return data.sale.empty() ? 0 : data.sale.front().quantity.Val();
    case CellType::Gift: return GiftPrice(bonuses::Stars);
    case CellType::GateWay: return static_cast<int>(data.OpenCells.size());
    }
    return 0;
}

// Shows the cell as available and then binds the click that starts the purchase. A cell without a
// sale entry returns early, before the click is bound.
void CellBase::OpenAction() {
    if (!isLoad) return;
    switch (data._CellType) {
    case CellType::Cell: {
        Check();
        if (data.sale.empty()) return;
        const int price = data.sale.front().quantity.Val();
        _isOpen = true;
        // With a price of 3, a player with 2 stars sees "open" and one with 3 sees
        // "open:highlight".
        if (SaveController::GetStars() < price) {
            Show("open");
        } else {
            Show("open:highlight");
            SetHasStars();
        }
        if (_cellPrice) _cellPrice->text = "* " + std::to_string(price);
        break;
    }
    case CellType::GateWay:
        Check();
        if (_location) _location->CheckGateWay(GetGameObject().Name(), data.OpenCells);
        // Keys held over keys needed: 2 keys for a gate listing 5 cells reads "# 2/5".
        if (_cellPrice)
            _cellPrice->text =
                "# " + std::to_string(SaveController::GetKey()) + "/" + std::to_string(data.OpenCells.size());
        break;
    case CellType::Gift: {
        Show("open");
        const int stars = GiftPrice(bonuses::Stars);
        const int coins = GiftPrice(bonuses::Coins);
        if (SaveController::GetCoins() >= coins || SaveController::GetStars() >= stars) {
            SetHasStars();
            Show("open:highlight");
        }
        break;
    }
    default: throw std::out_of_range(GetGameObject().Name() + ": a cell kind outside the three");
    }
    // OpenAction can run more than once for the same cell; the flag keeps a second listener from
    // running OnClick twice per tap.
    if (!_clickBound && _touchCell) {
        _clickBound = true;
        // The listener holds a Ref and tests it before use, instead of relying on a bare pointer
        // to the cell.
        const engine::Ref<CellBase> self(this);
        _touchCell->AddListener([self] {
            if (self) self->OnClick();
        });
    }
}

// The window controller is asked first and may take the click over by answering true. If that
// check throws, the error is logged and the purchase flow still runs. Errors in the flow are
// logged too, so UpdateHud runs either way.
void CellBase::OnClick() {
    if (isBought) return;
    if (ui::WindowController* windows = ui::WindowController::Instance()) {
        try {
            if (windows->CheckSelectCellOpenWindow()) return;
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("CellBase: ") + e.what());
        }
    }
    try {
        switch (data._CellType) {
        case CellType::GateWay: GateWayLogic(); break;
        case CellType::Gift: GiftLogic(); break;
        case CellType::Cell: CellLogic(); break;
        default: throw std::out_of_range(GetGameObject().Name() + ": a cell kind outside the three");
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("CellBase: ") + e.what());
    }
    UpdateHud();
}

// Marks the cell as bought. A gate whose view is not yet "complete" also has the controller update
// its location; the state is changed before that call, and a gate already complete skips it.
void CellBase::Complete() {
    isBought = true;
    _isOpen = false;
    if (data._CellType == CellType::GateWay && _uiCell && _uiCell->GetCurrentState() != "complete") {
        Show("complete");
        if (MapController* controller = MapController::Instance()) controller->UpdateLocation(LocationId(), true);
        return;
    }
    Show("complete");
}

void CellBase::OpenGateWay() { Show("open:highlight"); }

// A gate needs one key per listed cell: three cells need at least 3 keys.
bool CellBase::CanIsBuy() const { return SaveController::GetKey() >= static_cast<int>(data.OpenCells.size()); }

// Only logs missing set-up and does not stop the caller, which must test for itself. Gates may
// have an empty sale list because their price comes from OpenCells.
void CellBase::Check() const {
    if (!_cellPrice) engine::Log::Error(GetGameObject().Name() + " _не заполено поле для отображения текста");
    if (data.sale.empty() && data._CellType != CellType::GateWay)
        engine::Log::Error(GetGameObject().Name() + " _не заполено поле для продажи");
}

// Starts a star purchase without taking stars: it shows either the shortage window or the reward
// window, and the callback given to the latter finishes the purchase in CompleteStarCell.
void CellBase::CellLogic() {
    if (!isLoad) return;
    if (isBought) {
        // A recorded cell that was already saved as bought (the app stopped
        // after the purchase was saved, before the record was cleared): its
        // stars are not taken a second time.
        if (SaveController::GetLastOpenCell().value_or("") == LocationId() + ":" + std::to_string(cellIndex))
            SaveController::SetSelectCell("");
        return;
    }
    if (data.sale.empty()) {
        Check();
        return;
    }
    const int price = data.sale.front().quantity.Val();
    const int stars = SaveController::GetStars();
    if (stars < price) {
        if (ui::UIWindow* window = MapWindow(economy::WindowNoStars::kWindowId)) {
            // The dialog is given the shortage, not the price: price 5 with 3 stars passes 2.
            if (auto* dialog = window->GetGameObject().GetComponent<economy::WindowNoStars>())
                dialog->SetData(price - stars);
            window->Show("visible");
        }
        return;
    }
    // Records the pending purchase as location, colon, index, for example index 4 as
    // "<location>:4". CompleteStarCell clears it at the end, and the check above compares against
    // the same format, so both must change together.
    SaveController::SetSelectCell(LocationId() + ":" + std::to_string(cellIndex));
    ui::UIWindow* window = MapWindow(WindowMapCellReward::kWindowId);
    if (window == nullptr) return;
    window->Show("visible");
    if (auto* dialog = window->GetGameObject().GetComponent<WindowMapCellReward>()) {
        // The price is captured by value, so the callback takes the amount that was checked
        // against the player's stars here.
        const engine::Ref<CellBase> self(this);
        dialog->SetData(data.reward, [self, price] {
            if (self) self->CompleteStarCell(price);
        });
    }
}

// Finishes the purchase in a fixed order: save the cell, take the stars, give the reward, refresh
// the map, and clear the pending record last. The index is saved as one byte, so it must stay
// within 0..255.
void CellBase::CompleteStarCell(int price) {
    const std::string location = LocationId();
    // Saved as bought first: a stop after this line cannot take the stars twice.
    SaveController::OpenLocation(location, static_cast<std::uint8_t>(cellIndex));
    SaveController::UpdateStars(SaveController::GetStars() - price);
    // A failing reward is only logged, so the map update and the clearing of the record below
    // still happen.
    try {
        if (economy::RewardController* rewards = economy::RewardController::Instance())
            rewards->ApplyReward(data.reward);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("CellBase: ") + e.what());
    }
    if (MapController* controller = MapController::Instance()) controller->UpdateLocation(location, false);
    if (_location) _location->CreateEvent();
    SaveController::SetSelectCell("");
}

// Does nothing unless the save says the gift's location is open. The chest window receives prices,
// reward, location and index, and no completion callback from this cell.
void CellBase::GiftLogic() {
    if (!isLoad || !SaveController::IsOpenLocation(LocationId())) return;
    ui::UIWindow* window = MapWindow(WindowMapChest::kWindowId);
    if (window == nullptr) return;
    window->Show("visible");
    if (auto* dialog = window->GetGameObject().GetComponent<WindowMapChest>()) {
        dialog->Init();
        dialog->SetData(data.sale, data.reward, LocationId(), static_cast<std::uint8_t>(cellIndex));
    }
}

// Passes the key price and the reward to the gate window; keys are taken only when its callback
// reaches CompleteGateWay.
void CellBase::GateWayLogic() {
    if (!isLoad) return;
    ui::UIWindow* window = MapWindow(WindowMapGate::kWindowId);
    if (window == nullptr) return;
    if (auto* dialog = window->GetGameObject().GetComponent<WindowMapGate>()) {
        const engine::Ref<CellBase> self(this);
        dialog->SetData(static_cast<int>(data.OpenCells.size()), data.reward, [self] {
            if (self) self->CompleteGateWay();
        });
    }
}

// Saves the gate as open before taking the keys, so a stop between the two cannot cost keys
// without opening it. With 5 keys and 3 listed cells, 2 keys remain.
void CellBase::CompleteGateWay() {
    const std::string location = LocationId();
    SaveController::OpenLocation(location, static_cast<std::uint8_t>(cellIndex));
    SaveController::UpdateKeys(SaveController::GetKey() - static_cast<int>(data.OpenCells.size()));
    // Shown before UpdateLocation below, so that a call to Complete on this gate finds it complete
    // and does not ask for another location update.
    Show("complete");
    // An error while giving the reward is logged and does not keep the location from being updated
    // or the event from being sent.
    try {
        if (economy::RewardController* rewards = economy::RewardController::Instance())
            rewards->ApplyReward(data.reward);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("CellBase: ") + e.what());
    }
    if (MapController* controller = MapController::Instance()) controller->UpdateLocation(location, true);
    platform::AnalyticEvents::MapGateOpened(location);
    isBought = true;
}

}  // namespace map
