// QuizPlayingField: the quiz screen ("Game:Quiz"): the question card with
// its picture, the previous question, four answer buttons, the time bar,
// five seats (seat 0 the local player, 1 to 4 the opponents) with their
// error marks, animations, badges and emoji, the coin bank and the star
// counter, the start and increased-reward cards, the fifty-fifty and the
// three emoji buttons.
//
// A behaviour on the quiz window, found by the game controller, which calls
// Init, Clear and CreateQuestion (the first question) around a match. It
// implements IQuizField, through which the match model (QuizController),
// the offline mode and the bots tell it what happened, and drives the model
// back: the local answers, the time-outs, the non-answer rule. It owns the
// registries of emoji packs (EmojiController) and bonus badges
// (QuizeBonusController) through the same interface.
//
// Every frame, once initialised (Update): the end check (CheckKick); then,
// while the question clock runs, the bots, the time bar, the start flights,
// the cards, the answer window closing 1.5 s before the end and the
// time-out at 15 s on the server clock (FireBaseController through
// QuizController::GetSetverTimer). While the finish dialog is open the
// screen does not advance.
//
// Parts of the game above the quiz (missions, dueling club, avatars, the
// game controller) are reached through QuizScreenServices. Main thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/RoutineScheduler.h"
#include "engine/TextLabel.h"
#include "persistence/QuizCompleteData.h"
#include "persistence/SafeInt.h"
#include "quiz/EmojiSettings.h"
#include "quiz/IQuizField.h"
#include "quiz/QuestionParse.h"
#include "quiz/QuestionReportFlag.h"
#include "quiz/QuizScreenServices.h"
#include "ui/ObjectTemplate.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace quiz {

class WindowQuizFinish;
class WindowQuizImmunity;

class QuizPlayingField : public engine::Component, public IQuizField {
public:
    static constexpr const char* kBehaviourName = "QuizPlayingField";
    static constexpr const char* kWindowId = "Game:Quiz";
    static constexpr int kSeats = 5;
    static constexpr int kAnswers = 4;
    // The answer window closes this long before the answer time ends.
    static constexpr double kCloseBeforeEnd = 1.5;

    struct AnswerButtons {
        engine::Ref<engine::TextLabel> answerText;
        engine::Ref<ui::UIWidget> Widget;
        engine::Ref<engine::Button> Button;
        bool isTrue = false;
    };

    struct PlayerSettings {
        std::string ID;
        engine::Ref<ui::UIWidget> bonusActive;       // "extraTry:active" / "extraTry:inactive"
        engine::Ref<ui::UIWidget> errors;            // "error:{n}"
        engine::Ref<ui::UIWidget> playerAnimation;   // default, correct, wrong, wait, kick, useImmunity
        engine::RoutineHandle waiteTimer;            // the running wait routine, or none
        bool hasWaiteTimer = false;
        engine::Ref<engine::Image> _avatars;
        engine::Ref<engine::GameObject> EmojiRoot;
        engine::Ref<engine::GameObject> FrameRoot;
        std::vector<engine::Ref<EmojiSettings>> _EmojiSettings;
        int currentErrors = 0;
        bool ViewImmunity = false;
        bool IsActivate = false;                     // extra try: the limit is 4 errors
        bool isKick = false;
        bool isAnswer = false;
        bool useImunity = false;
        bool NotAnswer = false;
        engine::Ref<ui::UIWidget> extra;             // hidden, useTicket, useFiftyFifty, network:*
        engine::Ref<engine::GameObject> FrameGo;
    };

