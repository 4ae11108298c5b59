// WindowQuizReward: coins, stars and the way on after a match.
#include "quiz/WindowQuizReward.h"

#include "core/CustomInputManager.h"
#include "economy/TimerController.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/SaveController.h"

namespace quiz {
namespace {

using persistence::SaveController;

// States of the next-step widgets. ChooseNextStep sets them and BindBackKey compares WNewGame's
// current state with kMissions and kMap, so both must use these same constants.
constexpr const char* kMap = "visible:map";
constexpr const char* kMissions = "visible:missions";
constexpr const char* kContinue = "visible:continue";
constexpr const char* kStars = "visible:stars";

}  // namespace

void WindowQuizReward::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowQuizReward>(); });
}

void WindowQuizReward::Init() {
    // SetValue calls this on each opening; the flag keeps the listeners from being added twice.
    if (_Init) return;
    _Init = true;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowQuizReward: no UIWindow on '" + GetGameObject().Name() + "'");
        return;
    }
    _uiWindow->Init();
    // A missing element is logged and gives null, and set-up goes on. One absent widget thus costs
    // only its own part of the dialog.
    const auto widget = [this](const char* id) -> ui::UIWidget* {
        ui::UIWidget* w = _uiWindow->GetWidgetById(id);
        if (w == nullptr) engine::Log::Error(std::string("WindowQuizReward: no element '") + id + "'");
        return w;
    };
    const auto button = [](ui::UIWidget* w) { return w != nullptr ? w->GetGameObject().GetComponent<engine::Button>() : nullptr; };
    WNewGame = widget("Button:QuizReward:NewGame");
    StarsNotification = widget("Widget:QuizReward:StarsNotification");
    EnergyReward = widget("Widget:QuizReward:EnergyReward");
    NewGameButton = button(WNewGame.Get());
    QuitButton = button(widget("Button:QuizReward:Quit"));
    MissionButton = button(widget("Button:QuizReward:Missions"));
    _starText = _uiWindow->GetTextByName("Text:QuizReward:SecondRewardAmount");
    _coinsText = _uiWindow->GetTextByName("Text:QuizReward:FirstRewardAmount");
    const engine::Ref<WindowQuizReward> self(this);
    // Taking a pointer to member lets the three buttons share one guarded listener; a null button
    // is skipped.
    const auto bind = [self](engine::Button* b, void (WindowQuizReward::*action)()) {
        if (b != nullptr) b->AddListener([self, action] {
            if (WindowQuizReward* dialog = self.Get()) (dialog->*action)();
        });
    };
    bind(NewGameButton.Get(), &WindowQuizReward::NewGame);
    bind(QuitButton.Get(), &WindowQuizReward::Quit);
    bind(MissionButton.Get(), &WindowQuizReward::Missions);
    // The back key is bound when an animation ends, not when the window is shown, so it does not
    // skip the reward while that is still appearing.
    _uiWindow->animationEnded += [self] {
        if (WindowQuizReward* dialog = self.Get()) dialog->BindBackKey();
    };
}

void WindowQuizReward::BindBackKey() {
    const std::string& state = _uiWindow->GetCurrentState();
    // Only the two reward states bind the key; in another state, such as "hidden", the handler
    // leaves it alone.
    if (state != "visible:reward:2" && state != "visible:reward:1") return;
    core::CustomInputManager* input = core::CustomInputManager::Instance();
    if (input == nullptr || !WNewGame) return;
    const engine::Ref<WindowQuizReward> self(this);
    const std::string& next = WNewGame->GetCurrentState();
    // The back key follows the hint on WNewGame: kMissions runs Missions, kMap runs Quit, and
    // anything else, kContinue included, runs NewGame. The choice is fixed at this moment, so
    // ChooseNextStep must have set the state before.
    void (WindowQuizReward::*action)() = next == kMissions ? &WindowQuizReward::Missions
                                         : next == kMap    ? &WindowQuizReward::Quit
                                                           : &WindowQuizReward::NewGame;
    input->SetBackButtonAction([self, action] {
        if (WindowQuizReward* dialog = self.Get()) (dialog->*action)();
    });
}

bool WindowQuizReward::MissionsTutorialDue() const {
    // The cheap save checks come first, so missionsExist is asked only from the third match on and
    // while the missions are not complete.
    return SaveController::GetQuizCounter() >= 3 && !SaveController::IsCompleteMissions() && Ask(_services.missionsExist);
}

void WindowQuizReward::KingOfferStep() {
    if (WNewGame) WNewGame->Show(kMap);
    if (StarsNotification) StarsNotification->Show(kStars);
    if (_services.showKingSaleOffer) _services.showKingSaleOffer();
}

