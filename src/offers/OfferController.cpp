// OfferController: when which offer shows.
#include "offers/OfferController.h"

#include <exception>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RoutineWaits.h"
#include "offers/KingBlackFriday.h"
#include "offers/KingHelloween.h"
#include "offers/KingHelloweenSale.h"
#include "offers/KingOfferSale.h"
#include "offers/WindowOfferExplorer.h"
#include "offers/WindowOfferKing.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"
#include "ui/WindowController.h"

namespace offers {
namespace {

using persistence::SaveController;

// Chooses between the king pack, its variants and the explorer pack and opens the matching dialog.
// Init builds the variants, wires their countdowns to SaleEnded and creates both windows hidden;
// before it the variant table holds nulls and the dialogs are absent, so ShowKingOffer and
// ShowExplorerOffer only log an error. Visibility comes from the variants' saved ends:
// FirstVisible walks them in precedence order, and the item lookup and the start-up choice build
// on it. When a countdown runs out, SaleEnded clears its end and lets the dialog move on.
constexpr const char* kCrownPacks[] = {"OfferKing", "OfferKingSale", "OfferKingBlackFriday"};
constexpr const char* kHelloweenPacks[] = {"OfferHelloween", "OfferHelloweenSale"};

// The registry window `id`, created hidden; null (logged) when it cannot be made.
ui::UIWindow* OfferWindow(const char* id) {
    // A window that cannot be made costs only its own offer: Init goes on with null, and the show
    // methods check for it.
    try {
        ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(id);
        window->Create();
        return window;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("OfferController: ") + id + ": " + e.what());
        return nullptr;
    }
}

// The collection type of an item's second reward (its frame), or empty.
std::string FrameOf(const persistence::ItemShop& item) {
    // The frame sits at index 1, so an item with fewer than two rewards gives an empty frame.
    return item.rewards.size() >= 2 ? item.rewards[1].collectionType : std::string();
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the
// variants, and unique_ptr needs their complete types to delete them.
OfferController::OfferController() = default;
OfferController::~OfferController() = default;

bool OfferController::IsCrownPackOwned() {
    for (const char* name : kCrownPacks)
        if (SaveController::IsOfferOwned(name)) return true;
    return false;
}

bool OfferController::IsHelloweenPackOwned() {
    for (const char* name : kHelloweenPacks)
        if (SaveController::IsOfferOwned(name)) return true;
    return false;
}

void OfferController::UpdateHud() const {
    if (_hooks.updateHud) _hooks.updateHud();
}

void OfferController::EnableFade(bool on) const {
    if (_hooks.enableFade) _hooks.enableFade(on);
}

void OfferController::Init() {
    if (_isInit) return;
    _isInit = true;
    using persistence::Misc;
    // The variants first: the king dialog listens to their countdowns.
    _helloween = std::make_unique<KingHelloween>(Misc::GetShopItemByID("OfferHelloween"));
    _helloweenSale = std::make_unique<KingHelloweenSale>(Misc::GetShopItemByID("OfferHelloweenSale"));
    _kingOfferSale = std::make_unique<KingOfferSale>(Misc::GetShopItemByID("OfferKingSale"));
    _blackFriday = std::make_unique<KingBlackFriday>(Misc::GetShopItemByID("OfferKingBlackFriday"));
    // This order is the precedence FirstVisible follows: with Black Friday and the king sale both
    // running, Black Friday shows.
    _allKingOffers = {_blackFriday.get(), _kingOfferSale.get(), _helloweenSale.get(), _helloween.get()};
    // The lambda holds a raw pointer, valid because the controller owns the variants.
    // KingHelloween has no counter and is skipped.
    for (KingOfferBase* variant : _allKingOffers)
        if (KingOffer* counter = variant->Counter()) counter->ended = [this, variant] { SaleEnded(*variant); };

    uiWindowKing = OfferWindow(kKingWindowId);
    if (uiWindowKing.Get() != nullptr) {
        _kingOfferWindow = uiWindowKing->GetGameObject().GetComponent<WindowOfferKing>();
        if (_kingOfferWindow.Get() == nullptr)
            engine::Log::Error("OfferController: \"Window:OfferKing\" has no WindowOfferKing");
        else
            _kingOfferWindow->Init();
    }
    uiWindowExplorer = OfferWindow(kExplorerWindowId);
    if (uiWindowExplorer.Get() != nullptr) {
        offer = uiWindowExplorer->GetGameObject().GetComponent<WindowOfferExplorer>();
        if (offer.Get() == nullptr) engine::Log::Error("OfferController: \"Window:OfferExplorer\" has no WindowOfferExplorer");
    }

    CheckCustomOfferData();
    // Fills in a frame only where none is saved, so an existing one survives; owning both kinds of
    // pack gives the Halloween frame.
    if (SaveController::GetCurrentFrame().empty()) {
        if (IsHelloweenPackOwned()) {
            engine::Log::Error("Set helloween king");
            SaveController::SaveFrame(FrameOf(Misc::GetShopItemByID("OfferHelloween")));
        } else if (IsCrownPackOwned()) {
            engine::Log::Error("Set king");
            SaveController::SaveFrame(FrameOf(Misc::GetShopItemByID("OfferKing")));
        }
    }
}

bool OfferController::IsShowKingOffer() const {
    return SaveController::GetQuizCounter() >= kKingMatches && SaveController::IsTutorialComplete() &&
           !IsKingPackOwned();
}

bool OfferController::IsShowExplorerOffer() const {
    return SaveController::GetQuizCounter() >= kExplorerMatches && SaveController::ImunityOpen() &&
           SaveController::FiftyFiftyOpen() && SaveController::ExtraTryOpen() &&
           SaveController::OfferLocation() != SaveController::GetSaveCellLastLocation() &&
           SaveController::IsTutorialComplete();
}

KingOfferBase* OfferController::FirstVisible() const {
    for (KingOfferBase* variant : _allKingOffers)
        if (variant != nullptr && variant->Visible()) return variant;
    return nullptr;
}

void OfferController::ShowOffers() {
    const std::optional<std::string> pending = SaveController::GetLastOpenCell();
    // A non-empty saved cell holds back both offers at start-up.
    if (pending && !pending->empty()) return;
    const bool king = IsShowKingOffer();
    // A running variant comes first, then the explorer pack, then the plain king pack. After 20
    // matches with no variant running, an eligible explorer offer therefore beats the plain pack.
    if (king && FirstVisible() != nullptr) ShowKingOffer();
    else if (IsShowExplorerOffer()) ShowExplorerOffer();
    else if (king) ShowKingOffer();
}

void OfferController::ShowKingOffer() {
    if (_kingOfferWindow.Get() == nullptr) {
        engine::Log::Error("OfferController: the king offer cannot be shown: no dialog");
        return;
    }
    _kingOfferWindow->Load(true);
    EnableFade(true);
}

void OfferController::ShowExplorerOffer() {
    if (uiWindowExplorer.Get() == nullptr || offer.Get() == nullptr) {
        engine::Log::Error("OfferController: the explorer offer cannot be shown: no dialog");
        return;
    }
    uiWindowExplorer->Show("visible");
    EnableFade(true);
    offer->Init();
    offer->LoadData();
    offer->Refresh();
}

void OfferController::ShowKingOfferSale() {
    if (!IsShowKingOffer() || _kingOfferSale == nullptr) return;
    // The countdown starts here, before the routine waits, so time spent off the map already
    // counts against the sale.
    _kingOfferSale->Init();
    StartRoutine(KingSaleRoutine());
}

engine::Routine OfferController::KingSaleRoutine() {
    // An open rating prompt delays the offer once by 0.2 s; its closing is not awaited.
    if (_hooks.isRateShowing && _hooks.isRateShowing()) co_await engine::WaitForSeconds(0.2);
    while (_hooks.isMapOnScreen && !_hooks.isMapOnScreen()) co_await engine::WaitForFrame();
    UpdateHud();
    platform::AnalyticEvents::KingOfferDiscountShown();
    ShowKingOffer();
}

void OfferController::CheckCustomOfferData() {
    if (!IsShowKingOffer()) return;
    // The king sale is left out: its Init starts a countdown whenever none is saved, so a call
    // after each match would restart an expired sale.
    for (KingOfferBase* variant : {static_cast<KingOfferBase*>(_blackFriday.get()),
                                   static_cast<KingOfferBase*>(_helloweenSale.get()),
                                   static_cast<KingOfferBase*>(_helloween.get())})
        if (variant != nullptr) variant->Init();
}

persistence::ItemShop OfferController::GetActualtKingItem(OfferType& type) const {
    if (IsShowKingOffer())
        if (const KingOfferBase* variant = FirstVisible()) {
            type = variant->GetOfferType();
            return variant->GetItem();
        }
    // `type` is written on both paths, so the caller need not preset it.
    type = OfferType::King;
    return persistence::Misc::GetShopItemByID("OfferKing");
}

std::string OfferController::GetActualFrame() const {
    return _kingOfferWindow.Get() != nullptr ? _kingOfferWindow->GetActualFrame() : std::string();
}

void OfferController::SaleEnded(KingOfferBase& variant) {
    auto* timed = dynamic_cast<TimedKingOffer*>(&variant);
    if (timed == nullptr) return;
    timed->UnSubscribe();
    // Must come before the refreshes below: the king sale counts as visible while its end is above
    // 0, so FirstVisible would return the expired sale again.
    timed->SetEnd(-1);
    UpdateHud();
    if (_kingOfferWindow.Get() == nullptr) return;
    // The dialog moves on to the next variant. It opens by itself only over
    // the bare map and while a king pack may be offered: never over a
    // running match, and never for a pack already bought.
    const bool open = uiWindowKing.Get() != nullptr && uiWindowKing->IsActivateWindow();
    // With no map hook set, the map counts as on screen.
    const bool onMap = !_hooks.isMapOnScreen || _hooks.isMapOnScreen();
    const bool show = open || (onMap && IsShowKingOffer());
    _kingOfferWindow->Load(show);
    // A dialog that was already open gets no second fade.
    if (show && !open) EnableFade(true);
}

}  // namespace offers