    // ---- Fields of the question flow ---------------------------------------------
    std::vector<AnswerButtons> answerButton;
    std::vector<PlayerSettings> playerSettings;
    std::map<int, QuestionParse::QuestionData> _checkQuestion;
    int CurrentQuestion = -1;
    QuestionParse::QuestionData saveQuestionData;
    int currentDifficulty = 0;
    int CorrectAnswer = 0;
    float startRoundTimer = 0.0f;
    float startRewardTimer = 0.0f;
    bool startGame = false;
    bool playerClickButton = false;
    bool TimeOver = false;
    bool ViewStartCard = false;
    bool ViewIncreaseReward = false;
    int coinsReward = 1;
    persistence::SafeInt safeBankValue;
    persistence::SafeInt safeStarValue;
    persistence::QuizCompleteData _quizCompleteData;
    bool isInit = false;
    bool isReload = false;
    bool isFlyStartReward = false;
    float starsDelay = 0.2f;
    bool DebugExtraTry = false;
    bool DebugStarcatcherTimerBonus = false;

    static void Register(ui::TemplateBuilder& builder);

    void SetServices(QuizScreenServices services) { _services = std::move(services); }
    [[nodiscard]] const QuizScreenServices& Services() const { return _services; }

    // ---- Question flow ---------------------------------------------------------------
    void Init();
    void Reload();
    void Clear() override;
    void AddQuestion(int index, const QuestionParse::QuestionData& data) override;
    void ClearQuestion() override { _checkQuestion.clear(); }
    [[nodiscard]] int GetCurrentQuestion() const override { return static_cast<int>(_checkQuestion.size()); }
    [[nodiscard]] int GetCorrectAnswer() const { return CorrectAnswer; }
    void CreateQuestion();
    void SetQuestion(QuestionParse::QuestionData questionData);
    void NextQuestion();
    void ViewResult() override;
    void SetRound(double startRound, bool viewStartCard, bool viewIncreaseReward) override;
    void UpdateTimer(double start, bool _viewStart, bool _viewKick);
    void ChangePlayerButtonState(int current);
    void CheckAllAnswer();
    void ExitGame(bool SaveResult);
    void CheckKick();
    [[nodiscard]] int UserPlace() const;
    [[nodiscard]] bool IsAnwerForMissions() const;
    void ForceStop() override { startGame = false; }

    // ---- Seats -----------------------------------------------------------------------
    void SetUsers(const std::string& id) override;
    void ClearID() override;
    [[nodiscard]] int GetIndexByID(const std::string& ID) const;
    [[nodiscard]] bool HasKey(const std::string& id) const override { return GetIndexByID(id) >= 0; }
    [[nodiscard]] int GetUsersInGame() const override;
    [[nodiscard]] int GetWrongByID(const std::string& ID) const override;
    void Answer(const std::string& id, bool isTrue) override;
    void Kick(const std::string& ID) override;
    void SetErrors(const std::string& userKey, int error) override;
    void CheckError(int index, const std::string& id);
    [[nodiscard]] int CheckMaxErrors(int index) const;
    void WaiteWindow(const std::string& ID);
    void Waite(const std::string& ID) override;
    void ClearWaitTimer(int index);
    void UseImmunity(const std::string& ID) override;
    void NetWorkProblem(const std::string& userKey, bool connect) override;
    void SetDefault(const std::string& ID) override;
    void SetExtry(const std::string& Id, bool isTrue, bool ticket) override;
    void ViewFiftyFifty(const std::string& Id) override;
    void SetPlayerIcon(const std::string& sprite, const std::string& Frame);
    void SetUserIcon(const std::string& id, const std::string& sprite, const std::string& Frame);
    void SetFrame(int index, const std::string& Frame);

    // ---- Emoji and bonuses -----------------------------------------------------------
    void SetEmoji(const std::string& id, const std::string& pack) override;
    void SetExtraTry(const std::string& id, bool hasExtraTry, bool useTicket) override;
    void PlayEmoji(const std::string& ID, int emojiIndex, bool isBots) override;
    void InitEmoji(const std::string& id, const ui::TemplatePtr& go);
    [[nodiscard]] bool CheckEmoji(const std::string& id) const;
    void ClearPref();
    void OnFiftyFiftyPressed();
    void UseFiftyFiftyBonus(int checkCount);

    // ---- Flights ---------------------------------------------------------------------
    void FlyCoinsReward(const std::string& ID) override;
    void FlyStartReward();
    void UpdateBank(int value);
    void UpdateStar(int value);