// The first matching case wins, so the order sets the priority. At counter 4 a due missions
// tutorial hides the king offer; otherwise the offer needs neither a win nor a king. At 5 no offer
// is made, and from 6 on it takes a win with HasKing and comes after completed missions.
void WindowQuizReward::ChooseNextStep(const persistence::QuizCompleteData& data) {
    const int c = SaveController::GetQuizCounter();
    if (MissionsTutorialDue()) {
        if (WNewGame) WNewGame->Show(kMap);
        if (_services.startMissionsTutorial) _services.startMissionsTutorial();
    } else if (c == 4 && Ask(_services.isShowKingOffer)) {
        KingOfferStep();
    } else if (Ask(_services.isMissionComplete) && Ask(_services.missionsExist)) {
        // Both widgets point to the missions, which also makes the back key open them.
        if (StarsNotification) StarsNotification->Show(kMissions);
        if (WNewGame) WNewGame->Show(kMissions);
    } else if (c > 5 && data.isWin && data.HasKing && Ask(_services.isShowKingOffer)) {
        KingOfferStep();
    } else {
        // Step 1 of the tutorial counts as having stars, whatever the map answers.
        const bool stars = (_services.tutorialStep && _services.tutorialStep() == 1) || Ask(_services.mapHasStars);
        if (StarsNotification) StarsNotification->Show(stars ? kStars : "hidden");
        // Evaluated on its own line so that rateCheck runs even when stars is already true; inside
        // the || below it would be skipped. With no stars but rate true, the notification is
        // hidden and the button still leads to the map.
        const bool rate = _services.rateCheck && _services.rateCheck(IsWin);
        if (WNewGame) WNewGame->Show(stars || rate ? kMap : kContinue);
    }
}

void WindowQuizReward::SetValue(int currentStar, int currentBank, bool isHasEnergyBonus, bool isWin,
                                const persistence::QuizCompleteData& quizCompleteData) {
    // 1
    Init();
    // Without a window nothing is activated and no service is called.
    if (!_uiWindow) return;
    isActivate = true;
    // Stored before ChooseNextStep, which passes it to rateCheck; Quit hands it to switchToMap
    // later.
    IsWin = isWin;
    if (_services.updateAllLocations) _services.updateAllLocations();
    // 2
    ChooseNextStep(quizCompleteData);
    // 3
    if (isWin) {
        // Shown only after ChooseNextStep, because the end of this animation makes BindBackKey
        // read the chosen hint.
        _uiWindow->Show("visible:reward:2");
        if (EnergyReward) EnergyReward->Show(isHasEnergyBonus ? "win:withTicket" : "win:withoutTicket");
    } else {
        if (EnergyReward) EnergyReward->Show("lost");
        _uiWindow->Show("visible:reward:1");
    }
    // 4
    if (_services.completeMatchStep) _services.completeMatchStep();
    if (_starText) _starText->text = std::to_string(currentStar);
    if (_coinsText) _coinsText->text = std::to_string(currentBank);
    // 5
    if (isWin && isHasEnergyBonus && SaveController::IsTutorialComplete())
        if (economy::TimerController* timers = economy::TimerController::Instance())
            timers->UpdateEnergy(SaveController::GetEnergy() + 1);
    // 6
    if (_services.checkCustomOffer) _services.checkCustomOffer();
    // Comes last, when the hint, the amounts and the energy are already set.
    if (_services.showTransitionReverse) _services.showTransitionReverse({});
}

// Common start of the three ways on. The first call clears isActivate, hides the window and
// releases the back key; a further press gets false, and its action stops there.
bool WindowQuizReward::BeginAction() {
    if (!isActivate) return false;
    isActivate = false;
    engine::SoundManager::PlayEffect("ClickDefault_1");
    if (_uiWindow) _uiWindow->Show("hidden");
    if (core::CustomInputManager* input = core::CustomInputManager::Instance()) input->Clear();
    return true;
}

void WindowQuizReward::NewGame() {
    if (!BeginAction()) return;
    if (_services.reloadMap) _services.reloadMap();
}

void WindowQuizReward::Quit() {
    if (!BeginAction()) return;
    if (_services.switchToMap) _services.switchToMap(IsWin);
    // The tutorial condition is asked again here, after the switch to the map. While the tutorial
    // is due, the fade is not switched off.
    if (!MissionsTutorialDue() && _services.enableFade) _services.enableFade(false);
    if (_services.tutorialUpdateState) _services.tutorialUpdateState();
}

void WindowQuizReward::Missions() {
    if (!BeginAction()) return;
    if (_services.openMission) _services.openMission();
}

}  // namespace quiz
