// RewardController: crediting rewards and the coin-payment check.
#include "economy/RewardController.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "economy/TimerController.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "persistence/SaveController.h"
#include "ui/WindowController.h"

namespace economy {

namespace {

using persistence::bonuses;
using persistence::SaveController;

// Turns reward entries into changes of the saved counters and decides whether a coin price can be
// paid. A purchase looks the dialog up through Init, compares the price with the saved coins, and
// then either pays and goes through ApplyReward or ends in OpenNoCoins. Both ApplyReward forms
// share Credit, which handles one entry and throws for a kind it cannot credit; they differ in
// what happens to that error and in how the game is saved.
std::string KindText(bonuses bonus) { return std::to_string(static_cast<std::int32_t>(bonus)); }

// counter + amount without overflow: administrator amounts come from the
// network and may be anything.
int Plus(int counter, int amount) {
    // Widening one operand makes the addition 64-bit, so the range can be checked before
    // narrowing: 2147483647 + 1 gives 2147483648 here and is stored as 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(counter) + amount;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int>(sum);
}

}  // namespace

void RewardController::Init() {
    // The behaviour, not the window, marks the search as done, so it is stored last and a search
    // that failed is repeated by the next check.
    if (_windowNoCoins) return;
    try {
        ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(kNoCoinsWindow);
        window->Create();
        auto* dialog = window->GetGameObject().GetComponent<INoCoinsDialog>();
        if (dialog == nullptr) {
            engine::Log::Error(std::string("RewardController Init: the window ") + kNoCoinsWindow +
                               " has no no-coins dialog behaviour");
            return;
        }
        _windowNoCoinsWindow = window;
        // INoCoinsDialog does not derive from Component, so this casts sideways through the
        // object's runtime type. It gives null unless the behaviour is a Component too.
        _windowNoCoins = dynamic_cast<engine::Component*>(dialog);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("RewardController Init: cannot open ") + kNoCoinsWindow + ": " + e.what());
    }
}

// Casts the stored component back to the interface. An empty reference gives null, which
// OpenNoCoins checks for.
INoCoinsDialog* RewardController::NoCoinsDialog() const {
    return dynamic_cast<INoCoinsDialog*>(_windowNoCoins.Get());
}

void RewardController::CheckPurchase(ui::UIWindow* window, std::string state,
                                     const persistence::RewardParams& reward, int price,
                                     const std::function<void()>& complete) {
    Init();
    // Without this check a negative price would pass the comparison below and add coins: 10 coins
    // at a price of -5 would become 15.
    if (price < 0) {
        engine::Log::Error("RewardController CheckPurchase: refused the negative price " + std::to_string(price) +
                           " for a reward of kind " + KindText(reward.bonus));
        return;
    }
    const int coins = SaveController::GetCoins();
    // Having exactly the price is enough: 50 coins pay a price of 50 and leave 0.
    if (coins < price) {
        OpenNoCoins(window, std::move(state), price);
        return;
    }
    // The price must come off before the reward is credited, since a Coins reward reads the
    // counter again. With 100 coins, a price of 30 and a reward of 50 coins, the counter goes to
    // 70 and then 120; in the other order this line would overwrite the credit.
    SaveController::UpdateCoins(coins - price);
    // Naming the vector type selects the RewardParams form, so a bought reward gets the same HUD
    // refresh and save as a granted one.
    ApplyReward(std::vector<persistence::RewardParams>{reward});
    if (complete) complete();
}

// The balance is not read here, so calling this with enough coins still opens the dialog.
void RewardController::CheckPurchase(ui::UIWindow* window, int price) {
    Init();
    OpenNoCoins(window, "visible", price);
}

void RewardController::CheckPurchase(int price) {
    Init();
    OpenNoCoins(nullptr, "visible", price);
}

void RewardController::OpenNoCoins(ui::UIWindow* window, std::string state, int price) {
    INoCoinsDialog* dialog = NoCoinsDialog();
    ui::UIWindow* noCoins = _windowNoCoinsWindow.Get();
    if (dialog == nullptr || noCoins == nullptr) {
        // Hiding the asking window with no dialog to give it back would
        // strand the player; it stays as it is.
        engine::Log::Error("RewardController CheckPurchase: " + std::to_string(price) +
                           " coins are short and the no-coins dialog is not available");
        return;
    }
    if (window != nullptr) window->Show("hidden");
    // The dialog gets its data before it is shown. The state is the caller's copy, so hiding the
    // window above has not altered it.
    dialog->SetData(window, state, price);
    noCoins->Show("visible");
}

void RewardController::ApplyReward(const std::vector<persistence::RewardParams>& rewards) {
    for (const persistence::RewardParams& reward : rewards)
        Credit(reward.bonus, reward.quantity.Val(), reward.collectionType, false);
    if (_updateHud) _updateHud();
    SaveController::Save();
}

void RewardController::ApplyReward(const std::vector<persistence::AdminRewars>& rewards) {
    try {
        // The empty collection type is never used, because the administrator flag makes Credit
        // reject Frame before reading it.
        for (const persistence::AdminRewars& reward : rewards) Credit(reward.bonus, reward.quantity, {}, true);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("RewardController ApplyReward (administrator rewards): ") + e.what());
        return;
    }
    if (!rewards.empty()) engine::Log::Info("начислена награда");
    SaveController::SaveTheard();
}

void RewardController::Credit(bonuses bonus, int amount, const std::string& collectionType, bool adminForm) {
    switch (bonus) {
        case bonuses::ExtraTry:
            // The amount is passed on as seconds without Plus, since UpdateExtraTry does its own
            // 64-bit sum and limits the result.
            TimerController::Instance()->UpdateExtraTry(amount);
            return;
        case bonuses::FiftyFifty:
            SaveController::UpdateFiftyFifty(Plus(SaveController::GetFiftyFifty(), amount));
            return;
        case bonuses::Immunity:
            SaveController::UpdateImunity(Plus(SaveController::GetImunity(), amount));
            return;
        case bonuses::Coins:
            SaveController::UpdateCoins(Plus(SaveController::GetCoins(), amount));
            return;
        case bonuses::Stars:
            SaveController::UpdateStars(Plus(SaveController::GetStars(), amount));
            return;
        case bonuses::Key:
        case bonuses::King:
        case bonuses::Emoji:
            SaveController::UpdateKeys(Plus(SaveController::GetKey(), amount));
            return;
        case bonuses::Energy:
            // UpdateEnergy takes the new total, not the increase: energy 3 with an amount of 2
            // passes 5.
            TimerController::Instance()->UpdateEnergy(Plus(SaveController::GetEnergy(), amount));
            return;
        case bonuses::Frame:
            if (adminForm) break;
            SaveController::SaveFrame(collectionType);
            return;
        case bonuses::None:
        case bonuses::Trophies:
            break;
    }
    // Credited kinds return from the switch, so only a break or a value with no case gets here.
    throw std::out_of_range("reward kind " + KindText(bonus) + " cannot be credited here");
}

}  // namespace economy