    // ---- What the driver and the tests read -------------------------------------------
    [[nodiscard]] bool IsQuestionShown() const { return CurrentQuestion >= 0 && _shown; }
    // A press of an answer button would count now.
    [[nodiscard]] bool IsAnswerOpen() const;
    [[nodiscard]] double SecondsLeft() const;
    [[nodiscard]] ui::UIWindow* Window() const { return _window.Get(); }
    [[nodiscard]] WindowQuizFinish* FinishDialog() const { return _finish.Get(); }
    [[nodiscard]] WindowQuizImmunity* ImmunityDialog() const { return _immunity.Get(); }
    // The flag of the previous-question panel; its question is the last one
    // that ended (the finish dialog reports the same).
    [[nodiscard]] QuestionReportFlag& ReportFlag() { return _reportFlag; }
    // Font size that keeps `text` inside an answer button (long texts shrink).
    [[nodiscard]] static float AnswerFontSize(const std::string& text);
    [[nodiscard]] static float QuestionFontSize(const std::string& text);

protected:
    void Awake() override;
    void Update(float deltaTime) override;
    void OnDestroy() override;

private:
    void LookUp();
    void LookUpSeat(int index);
    void LookUpDialogs();
    void BindBonusButtons();
    ui::UIWidget* Widget(const std::string& id) const;
    engine::TextLabel* Text(const std::string& id) const;
    engine::GameObject* Root(const std::string& id) const;
    void CloseButtons();
    void DisableAllButtons();
    void ShowQuestionOnCard(const QuestionParse::QuestionData& q);
    void ShowPreviousQuestion();
    void ShowPicture(engine::GameObject* root, const QuestionParse::QuestionData& q, bool small);
    static void ClearChildren(engine::GameObject* root);
    void AnsweredCorrectly(int index);
    void AnsweredWrongly(int index);
    void MissionUpdate(MissionUpdate family, const char* kind, int value) const;
    void ResetSeat(int index);
    void Fly(const ui::TemplatePtr& pref, engine::Vector3 from, engine::Vector3 to, std::function<void()> complete);
    [[nodiscard]] engine::Vector3 WorldOf(const engine::GameObject* object) const;
    [[nodiscard]] double Now() const;
    [[nodiscard]] bool FinishOpen() const;
    [[nodiscard]] int StarReward() const;
    [[nodiscard]] static double StarMultiplier();
    void ShowStarsMultiplier(bool show);
    engine::Routine ViewResultRoutine();
    engine::Routine WaiteTimer(int index, std::string ID);
    engine::Routine FlyStarReward(int difficulty);

    QuizScreenServices _services;
    engine::Ref<ui::UIWindow> _window;
    engine::Ref<WindowQuizFinish> _finish;
    engine::Ref<WindowQuizImmunity> _immunity;
    QuestionReportFlag _reportFlag;
    engine::Ref<engine::TextLabel> _bankText, _starsText, _fiftyText, _questionActive, _questionPrevius, _increaseText,
        _multiplierText;
    engine::Ref<ui::UIWidget> _difficultyActive, _difficultyPrevius, _startCard, _increaseCard, _questionSwitch,
        _fiftyWidget;
    engine::Ref<engine::GameObject> _pictureActive, _picturePrevius, _flights, _bankAnchor, _starsAnchor,
        _multiplierObject;
    std::vector<engine::Ref<engine::Button>> _emojiButtons;
    std::vector<engine::Ref<engine::Image>> _emojiIcons;
    std::vector<engine::Ref<engine::GameObject>> _PlayersPref;
    ui::TemplatePtr _coinPrize, _starPrize;
    // Emoji packs (EmojiController) and bonus badges (QuizeBonusController)
    // of the running match.
    std::vector<std::pair<std::string, std::string>> _userEmoji;
    struct BonusData {
        std::string ID;
        bool HasExtraTry = false;
        bool useTicket = false;
    };
    std::vector<BonusData> _userData;
    bool _shown = false;   // the question on screen has been set up
};

}  // namespace quiz
