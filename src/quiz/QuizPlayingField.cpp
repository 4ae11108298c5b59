// QuizPlayingField: the quiz screen.
//
// [SECTION] set-up            Register, Awake, Init, look-ups
// [SECTION] question flow     Reload, Clear, CreateQuestion, SetQuestion, Update
// [SECTION] local answers     ChangePlayerButtonState, CheckAllAnswer
// [SECTION] match end         CheckKick, ExitGame, UserPlace
// [SECTION] seats             seating, answers, errors, waits, removal, badges
// [SECTION] emoji and bonuses
// [SECTION] flights           coins, stars, start bonuses
#include "quiz/QuizPlayingField.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/GameConfig.h"
#include "dialogs/PicturesController.h"
#include "economy/CollectionController.h"
#include "economy/Prize.h"
#include "engine/Application.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/RectTransform.h"
#include "engine/RoutineWaits.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"
#include "platform/AnalyticEvents.h"
#include "quiz/BotController.h"
#include "quiz/EmojiController.h"
#include "quiz/QuizController.h"
#include "quiz/QuizFlight.h"
#include "quiz/QuizRules.h"
#include "quiz/QuizeBonusController.h"
#include "quiz/WindowQuestionReport.h"
#include "quiz/WindowQuizFinish.h"
#include "quiz/WindowQuizImmunity.h"
#include "ui/EffectController.h"
#include "ui/TemplateLoader.h"
#include "ui/WindowController.h"

namespace quiz {
namespace {

using core::GameConfig;
using persistence::SaveController;

constexpr const char* kErrorPrefix = "plimo :error ";
constexpr const char* kQuestionsRanOut = "(CurrentQuestion == _questions.Count), action kick user";
constexpr const char* kMissingQuestion = "The given key was not present in the dictionary";
constexpr int kTutorialAnalyticsMatches = 4;   // per-question analytics while the counter is at most this

// Replaces the first "{0}" and leaves a text without one unchanged: the pattern
// "Text:Quiz:Answer:{0}" with 2 gives "Text:Quiz:Answer:2".
std::string Format(std::string text, const std::string& value) {
    const auto at = text.find("{0}");
    if (at != std::string::npos) text.replace(at, 3, value);
    return text;
}

std::string Numbered(const char* pattern, int n) { return Format(pattern, std::to_string(n)); }

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

QuizController* Model() { return QuizController::Instance(); }
BotController* Bots() { return BotController::Instance(); }
IMode* Mode() {
    QuizController* model = Model();
    return model != nullptr ? model->CurrentMode.get() : nullptr;
}

// Number of characters (not bytes) of a UTF-8 text.
std::size_t Glyphs(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so a five-letter
    // Cyrillic word of ten bytes counts as 5.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

engine::Vector3 Shifted(engine::Vector3 v, float dx) { return {v.x + dx, v.y, v.z}; }

bool HasWideGlyphs(const std::string& text) {
    // A byte from 0xE0 to 0xEF opens a three-byte character, U+0800 to U+FFFF. That range holds
    // the common Chinese, Japanese and Korean characters; a single such character makes the whole
    // text count as wide.
    return std::any_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xF0) == 0xE0; });
}

}  // namespace

// ---- [SECTION] set-up -------------------------------------------------------------------

void QuizPlayingField::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<QuizPlayingField>(); });
    EmojiSettings::Register(builder);
    WindowQuizFinish::Register(builder);
    WindowQuizImmunity::Register(builder);
    WindowQuestionReport::Register(builder);
    builder.RegisterBehaviour("Prize", [](engine::GameObject& o) { o.AddComponent<economy::Prize>(); });
}

void QuizPlayingField::Awake() {
    // Attaches the screen before Init has run, so the model can already call it. Init attaches it
    // once more, and methods the model may call first, such as Clear and SetUsers, run Init
    // themselves.
    if (QuizController* model = Model()) model->SetField(this);
}

void QuizPlayingField::OnDestroy() {
    QuizController* model = Model();
    // Detaches only itself: if another screen has registered since, that one stays attached.
    if (model != nullptr && model->Field() == this) model->SetField(nullptr);
}

// Builds the screen's references once; Clear, SetUsers and SetQuestion all call it, so whichever
// comes first does the work. isInit is set before the window check, so a missing window is logged
// once and the look-ups are not tried again. The window's own Init must precede them because they
// search it by id.
void QuizPlayingField::Init() {
    if (isInit) return;
    isInit = true;
    _window = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_window) {
        engine::Log::Error("QuizPlayingField on '" + GetGameObject().Name() + "': no UIWindow on the object");
        return;
    }
    _window->Init();
    LookUp();
    LookUpDialogs();
    BindBonusButtons();
    _reportFlag.Bind(Widget("Button:Quiz:ReportQuestion"), "Button:Quiz:ReportQuestion");
    const std::filesystem::path folder = engine::Application::AssetsPath() / "templates";
    _coinPrize = ui::TemplateLoader::LoadOrLog(folder / "Prize_Coin.json");
    _starPrize = ui::TemplateLoader::LoadOrLog(folder / "Prize_Star.json");
    if (QuizController* model = Model()) model->SetField(this);
}

// A missing element is logged here and answered as null, so callers test the pointer and the rest
// of the screen keeps working.
ui::UIWidget* QuizPlayingField::Widget(const std::string& id) const {
    ui::UIWidget* widget = _window ? _window->GetWidgetById(id) : nullptr;
    if (widget == nullptr) engine::Log::Error("QuizPlayingField: the screen has no element '" + id + "'");
    return widget;
}

engine::TextLabel* QuizPlayingField::Text(const std::string& id) const {
    engine::TextLabel* label = _window ? _window->GetTextByName(id) : nullptr;
    if (label == nullptr) engine::Log::Error("QuizPlayingField: the screen has no label '" + id + "'");
    return label;
}

engine::GameObject* QuizPlayingField::Root(const std::string& id) const {
    ui::UIWidget* widget = Widget(id);
    return widget != nullptr ? &widget->GetGameObject() : nullptr;
}

// Fills the answer buttons and seats from the window's ids. The ids of answers count from 1 and
// those of seats from 0, so answer index 2 is "Text:Quiz:Answer:3" while seat 2 is
// "Widget:Quiz:PlayerErrors:2".
void QuizPlayingField::LookUp() {
    answerButton.assign(kAnswers, {});
    for (int k = 0; k < kAnswers; ++k) {
        AnswerButtons& b = answerButton[static_cast<std::size_t>(k)];
        b.answerText = Text(Numbered("Text:Quiz:Answer:{0}", k + 1));
        b.Widget = Widget(Numbered("Widget:Quiz:AnswerButton:{0}", k + 1));
        if (b.Widget) b.Button = b.Widget->GetGameObject().GetComponent<engine::Button>();
    }
    _bankText = Text("Text:Quiz:BankCounter");
    _starsText = Text("Text:Quiz:StarsCounter");
    _fiftyText = Text("Text:Quiz:FiftyFiftyCounter");
    _questionActive = Text("Text:Quiz:Question:Active");
    _questionPrevius = Text("Text:Quiz:Question:Previous");
    _increaseText = Text("Text:Quiz:IncreaseReward");
    _multiplierText = Text("Text:Quiz:StarsMultiplier");
    if (_multiplierText) _multiplierObject = _multiplierText->GetGameObject().Parent();
    if (_bankText) _bankAnchor = &_bankText->GetGameObject();
    if (_starsText) _starsAnchor = &_starsText->GetGameObject();
    _difficultyActive = Widget("Widget:Quiz:QuestionDifficulty:Active");
    _difficultyPrevius = Widget("Widget:Quiz:QuestionDifficulty:Previous");
    _startCard = Widget("Widget:Quiz:StartCard");
    _increaseCard = Widget("Widget:Quiz:IncreaseReward");
    _questionSwitch = Widget("Widget:Quiz:QuestionSwitch");
    _pictureActive = Root("QuestionRoot_Active");
    _picturePrevius = Root("QuestionRoot_Previous");
    // Flying tokens become children of the window's first child, or of the window itself when it
    // has none.
    _flights = &_window->GetGameObject();
    if (_window->GetGameObject().ChildCount() > 0) _flights = &_window->GetGameObject().Child(0);
    // Seat 0 is the local player and the others are opponents, an order the index tests below rely
    // on. The vector is sized here once and not resized later, so references to seats stay valid,
    // also across the waits of WaiteTimer.
    playerSettings.assign(kSeats, {});
    for (int i = 0; i < kSeats; ++i) LookUpSeat(i);
}

void QuizPlayingField::LookUpSeat(int i) {
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    seat.bonusActive = Widget(Numbered("Widget:Quiz:PlayerConfig:{0}", i));
    seat.errors = Widget(Numbered("Widget:Quiz:PlayerErrors:{0}", i));
    seat.playerAnimation = Widget(Numbered("Widget:Quiz:PlayerAnimations:{0}", i));
    seat.extra = Widget(Numbered("Widget:Quiz:PlayerExtras:{0}", i));
    seat.EmojiRoot = Root(Numbered("Player_{0}_emojiRoot", i));
    seat.FrameRoot = Root(Numbered("Player_{0}_frameRoot", i));
    seat._avatars = _window->GetImageByName(Numbered("Player_{0}_Avatar", i));
}

// Each window is created before its component is asked for. Both look-ups share one try block: if
// the immunity window throws, the finish window is not looked up either. What is missing is
// logged, and the later uses test the pointers.
void QuizPlayingField::LookUpDialogs() {
    ui::WindowController* windows = ui::WindowController::Instance();
    if (windows == nullptr) return;
    try {
        ui::UIWindow* immunity = windows->GetWindow("Window:QuizImmunity");
        immunity->Create();
        _immunity = immunity->GetGameObject().GetComponent<WindowQuizImmunity>();
        ui::UIWindow* finish = windows->GetWindow("Window:QuizFinish");
        finish->Create();
        _finish = finish->GetGameObject().GetComponent<WindowQuizFinish>();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("QuizPlayingField: result dialogs: ") + e.what());
    }
    if (_immunity) _immunity->SetScreen(this);
    if (_finish) _finish->SetScreen(this);
    if (!_immunity) engine::Log::Error("QuizPlayingField: no WindowQuizImmunity on \"Window:QuizImmunity\"");
    if (!_finish) engine::Log::Error("QuizPlayingField: no WindowQuizFinish on \"Window:QuizFinish\"");
}

void QuizPlayingField::BindBonusButtons() {
    // The listeners carry this reference instead of `this` and test it for null before they use
    // the screen.
    const engine::Ref<QuizPlayingField> self(this);
    _fiftyWidget = Widget("BonusFiftyFifty_Button");
    if (_fiftyWidget) {
        if (auto* button = _fiftyWidget->GetGameObject().GetComponent<engine::Button>())
            button->AddListener([self] {
                if (QuizPlayingField* field = self.Get()) field->OnFiftyFiftyPressed();
            });
    }
    _emojiButtons.clear();
    _emojiIcons.clear();
    for (int k = 0; k < 3; ++k) {
        ui::UIWidget* widget = Widget(Numbered("Button:Emoji:{0}", k));
        engine::Button* button = widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
        // Added even when the button is missing, so position k stays the same for buttons, icons
        // and the emoji index that is sent.
        _emojiButtons.emplace_back(button);
        _emojiIcons.emplace_back(_window->GetImageByName(Numbered("Image:Quiz:Emoji:{0}", k)));
        if (button == nullptr) continue;
        button->AddListener([self, k] {
            QuizPlayingField* field = self.Get();
            if (field == nullptr || field->playerSettings.empty()) return;
            // Nothing is played before the local player has a seat, or while one of that player's
            // emoji is still running. The emoji plays here first and is then sent to the others.
            const std::string& me = field->playerSettings[0].ID;
            if (me.empty() || field->CheckEmoji(me)) return;
            field->PlayEmoji(me, k, false);
            if (IMode* mode = Mode()) mode->SendEmoji(k);
        });
    }
}

// ---- [SECTION] question flow --------------------------------------------------------------

void QuizPlayingField::Reload() {
    // SetQuestion calls this for each question, but it runs only for the first one of a match;
    // Clear resets isReload.
    if (isReload) return;
    isReload = true;
    // 1
    if (_bankText) _bankText->text = "@0";
    if (_starsText) _starsText->text = "0";
    if (_difficultyActive) _difficultyActive->Show("difficulty:0");
    if (_difficultyPrevius) _difficultyPrevius->Show("difficulty:0");
    safeBankValue.Val(0);
    safeStarValue.Val(0);
    currentDifficulty = 0;
    // Must come before the steps below, which write the energy bonus, the star timer and HasKing
    // into the fresh record.
    _quizCompleteData = {};
    for (PlayerSettings& seat : playerSettings) seat.currentErrors = 0;
    coinsReward = 1;
    // 2
    if (_fiftyText) _fiftyText->text = std::to_string(SaveController::GetFiftyFifty());
    if (IMode* mode = Mode()) mode->QuizeSubscribe();
    if (_fiftyWidget) _fiftyWidget->Show(SaveController::FiftyFiftyOpen() ? "enabled" : "lock");
    // 3
    _quizCompleteData.isHasEnergyBonus = SaveController::IsHasEnergyBonus();
    _quizCompleteData.IsActivateStarcatcherTimer = SaveController::GetTimerMultiplierStarsTimer() > 0;
    // Cleared after it was copied into the match record, so the record keeps the bonus although
    // the saved one is gone.
    SaveController::ClearEnergyBonus();
    // 4
    if (EmojiController* emoji = EmojiController::Instance()) emoji->Load(*this);
    if (_services.loadAvatars) _services.loadAvatars();
    if (QuizeBonusController* bonuses = QuizeBonusController::Instance()) bonuses->SetData(*this);
    // Pictures that arrived before this first question (the bots' at
    // their seating) count for the record too.
    for (std::size_t i = 1; i < playerSettings.size(); ++i)
        if (playerSettings[i].FrameGo) _quizCompleteData.HasKing = true;
    // The multiplier stays hidden until the star token of FlyStartReward lands.
    ShowStarsMultiplier(false);
    // 5
    MissionUpdate(MissionUpdate::CorrectAnswer, "answersCorrect_comeback", 0);
    MissionUpdate(MissionUpdate::CorrectAnswer, "answersCorrect_fast", 0);
}

// Puts the screen back into its state between matches; QuizController::Init calls it before the
// table is emptied. Seats, emoji objects, cards, the previous-question panel and the running
// routines are reset, and the next SetQuestion runs Reload again.
void QuizPlayingField::Clear() {
    Init();
    isReload = false;
    ClearQuestion();
    if (_startCard) _startCard->Show("hidden");
    if (_increaseCard) _increaseCard->Show("hidden");
    if (EmojiController* emoji = EmojiController::Instance()) emoji->Clear();
    isFlyStartReward = false;
    ShowStarsMultiplier(false);
    ClearChildren(_pictureActive.Get());
    ClearChildren(_picturePrevius.Get());
    if (_questionPrevius) _questionPrevius->text.clear();
    if (_difficultyPrevius) _difficultyPrevius->Show("difficulty:0");
    _reportFlag.Clear();
    for (int i = 0; i < static_cast<int>(playerSettings.size()); ++i) ResetSeat(i);
    if (_services.clearAvatars) _services.clearAvatars();
    ClearPref();
    if (_questionSwitch) {
        // Drops the handler that NextQuestion may have left, so hiding the overlay here does not
        // run it.
        _questionSwitch->animationEnded.Clear();
        _questionSwitch->Show("hidden");
    }
    if (_difficultyActive) _difficultyActive->Show("difficulty:0");
    startGame = false;
    playerClickButton = false;
    TimeOver = false;
    ViewStartCard = false;
    ViewIncreaseReward = false;
    // CreateQuestion adds 1 before it uses the index, so the first question of a match is 0.
    CurrentQuestion = -1;
    _shown = false;
    // Ends a pending ViewResultRoutine, which would otherwise advance the next match by a
    // question, and star flights that have not been launched yet.
    StopAllRoutines();
    if (BotController* bots = Bots()) bots->Clear();
    if (QuizeBonusController* bonuses = QuizeBonusController::Instance()) bonuses->Clear();
}

void QuizPlayingField::AddQuestion(int index, const QuestionParse::QuestionData& data) {
    // The first question delivered for an index stays; a second delivery for the same index is
    // ignored.
    _checkQuestion.try_emplace(index, data);
}

// Stores the values for Update and CreateQuestion and starts nothing itself. The start is narrowed
// to float, which near 86 400 seconds still resolves 1/128 s.
void QuizPlayingField::SetRound(double startRound, bool viewStartCard, bool viewIncreaseReward) {
    startRoundTimer = static_cast<float>(startRound);
    ViewStartCard = viewStartCard;
    ViewIncreaseReward = viewIncreaseReward;
}

// With _viewStart false this also closes the running round: Update stops its timing, and the next
// question follows one second later through ViewResult.
void QuizPlayingField::UpdateTimer(double start, bool _viewStart, bool _viewKick) {
    SetRound(start, _viewStart, _viewKick);
    if (!_viewStart) {
        startGame = false;
        ViewResult();
    }
}

// Advances to the next question and picks its source: a delivered question, the end of the match
// when the questions have run out, or a placeholder when the delivered count is 0. The cards are
// shown first, from the flags that SetRound stored.
void QuizPlayingField::CreateQuestion() {
    // 1
    ++CurrentQuestion;
    if (ViewStartCard && _startCard) _startCard->Show("visible");
    if (ViewIncreaseReward && _increaseCard) _increaseCard->Show("visible");
    if (_increaseText) _increaseText->text = "@ " + std::to_string(coinsReward);
    // 2
    const int loaded = GetCurrentQuestion();
    if (loaded > 0) {
        // With 10 questions loaded the indexes run from 0 to 9, so index 10 has none. The local
        // player is then removed, which ends the match through ExitGame(false): the bank is not
        // paid but the stars are saved.
        if (CurrentQuestion == loaded && !FinishOpen()) {
            engine::Log::Error(kQuestionsRanOut);
            platform::AnalyticController::SendError(std::string(kQuestionsRanOut) + " _questions.Count=" +
                                                    persistence::Misc::GetStars(loaded));
            if (!playerSettings.empty()) Kick(playerSettings[0].ID);
            return;
        }
        const auto it = _checkQuestion.find(CurrentQuestion);
        if (it == _checkQuestion.end()) {
            engine::Log::Error(std::string(kErrorPrefix) + kMissingQuestion);
            platform::AnalyticController::SendError(std::string(kErrorPrefix) + kMissingQuestion);
        } else {
            SetQuestion(it->second);
        }
        // Asks for more before the supply ends. With 10 loaded and an offset of 3, for example,
        // the request would go out at indexes 7, 8 and 9.
        if (CurrentQuestion >= loaded - static_cast<int>(GameConfig::QuestionLoadOffset)) {
            if (IMode* mode = Mode()) mode->LoadQuestion();
        }
        return;
    }
    // 3
    SetQuestion(QuestionParse::PlaceholderQuestion());
}

// Puts a question on the screen and opens the round. Init and Reload do their work on the first
// call and return at once later. The shuffled copy in saveQuestionData stays until the next
// question, because the previous-question panel and the report flag read it after the answer.
void QuizPlayingField::SetQuestion(QuestionParse::QuestionData questionData) {
    // 1
    Init();
    Reload();
    // Removes the listeners of the last question before new ones are added; otherwise one press
    // would be handled several times.
    CloseButtons();
    // 2
    saveQuestionData = questionData;
    currentDifficulty = questionData.DifficultyActive;
    if (_difficultyActive) _difficultyActive->Show(Numbered("difficulty:{0}", currentDifficulty));
    // 3
    QuestionParse::Shuffle(saveQuestionData.AnswerButtons);
    for (PlayerSettings& seat : playerSettings) seat.isAnswer = false;
    // 4
    const engine::Ref<QuizPlayingField> self(this);
    for (int i = 0; i < kAnswers && i < static_cast<int>(answerButton.size()); ++i) {
        AnswerButtons& b = answerButton[static_cast<std::size_t>(i)];
        const bool hasAnswer = i < static_cast<int>(saveQuestionData.AnswerButtons.size());
        const std::string text = hasAnswer ? saveQuestionData.AnswerButtons[static_cast<std::size_t>(i)].text : "";
        if (b.answerText) {
            b.answerText->text = text;
            b.answerText->fontSize = AnswerFontSize(text);
        }
        // Read after the shuffle, so CorrectAnswer is the position on the screen, not the one in
        // the delivered question. CloseButtons has already set isTrue to false on all buttons.
        if (hasAnswer && saveQuestionData.AnswerButtons[static_cast<std::size_t>(i)].isTrue) {
            b.isTrue = true;
            CorrectAnswer = i;
        }
        if (b.Widget) b.Widget->Show("default");
        if (b.Button) b.Button->AddListener([self, i] {
            if (QuizPlayingField* field = self.Get()) field->ChangePlayerButtonState(i);
        });
    }
    if (saveQuestionData.AnswerButtons.size() != static_cast<std::size_t>(kAnswers))
        engine::Log::Error("QuizPlayingField: question " + std::to_string(CurrentQuestion) + " has " +
                           std::to_string(saveQuestionData.AnswerButtons.size()) + " answers instead of 4");
    // 5
    if (BotController* bots = Bots()) bots->InitTimer();
    ShowQuestionOnCard(saveQuestionData);
    // 6
    if (IMode* mode = Mode()) mode->ResetUserAnswer();
    // Returns opponents to their default look; SetDefault itself passes over removed seats and
    // those with an immunity used or awaited.
    for (std::size_t i = 1; i < playerSettings.size(); ++i) SetDefault(playerSettings[i].ID);
    // 7
    TimeOver = false;
    // Set at the end, when texts, listeners and seats are ready: from here Update runs the round's
    // timing.
    startGame = true;
    playerClickButton = false;
    _shown = true;
    engine::Log::Info(Numbered("InitAnswer {0}", CurrentQuestion));
}

// Shows either the text label or the picture root and switches the other off. Children of the last
// picture are removed first, so a text question that follows a picture leaves nothing behind.
void QuizPlayingField::ShowQuestionOnCard(const QuestionParse::QuestionData& q) {
    ClearChildren(_pictureActive.Get());
    const bool picture = q.Tag == GameConfig::TagPicture;
    if (_questionActive) {
        _questionActive->GetGameObject().SetActive(!picture);
        _questionActive->text = picture ? "" : q.ActivateQuestion;
        _questionActive->fontSize = QuestionFontSize(q.ActivateQuestion);
    }
    if (_pictureActive) {
        _pictureActive->SetActive(picture);
        if (picture) ShowPicture(_pictureActive.Get(), q, false);
    }
}

// Copies the current question to the previous-question panel as soon as it is answered or timed
// out, while saveQuestionData still holds it. A picture question puts its caption into the text
// label. A question with an empty id hides the report flag.
void QuizPlayingField::ShowPreviousQuestion() {
    if (_difficultyPrevius) _difficultyPrevius->Show(Numbered("difficulty:{0}", saveQuestionData.DifficultyActive));
    const bool picture = saveQuestionData.Tag == GameConfig::TagPicture;
    ClearChildren(_picturePrevius.Get());
    if (picture && _picturePrevius) ShowPicture(_picturePrevius.Get(), saveQuestionData, true);
    if (_questionPrevius) _questionPrevius->text = picture ? saveQuestionData.TagText : saveQuestionData.ActivateQuestion;
    _reportFlag.SetQuestion(saveQuestionData.Id);
}

void QuizPlayingField::ShowPicture(engine::GameObject* root, const QuestionParse::QuestionData& q, bool small) {
    // The picture is the art catalogue's illustration of the id (every
    // blank removed; an id without one shows none); the caption sits under
    // it on the big card.
    dialogs::PicturesController* pictures = dialogs::PicturesController::Instance();
    const std::string id = pictures != nullptr ? pictures->PictureFor(q.ImageID) : std::string();
    if (id.empty()) return;
    engine::GameObject& picture = engine::GameObject::Create("Picture", *root);
    auto& rect = picture.AddComponent<engine::RectTransform>();
    auto& image = picture.AddComponent<engine::Image>();
    image.sprite = id;
    image.cornerRadius = small ? 4.0f : 12.0f;
    // The small picture fills its root: anchors from 0 to 1 with a zero size delta take the
    // parent's size. It gets no caption object because the panel's label already shows TagText.
    if (small) {
        rect.anchorMin = {0.0f, 0.0f};
        rect.anchorMax = {1.0f, 1.0f};
        rect.sizeDelta = {0.0f, 0.0f};
        return;
    }
    // On the big card the picture hangs from the top centre at 216 by 144, and the caption takes a
    // strip 40 high along the bottom edge.
    rect.anchorMin = {0.5f, 1.0f};
    rect.anchorMax = {0.5f, 1.0f};
    rect.pivot = {0.5f, 1.0f};
    rect.sizeDelta = {216.0f, 144.0f};
    engine::GameObject& caption = engine::GameObject::Create("Caption", *root);
    auto& captionRect = caption.AddComponent<engine::RectTransform>();
    captionRect.anchorMin = {0.0f, 0.0f};
    captionRect.anchorMax = {1.0f, 0.0f};
    captionRect.pivot = {0.5f, 0.0f};
    captionRect.sizeDelta = {0.0f, 40.0f};
    auto& label = caption.AddComponent<engine::TextLabel>();
    label.text = q.TagText;
    // A short caption would get 30 from QuestionFontSize and is held at 26; longer ones keep the
    // smaller 22 or 19.
    label.fontSize = std::min(26.0f, QuestionFontSize(q.TagText));
    label.color = {0.231f, 0.165f, 0.302f, 1.0f};
}

void QuizPlayingField::ClearChildren(engine::GameObject* root) {
    if (root == nullptr) return;
    // The child is detached before Destroy so that ChildCount falls at once. The loop depends on
    // that to end, whenever the object itself is removed.
    while (root->ChildCount() > 0) {
        engine::GameObject& child = root->Child(root->ChildCount() - 1);
        child.SetParent(nullptr);
        child.Destroy();
    }
}

// Makes the buttons deaf without changing their look; DisableAllButtons changes the look. Since
// isTrue is lost here, the pressed button's value must be read before this call.
void QuizPlayingField::CloseButtons() {
    for (AnswerButtons& b : answerButton) {
        b.isTrue = false;
        if (b.Button) b.Button->RemoveAllListeners();
    }
}

void QuizPlayingField::DisableAllButtons() {
    for (AnswerButtons& b : answerButton)
        if (b.Widget) b.Widget->Show("disabled");
}

void QuizPlayingField::ViewResult() { StartRoutine(ViewResultRoutine()); }

// Leaves the result on the screen for a second before the next question. The finish dialog is
// tested after the wait, because the match may have ended meanwhile.
engine::Routine QuizPlayingField::ViewResultRoutine() {
    co_await engine::WaitForSeconds(1.0);
    if (!FinishOpen()) NextQuestion();
}

void QuizPlayingField::NextQuestion() {
    // Stops the timing steps of Update until SetQuestion starts the next round, so the old round
    // cannot time out during the change.
    startGame = false;
    if (_questionSwitch) {
        _questionSwitch->Show("visible:fly");
        const engine::Ref<ui::UIWidget> sw = _questionSwitch;
        // Works once: the handler is cleared before "hidden" is shown, so the end of that state
        // cannot call it again.
        _questionSwitch->animationEnded = [sw] {
            if (ui::UIWidget* widget = sw.Get()) {
                widget->animationEnded.Clear();
                widget->Show("hidden");
            }
        };
    }
    engine::SoundManager::PlayEffect("QuestionSwitch_1");
    CreateQuestion();
}

// The model's server clock, the same scale as startRoundTimer, or 0 while there is no model.
double QuizPlayingField::Now() const {
    QuizController* model = Model();
    return model != nullptr ? model->GetSetverTimer() : 0.0;
}

bool QuizPlayingField::FinishOpen() const { return _finish && _finish->IsOpen(); }

// Runs the round frame by frame: removals, bots, progress bar, start rewards, cards, closing of
// the buttons, then the time-out. The test for the end of the match comes first and also runs
// between rounds; if it calls ExitGame, startGame is false and the remaining steps are skipped.
void QuizPlayingField::Update(float deltaTime) {
    (void)deltaTime;
    if (!isInit || FinishOpen()) return;
    // 1
    CheckKick();
    // 2
    if (!startGame) return;
    const double now = Now();
    const double start = startRoundTimer;
    // 3
    if (BotController* bots = Bots()) bots->GetBotAnswer(start, now, currentDifficulty, false);
    // 4
    if (ui::UIProgressBar* bar = _window->GetProgressBar())
        bar->SetValue(static_cast<float>(std::clamp((now - start) / GameConfig::QuestionTimerVisual, 0.0, 1.0)));
    // 5
    if (now >= startRewardTimer) FlyStartReward();
    // 6
    if (now >= start && (ViewStartCard || ViewIncreaseReward)) {
        // The two flags also lock the answers in ChangePlayerButtonState and IsAnswerOpen, so
        // clearing them at the start time opens the round.
        ViewStartCard = false;
        ViewIncreaseReward = false;
        if (_startCard && _startCard->GetCurrentState() == "visible") _startCard->Show("hidden");
        if (_increaseCard && _increaseCard->GetCurrentState() == "visible") _increaseCard->Show("hidden");
    }
    // 7
    if (now >= start + GameConfig::QuestionTimerLogic - kCloseBeforeEnd && !playerClickButton) {
        // The buttons close kCloseBeforeEnd before the logical end, so no press is accepted in the
        // last moment before the time-out. A player who has already answered keeps the coloured
        // buttons, because playerClickButton is set then.
        playerClickButton = true;
        CloseButtons();
        DisableAllButtons();
    }
    // 8
    if (now >= start + GameConfig::QuestionTimerLogic) {
        // The mode is told once per round; SetQuestion resets the flag for the next one.
        if (!TimeOver) {
            TimeOver = true;
            if (IMode* mode = Mode()) mode->TimeOver();
        }
        // Repeated on each frame until the round is closed. Players who already have a record for
        // this question are passed over, so the repetition adds no second record.
        CheckAllAnswer();
    }
}

// Tells whether a press would count now: a question is shown, it is unanswered, no card or finish
// dialog is up, and the time lies from BlockTouch up to, but not including, the moment the buttons
// close.
bool QuizPlayingField::IsAnswerOpen() const {
    if (!_shown || !startGame || playerClickButton || ViewStartCard || ViewIncreaseReward || FinishOpen()) return false;
    const double elapsed = Now() - startRoundTimer;
    return elapsed >= GameConfig::BlockTouch && elapsed < GameConfig::QuestionTimerLogic - kCloseBeforeEnd;
}

// Stays at the full QuestionTimerLogic while the round's start lies ahead, then falls to 0 and
// stays there. Before the first question of a match it is 0.
double QuizPlayingField::SecondsLeft() const {
    if (!_shown) return 0.0;
    return std::clamp(static_cast<double>(startRoundTimer) + GameConfig::QuestionTimerLogic - Now(), 0.0,
                      static_cast<double>(GameConfig::QuestionTimerLogic));
}

float QuizPlayingField::AnswerFontSize(const std::string& text) {
    // A button holds two lines of 26 px at about 30 Latin characters each;
    // longer answers shrink so that they still fit in two or three lines.
    const std::size_t n = Glyphs(text) * (HasWideGlyphs(text) ? 2 : 1);
    // A text with a wide character counts double here: 20 such characters give 40 and the size 22,
    // while 20 Latin letters give the size 26.
    if (n <= 30) return 26.0f;
    if (n <= 56) return 22.0f;
    if (n <= 80) return 19.0f;
    return 16.0f;
}

// Uses the same doubling with limits for the larger card: 50 Chinese characters count as 100 and
// get 26, where 50 Latin letters get 30.
float QuizPlayingField::QuestionFontSize(const std::string& text) {
    const std::size_t n = Glyphs(text) * (HasWideGlyphs(text) ? 2 : 1);
    if (n <= 60) return 30.0f;
    if (n <= 110) return 26.0f;
    if (n <= 170) return 22.0f;
    return 19.0f;
}

// ---- [SECTION] local answers -------------------------------------------------------------

void QuizPlayingField::MissionUpdate(quiz::MissionUpdate family, const char* kind, int value) const {
    // The parameter type is written quiz::MissionUpdate because this method hides the type's name
    // inside the class. Calls can still write MissionUpdate::CorrectAnswer, since the lookup of a
    // name before "::" ignores functions.
    if (_services.missionUpdate) _services.missionUpdate(family, kind, _quizCompleteData, value);
}

// Handles a press on answer `current`. After the time checks the answer is locked and sent to the
// mode, then shown, and the question moves to the previous-question panel. The mode gets the
// result before the screen pays coins and stars.
void QuizPlayingField::ChangePlayerButtonState(int current) {
    // 1
    if (ViewStartCard || ViewIncreaseReward) return;
    const double elapsed = Now() - startRoundTimer;
    // Ignores touches in the first moments of a round. Before the start `elapsed` is negative, so
    // those presses are rejected here too.
    if (elapsed < GameConfig::BlockTouch) return;
    if (current < 0 || current >= static_cast<int>(answerButton.size())) return;
    // 2
    playerClickButton = true;
    // Must be read before CloseButtons at the end of this method, which sets isTrue to false on
    // all buttons.
    const bool isTrue = answerButton[static_cast<std::size_t>(current)].isTrue;
    // 3
    const int counter = SaveController::GetQuizCounter();
    if (counter <= kTutorialAnalyticsMatches)
        platform::AnalyticEvents::QuestionAnswered(counter, CurrentQuestion, isTrue, static_cast<int>(elapsed));
    // 4
    if (IMode* mode = Mode()) mode->SetPlayerAnswer(CurrentQuestion, isTrue, GetCurrentQuestion());
    // 5, 6
    if (isTrue)
        AnsweredCorrectly(current);
    else
        AnsweredWrongly(current);
    // 7
    ShowPreviousQuestion();
    CloseButtons();
}

// Shows and rewards a right answer: the button turns "correct", the others are disabled, coins go
// to the bank through Answer, and the stars fly in their own routine. The match record is updated
// before each mission call because it is passed along with it.
void QuizPlayingField::AnsweredCorrectly(int index) {
    if (_pictureActive && _pictureActive->ChildCount() > 0)
        if (auto* rect = engine::RectTransform::Of(_pictureActive->Child(0))) rect->localScale = {1.06f, 1.06f, 1.0f};
    answerButton[static_cast<std::size_t>(index)].Widget->Show("correct");
    // Taken before Answer below marks seat 0 as having answered; after that call the test would
    // fail because of the local player's own answer.
    _quizCompleteData.IsAnwerForMissions = IsAnwerForMissions();
    ++_quizCompleteData.correctAnswer;
    MissionUpdate(MissionUpdate::CorrectAnswer, "QuickAnswer", 1);
    MissionUpdate(MissionUpdate::CorrectAnswer, "answersCorrect_fast", 1);
    if (!playerSettings.empty()) Answer(playerSettings[0].ID, true);
    if (_questionSwitch) _questionSwitch->Show("visible:correct");
    for (int i = 0; i < static_cast<int>(answerButton.size()); ++i)
        if (i != index && answerButton[static_cast<std::size_t>(i)].Widget)
            answerButton[static_cast<std::size_t>(i)].Widget->Show("disabled");
    if (currentDifficulty == 5) ++_quizCompleteData.CorrectFiveDifficulty;
    StartRoutine(FlyStarReward(currentDifficulty));
    static constexpr const char* kDifficultyKinds[] = {"One", "Two", "three", "Four", "Five"};
    // Difficulty 3 takes entry 2, "three". The names are passed on exactly as they are spelled in
    // the table, and a difficulty outside 1 to 5 sends none.
    if (currentDifficulty >= 1 && currentDifficulty <= 5)
        MissionUpdate(MissionUpdate::CorrectAnswer, kDifficultyKinds[currentDifficulty - 1], 1);
    _quizCompleteData.Cache = 1;
    MissionUpdate(MissionUpdate::CorrectAnswer, "answersCorrect_comeback", 1);
}

// Marks the pressed button wrong, reveals the right one at CorrectAnswer and disables the rest.
// The fifty-fifty bonus does not take the right answer away, so it can always be revealed here.
void QuizPlayingField::AnsweredWrongly(int index) {
    if (_pictureActive && _pictureActive->ChildCount() > 0)
        if (auto* rect = engine::RectTransform::Of(_pictureActive->Child(0))) rect->opacity = 0.6f;
    ++_quizCompleteData.WrongAnswer;
    if (!playerSettings.empty()) Answer(playerSettings[0].ID, false);
    if (_questionSwitch) _questionSwitch->Show("visible:wrong");
    for (int i = 0; i < static_cast<int>(answerButton.size()); ++i) {
        ui::UIWidget* widget = answerButton[static_cast<std::size_t>(i)].Widget.Get();
        if (widget == nullptr) continue;
        if (i == index)
            widget->Show("wrong");
        else if (i == CorrectAnswer)
            widget->Show("correct");
        else
            widget->Show("disabled");
    }
}

// Gives each seated player still in the game who has no record for this question one with `send`
// false. For a bot, SetUser turns that into a wrong bot answer. For the local player the missed
// question also goes to the previous-question panel.
void QuizPlayingField::CheckAllAnswer() {
    QuizController* model = Model();
    if (model == nullptr) return;
    const double now = Now();
    for (std::size_t i = 0; i < playerSettings.size(); ++i) {
        const PlayerSettings& seat = playerSettings[i];
        if (seat.isKick || seat.ID.empty() || model->IsAnswer(seat.ID, CurrentQuestion)) continue;
        // Copied because SetUser calls back into the screen, while `seat` refers to the live entry
        // in playerSettings.
        const std::string id = seat.ID;
        model->SetUser(id, now, CurrentQuestion, false, false);
        if (i != 0) continue;
        engine::SoundManager::PlayEffect("WrongAnswer_Player_1");
        ShowPreviousQuestion();
        const int counter = SaveController::GetQuizCounter();
        if (counter <= kTutorialAnalyticsMatches) platform::AnalyticEvents::QuestionSkipped(counter, CurrentQuestion);
    }
    // Runs after the loop, when this question has a record for each player concerned; the rule of
    // two misses in a row needs them.
    model->CheckKick();
}

// True while no seat still in the game has answered, so the local player would be the first.
// Answers of removed seats do not count against it.
bool QuizPlayingField::IsAnwerForMissions() const {
    return std::none_of(playerSettings.begin(), playerSettings.end(),
                        [](const PlayerSettings& seat) { return !seat.isKick && seat.isAnswer; });
}

// ---- [SECTION] match end -------------------------------------------------------------------

void QuizPlayingField::CheckKick() {
    const int seats = static_cast<int>(playerSettings.size());
    const int kicked = seats - GetUsersInGame();
    // The test for _shown keeps a match from ending between Clear and its first question, when the
    // screen has nothing to settle yet.
    if (seats == 0 || !_shown) return;
    if (seats == kicked + 1 || seats == kicked) ExitGame(true);
}

// Settles the match once: the timing stops, the rewards are saved, the record is completed and the
// finish dialog gets the totals. The test for an open finish dialog keeps a second call from
// paying again.
void QuizPlayingField::ExitGame(bool SaveResult) {
    if (FinishOpen()) return;
    // 1
    startGame = false;
    ViewIncreaseReward = false;
    TimeOver = false;
    ViewStartCard = false;
    // 2
    const int bank = safeBankValue.Val();
    const int stars = safeStarValue.Val();
    // The bank is paid only when SaveResult is true, that is, when CheckKick ends the match. A
    // removed local player loses the bank, but the stars below are saved either way.
    if (SaveResult) SaveController::UpdateCoins(SaveController::GetCoins() + bank);
    SaveController::UpdateStars(SaveController::GetStars() + stars);
    // 3
    if (_immunity) _immunity->Clear();
    // 4
    _quizCompleteData.currentQuestion = CurrentQuestion;
    const int place = UserPlace();
    // Places 0 and 1 both count as a win and are stored as 1; a place of 3 stays 3 and is a loss.
    _quizCompleteData.isWin = place < 2;
    _quizCompleteData.currentPlace = place < 2 ? 1 : place;
    // 5
    if (_finish) _finish->SetValue(stars, bank, _quizCompleteData);
    if (_immunity) _immunity->ForceHidden();
}

// Collects what the ranking needs from the opponents' seats alone; the lost connection is read
// from the badge's current state. QuizRules works out the place.
int QuizPlayingField::UserPlace() const {
    std::vector<QuizRules::OpponentSeat> opponents;
    for (std::size_t i = 1; i < playerSettings.size(); ++i) {
        const PlayerSettings& seat = playerSettings[i];
        opponents.push_back({seat.isKick, seat.currentErrors, seat.IsActivate,
                             seat.extra && seat.extra->GetCurrentState() == "network:lost"});
    }
    return QuizRules::UserPlace(opponents);
}

// ---- [SECTION] seats -----------------------------------------------------------------------

void QuizPlayingField::SetUsers(const std::string& id) {
    // Seats exist only after Init. The local id goes to seat 0 and another id takes the first free
    // seat from 1 on; with no free seat it is dropped. An id already seated is not looked for, so
    // an opponent must be passed once.
    Init();
    try {
        if (playerSettings.empty()) return;
        if (id == QuizController::LocalPlayerId()) {
            playerSettings[0].ID = id;
            return;
        }
        for (std::size_t i = 1; i < playerSettings.size(); ++i) {
            if (!IsBlank(playerSettings[i].ID)) continue;
            playerSettings[i].ID = id;
            return;
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("QuizPlayingField SetUsers: ") + e.what());
    }
}

// Frees the opponents' seats for a new seating and leaves the local player's id in place.
void QuizPlayingField::ClearID() {
    for (std::size_t i = 1; i < playerSettings.size(); ++i) playerSettings[i].ID.clear();
}

int QuizPlayingField::GetIndexByID(const std::string& ID) const {
    // Free seats hold an empty id, so without this test an empty key would match the first of
    // them.
    if (ID.empty()) return -1;
    for (std::size_t i = 0; i < playerSettings.size(); ++i)
        if (playerSettings[i].ID == ID) return static_cast<int>(i);
    return -1;
}

// Looks at isKick alone, so a seat without an id counts too. The early end of a round in
// UpdateUserAnswer compares the number of answers with this value.
int QuizPlayingField::GetUsersInGame() const {
    return static_cast<int>(std::count_if(playerSettings.begin(), playerSettings.end(),
                                          [](const PlayerSettings& seat) { return !seat.isKick; }));
}

int QuizPlayingField::GetWrongByID(const std::string& ID) const {
    const int i = GetIndexByID(ID);
    return i < 0 ? -1 : playerSettings[static_cast<std::size_t>(i)].currentErrors;
}

// Shows one player's result. A right answer from anyone in the game pays coinsReward into the
// shared bank, while a removed seat is ignored.
void QuizPlayingField::Answer(const std::string& id, bool isTrue) {
    const int i = GetIndexByID(id);
    if (i < 0) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    if (seat.isKick) return;
    if (isTrue) {
        if (seat.playerAnimation) seat.playerAnimation->Show("correct");
        FlyCoinsReward(id);
        if (i == 0) engine::SoundManager::PlayEffect("CorrectAnswer_Player_1");
        engine::SoundManager::PlayEffect("QuizBank_1");
    } else {
        if (seat.playerAnimation) seat.playerAnimation->Show("wrong");
        engine::SoundManager::PlayEffect(i == 0 ? "WrongAnswer_Player_1" : "WrongAnswer_Enemy_1");
    }
    seat.NotAnswer = false;
    seat.isAnswer = true;
    // An answer ends the effect of the last immunity: UseImmunity may show another one, and
    // SetDefault may reset the seat's look again.
    seat.useImunity = false;
}

// Takes the error count from the model and makes the seat fit it. For an opponent below the limit
// it also lifts a removal, for example when an immunity arrives after the seat was removed. The
// local seat is not brought back this way.
void QuizPlayingField::SetErrors(const std::string& userKey, int error) {
    const int i = GetIndexByID(userKey);
    if (i < 0) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    const bool extraTry = seat.bonusActive && seat.bonusActive->GetCurrentState() == "extraTry:active";
    if (i > 0 && QuizRules::UnderLimit(error, extraTry)) {
        if (seat.isKick && seat.playerAnimation) seat.playerAnimation->Show("default");
        seat.isKick = false;
        if (seat.ViewImmunity && seat.playerAnimation) seat.playerAnimation->Show("useImmunity");
    }
    seat.currentErrors = error;
    CheckError(i, userKey);
}

int QuizPlayingField::CheckMaxErrors(int index) const {
    const PlayerSettings& seat = playerSettings[static_cast<std::size_t>(index)];
    return QuizRules::ClampErrors(seat.currentErrors, seat.IsActivate);
}

// Limits the count, shows it and decides what follows: a removed opponent keeps the "kick" look,
// and a seat at its limit is given the chance to use an immunity through WaiteWindow.
void QuizPlayingField::CheckError(int index, const std::string& id) {
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(index)];
    seat.currentErrors = std::max(0, CheckMaxErrors(index));
    if (seat.errors) seat.errors->Show(Numbered("error:{0}", seat.currentErrors));
    if (seat.isKick && index > 0) {
        if (seat.ViewImmunity) {
            if (seat.playerAnimation) seat.playerAnimation->Show("useImmunity");
            seat.ViewImmunity = false;
            ClearWaitTimer(index);
        }
        // Shown only when the state differs, so that repeated recounts do not set "kick" again.
        if (seat.playerAnimation && seat.playerAnimation->GetCurrentState() != "kick") seat.playerAnimation->Show("kick");
        return;
    }
    if (QuizRules::AtLimit(seat.currentErrors, seat.IsActivate)) WaiteWindow(id);
}

// A player at the error limit is not removed at once. The local player gets the immunity dialog, a
// bot is handed to BotController, and another person gets the timed wait in Waite. An immunity
// dialog that is already active is not set up a second time.
void QuizPlayingField::WaiteWindow(const std::string& ID) {
    const int i = GetIndexByID(ID);
    if (i < 0 || playerSettings[static_cast<std::size_t>(i)].isKick) return;
    if (i == 0) {
        if (_immunity && !_immunity->isActivate()) {
            const engine::Ref<QuizPlayingField> self(this);
            _immunity->Init(GetCurrentQuestion(), [self] {
                if (QuizPlayingField* field = self.Get()) ++field->_quizCompleteData.UseImmunity;
            });
        }
        return;
    }
    if (BotController* bots = Bots(); bots != nullptr && bots->IsBot(ID)) {
        bots->Waite(ID);
        return;
    }
    Waite(ID);
}

// Stops an earlier wait before starting a new one, so a seat has one timer and a repeated call
// begins the time afresh. The local seat and unknown ids are left out.
void QuizPlayingField::Waite(const std::string& ID) {
    const int i = GetIndexByID(ID);
    if (i <= 0 || playerSettings[static_cast<std::size_t>(i)].isKick) return;
    ClearWaitTimer(i);
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    seat.waiteTimer = StartRoutine(WaiteTimer(i, ID));
    seat.hasWaiteTimer = true;
}

// Gives an opponent 1 + 4 = 5 seconds to use an immunity, with the "wait" look after the first
// second. The id is taken by value because the routine runs on after the caller's string may be
// gone.
engine::Routine QuizPlayingField::WaiteTimer(int index, std::string ID) {
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(index)];
    seat.ViewImmunity = true;
    co_await engine::WaitForSeconds(1.0);
    if (!seat.hasWaiteTimer || seat.isKick) co_return;
    if (seat.playerAnimation) seat.playerAnimation->Show("wait");
    co_await engine::WaitForSeconds(4.0);
    // ViewImmunity is false once an immunity was used or the seat was reset, and then no removal
    // follows.
    if (!seat.hasWaiteTimer || !seat.ViewImmunity) co_return;
    // Cleared before Kick, which calls ClearWaitTimer: with the flag still set, that would stop
    // this very routine while it is running.
    seat.hasWaiteTimer = false;
    Kick(ID);
    CheckError(index, ID);
}

void QuizPlayingField::ClearWaitTimer(int index) {
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(index)];
    if (seat.hasWaiteTimer) StopRoutine(seat.waiteTimer);
    seat.hasWaiteTimer = false;
    seat.waiteTimer = {};
}

// Shows an opponent's immunity and ends the wait that would remove the seat. useImunity blocks a
// second showing until the next answer, since the same use may be reported more than once.
void QuizPlayingField::UseImmunity(const std::string& ID) {
    const int i = GetIndexByID(ID);
    if (i <= 0) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    if (seat.isKick || seat.useImunity) return;
    seat.useImunity = true;
    seat.ViewImmunity = false;
    ClearWaitTimer(i);
    if (seat.playerAnimation) seat.playerAnimation->Show("useImmunity");
    engine::SoundManager::PlayEffect("UseImmunity_Enemy_1");
}

// Removes a player once; a repeated call returns early. For the local player the match ends at
// once without paying the bank. For an opponent the wait is stopped, the reward rises and the end
// of the match is tested.
void QuizPlayingField::Kick(const std::string& ID) {
    const int i = GetIndexByID(ID);
    if (i < 0) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    if (seat.isKick) return;
    if (i == 0) {
        seat.isKick = true;
        ExitGame(false);
        return;
    }
    seat.ViewImmunity = false;
    ClearWaitTimer(i);
    seat.isKick = true;
    // Follows isKick, so this seat is no longer counted. With four players left a right answer is
    // worth 6 - 4 = 2 coins, with two left 4.
    coinsReward = 6 - GetUsersInGame();
    if (seat.playerAnimation) seat.playerAnimation->Show("kick");
    // A removed seat no longer keeps its lost-connection badge.
    NetWorkProblem(ID, true);
    CheckKick();
}

// Changes an opponent's badge only on a real change: "network:reconnect" appears only after
// "network:lost", so a normal answer does not overwrite another badge such as "useTicket".
void QuizPlayingField::NetWorkProblem(const std::string& userKey, bool connect) {
    const int i = GetIndexByID(userKey);
    if (i <= 0) return;
    ui::UIWidget* extra = playerSettings[static_cast<std::size_t>(i)].extra.Get();
    if (extra == nullptr) return;
    const bool lost = extra->GetCurrentState() == "network:lost";
    if (connect && lost) extra->Show("network:reconnect");
    if (!connect && !lost) extra->Show("network:lost");
}

// Leaves removed seats and those using or awaiting an immunity alone, so that a new question does
// not wipe their look.
void QuizPlayingField::SetDefault(const std::string& ID) {
    const int i = GetIndexByID(ID);
    if (i <= 0) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    if (seat.isKick || seat.useImunity || seat.ViewImmunity) return;
    if (seat.playerAnimation) seat.playerAnimation->Show("default");
}

// IsActivate is what the QuizRules limits read for this seat, so it has to agree with the badge
// set here. For the local player the match record gets it too, and FlyStartReward uses that.
void QuizPlayingField::SetExtry(const std::string& Id, bool isTrue, bool ticket) {
    const int i = GetIndexByID(Id);
    if (i < 0) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    if (seat.bonusActive) seat.bonusActive->Show(isTrue ? "extraTry:active" : "extraTry:inactive");
    if (seat.extra) seat.extra->Show(ticket ? "useTicket" : "hidden");
    seat.IsActivate = isTrue;
    if (i == 0) _quizCompleteData.isHasExtra = isTrue;
}

void QuizPlayingField::ViewFiftyFifty(const std::string& Id) {
    const int i = GetIndexByID(Id);
    if (i <= 0) return;
    if (ui::UIWidget* extra = playerSettings[static_cast<std::size_t>(i)].extra.Get()) extra->Show("useFiftyFifty");
}

// Sets the local player's picture and, when the frame is known, replaces the old frame. A blank or
// unknown frame keeps the present one, because the old object is destroyed only after the new
// template was found.
void QuizPlayingField::SetPlayerIcon(const std::string& sprite, const std::string& Frame) {
    if (playerSettings.empty()) return;
    PlayerSettings& seat = playerSettings[0];
    if (seat._avatars) seat._avatars->sprite = sprite;
    if (IsBlank(Frame)) return;
    economy::CollectionController* collections = economy::CollectionController::Instance();
    ui::TemplatePtr frame = collections != nullptr ? collections->GetPrefabByID("Frame", Frame) : nullptr;
    if (!frame || !seat.FrameRoot) return;
    if (seat.FrameGo) seat.FrameGo->Destroy();
    if (ui::WindowController* windows = ui::WindowController::Instance())
        seat.FrameGo = &windows->Builder().Instantiate(*frame, seat.FrameRoot.Get());
}

void QuizPlayingField::SetUserIcon(const std::string& id, const std::string& sprite, const std::string& Frame) {
    const int i = GetIndexByID(id);
    if (i < 0) return;
    if (engine::Image* avatar = playerSettings[static_cast<std::size_t>(i)]._avatars.Get()) avatar->sprite = sprite;
    SetFrame(i, Frame);
}

void QuizPlayingField::SetFrame(int index, const std::string& Frame) {
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(index)];
    economy::CollectionController* collections = economy::CollectionController::Instance();
    ui::TemplatePtr frame = collections != nullptr && !IsBlank(Frame) ? collections->GetPrefabByID("Frame", Frame) : nullptr;
    // The first frame stays: a seat that has one is skipped, so frames do not pile up. Clear frees
    // the seat for the next match.
    if (!frame || !seat.FrameRoot || seat.FrameGo) return;
    if (ui::WindowController* windows = ui::WindowController::Instance())
        seat.FrameGo = &windows->Builder().Instantiate(*frame, seat.FrameRoot.Get());
    // Reload replaces the match record, so it sets this again from the frames that opponents
    // already wear.
    _quizCompleteData.HasKing = true;
}

// Empties a seat for the next match. The wait is stopped first; left running, it could act on
// whoever sits here next. The emoji references are dropped here, and their objects are destroyed
// in ClearPref.
void QuizPlayingField::ResetSeat(int index) {
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(index)];
    ClearWaitTimer(index);
    seat.isKick = false;
    seat.currentErrors = 0;
    seat.IsActivate = false;
    seat.isAnswer = false;
    seat._EmojiSettings.clear();
    seat.ID.clear();
    seat.useImunity = false;
    seat.ViewImmunity = false;
    seat.NotAnswer = false;
    if (seat.extra) seat.extra->Show("hidden");
    if (seat.playerAnimation) seat.playerAnimation->Show("default");
    if (seat.errors) seat.errors->Show("error:0");
    if (seat.bonusActive) seat.bonusActive->Show("extraTry:inactive");
    if (seat.FrameGo) seat.FrameGo->Destroy();
    // Set to null so that SetFrame, which skips a seat with a frame, can give the next player one.
    seat.FrameGo = nullptr;
    // Opponents' pictures go back to the plain placeholder; the avatar
    // loading puts the match's pictures on.
    if (index > 0 && seat._avatars) seat._avatars->sprite.clear();
}

// ---- [SECTION] emoji and bonuses --------------------------------------------------------------

void QuizPlayingField::SetEmoji(const std::string& id, const std::string& pack) {
    if (EmojiController* emoji = EmojiController::Instance()) emoji->SetEmoji(id, pack);
}

void QuizPlayingField::SetExtraTry(const std::string& id, bool hasExtraTry, bool useTicket) {
    if (QuizeBonusController* bonuses = QuizeBonusController::Instance())
        bonuses->SetExtraTry(id, hasExtraTry, useTicket);
}

// Adds one emoji to a player's seat, hidden until it is played. The order of the calls fixes the
// numbers: the third call for a player creates index 2, the one PlayEmoji takes. A template
// without an EmojiSettings component gets one added.
void QuizPlayingField::InitEmoji(const std::string& id, const ui::TemplatePtr& go) {
    const int i = GetIndexByID(id);
    ui::WindowController* windows = ui::WindowController::Instance();
    if (i < 0 || !go || windows == nullptr) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    if (!seat.EmojiRoot) return;
    engine::GameObject& object = windows->Builder().Instantiate(*go, seat.EmojiRoot.Get(), false);
    object.SetActive(false);
    _PlayersPref.emplace_back(&object);
    EmojiSettings* emoji = object.GetComponent<EmojiSettings>();
    if (emoji == nullptr) emoji = &object.AddComponent<EmojiSettings>();
    seat._EmojiSettings.emplace_back(emoji);
    const std::size_t k = seat._EmojiSettings.size() - 1;
    // Only the local player has emoji buttons; button k shows the picture of that player's emoji
    // k.
    if (i == 0 && k < _emojiIcons.size() && _emojiIcons[k]) _emojiIcons[k]->sprite = emoji->GetEmojiSprite();
}

bool QuizPlayingField::CheckEmoji(const std::string& id) const {
    const int i = GetIndexByID(id);
    if (i < 0) return false;
    const auto& list = playerSettings[static_cast<std::size_t>(i)]._EmojiSettings;
    return std::any_of(list.begin(), list.end(), [](const engine::Ref<EmojiSettings>& e) { return e && e->IsPlay(); });
}

// _PlayersPref holds the emoji objects of all seats, so one pass removes them. The seats'
// references go as well, because they point to components of those objects.
void QuizPlayingField::ClearPref() {
    for (engine::Ref<engine::GameObject>& object : _PlayersPref)
        if (object) object->Destroy();
    _PlayersPref.clear();
    for (PlayerSettings& seat : playerSettings) seat._EmojiSettings.clear();
}

void QuizPlayingField::PlayEmoji(const std::string& ID, int emojiIndex, bool isBots) {
    const int i = GetIndexByID(ID);
    if (i < 0) return;
    PlayerSettings& seat = playerSettings[static_cast<std::size_t>(i)];
    if (seat.isKick) return;
    // A bot that has reached its error limit plays no emoji; a person's emoji is still shown.
    if (isBots && seat.currentErrors == QuizRules::ErrorLimit(seat.IsActivate)) return;
    // Checked because the index can come from another player, whose emoji may not be loaded here
    // yet.
    if (emojiIndex < 0 || emojiIndex >= static_cast<int>(seat._EmojiSettings.size())) return;
    if (EmojiSettings* emoji = seat._EmojiSettings[static_cast<std::size_t>(emojiIndex)].Get())
        emoji->PlayAnimation(isBots);
}

// Spends one fifty-fifty while the question is open. With no disabled answer two wrong ones go,
// with one already disabled just one more, and with two or more nothing is spent.
void QuizPlayingField::OnFiftyFiftyPressed() {
    engine::SoundManager::PlayEffect("ClickDefault_1");
    if (SaveController::GetFiftyFifty() <= 0 || playerClickButton || !startGame) return;
    const int disabled = static_cast<int>(std::count_if(answerButton.begin(), answerButton.end(), [](const AnswerButtons& b) {
        return b.Widget && b.Widget->GetCurrentState() == "disabled";
    }));
    if (disabled >= 2) return;
    SaveController::UpdateFiftyFifty(SaveController::GetFiftyFifty() - 1);
    if (_fiftyText) _fiftyText->text = std::to_string(SaveController::GetFiftyFifty());
    UseFiftyFiftyBonus(disabled == 0 ? 2 : 1);
}

void QuizPlayingField::UseFiftyFiftyBonus(int checkCount) {
    engine::SoundManager::PlayEffect("UseFiftyFifty_Player_1");
    for (int n = 0; n < checkCount; ++n) {
        // Collected anew on each pass, so the answer disabled just before is no longer a
        // candidate. With four answers and two passes, three and then two wrong ones are open to
        // choice, which leaves the right answer and one wrong.
        std::vector<int> candidates;
        for (int i = 0; i < static_cast<int>(answerButton.size()); ++i) {
            const AnswerButtons& b = answerButton[static_cast<std::size_t>(i)];
            if (i != CorrectAnswer && b.Widget && b.Widget->GetCurrentState() != "disabled") candidates.push_back(i);
        }
        if (candidates.empty()) break;
        const int pick = candidates[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(candidates.size())))];
        AnswerButtons& b = answerButton[static_cast<std::size_t>(pick)];
        b.Widget->Show("disabled");
        // The listener is removed as well, because the "disabled" look alone would not stop
        // ChangePlayerButtonState from counting a press.
        if (b.Button) b.Button->RemoveAllListeners();
    }
    ++_quizCompleteData.UseFiftyFifty;
    MissionUpdate(MissionUpdate::BonusUse, "FiftyFifty", 1);
    if (IMode* mode = Mode()) mode->SendBonusFiftyFifty();
}

// ---- [SECTION] flights ----------------------------------------------------------------------

engine::Vector3 QuizPlayingField::WorldOf(const engine::GameObject* object) const {
    // An object that is null or has no RectTransform gives the zero position, so a flight still
    // runs, from or to the origin.
    const engine::RectTransform* rect = object != nullptr ? engine::RectTransform::Of(*object) : nullptr;
    return rect != nullptr ? rect->WorldPosition() : engine::Vector3{};
}

void QuizPlayingField::Fly(const ui::TemplatePtr& pref, engine::Vector3 from, engine::Vector3 to,
                           std::function<void()> complete) {
    ui::WindowController* windows = ui::WindowController::Instance();
    // Without a template, the window controller or a parent there is no flight, but the callback
    // still runs, so the counter text is brought up to date.
    if (!pref || windows == nullptr || !_flights) {
        if (complete) complete();
        return;
    }
    engine::GameObject& token = windows->Builder().Instantiate(*pref, _flights.Get());
    if (auto* prize = token.GetComponent<economy::Prize>()) prize->SetPosition({from.x, from.y}, {to.x, to.y});
    token.AddComponent<QuizFlight>().Begin(from, to, std::move(complete));
}

// The bank is credited at take-off and the text follows at landing, so a match that ends during
// the flight still pays these coins.
void QuizPlayingField::FlyCoinsReward(const std::string& ID) {
    const int i = GetIndexByID(ID);
    if (i < 0) return;
    UpdateBank(coinsReward);
    const engine::Ref<QuizPlayingField> self(this);
    const engine::GameObject* avatar = playerSettings[static_cast<std::size_t>(i)]._avatars
                                           ? &playerSettings[static_cast<std::size_t>(i)]._avatars->GetGameObject()
                                           : nullptr;
    Fly(_coinPrize, WorldOf(avatar), WorldOf(_bankAnchor.Get()), [self] {
        QuizPlayingField* field = self.Get();
        if (field == nullptr) return;
        if (ui::EffectController* effects = ui::EffectController::Instance(); effects != nullptr && field->_flights)
            effects->CreateCoinEffect(field->WorldOf(field->_bankAnchor.Get()), *field->_flights);
        // Shows the whole bank at the moment of landing. With 4 in the bank and two single coins
        // in the air, the first landing already writes 6.
        if (field->_bankText) field->_bankText->text = "@ " + std::to_string(field->safeBankValue.Val());
    });
}

void QuizPlayingField::UpdateBank(int value) { safeBankValue.Val(safeBankValue.Val() + value); }

void QuizPlayingField::UpdateStar(int value) { safeStarValue.Val(safeStarValue.Val() + value); }

// Takes the step for the player's upgrade from the first container of the settings. The saved
// index is clamped, so with five steps an index of 7 uses step 4; without settings or steps the
// factor is 1.
double QuizPlayingField::StarMultiplier() {
    const auto settings = persistence::Misc::GetstarsCatcher();
    if (!settings || settings->Containers._Containers.empty()) return 1.0;
    const auto& steps = settings->Containers._Containers.front().improvement;
    if (steps.empty()) return 1.0;
    const int index = std::clamp(SaveController::GetUpgradeMultiplierIndex(), 0, static_cast<int>(steps.size()) - 1);
    return steps[static_cast<std::size_t>(index)].Improvement;
}

// The stars for one point of difficulty. With the default rounding mode a multiplier of 1.5 gives
// 2, and 2.5 gives 2 as well.
int QuizPlayingField::StarReward() const {
    if (!_quizCompleteData.IsActivateStarcatcherTimer) return 1;
    return static_cast<int>(std::nearbyint(StarMultiplier()));   // halves to the even neighbour
}

engine::Routine QuizPlayingField::FlyStarReward(int difficulty) {
    // The answer's stars count at once, so a match that ends while they are
    // still flying keeps all of them; the counter text follows the landings.
    const engine::Ref<QuizPlayingField> self(this);
    const int each = StarReward();
    const int before = safeStarValue.Val();
    UpdateStar(each * std::max(0, difficulty));
    for (int i = 0; i < difficulty; ++i) {
        // Each landing shows its own step: with 10 stars before, 2 per token and difficulty 3, the
        // total is 16 at once and the text goes 12, 14, 16.
        const int shown = before + each * (i + 1);
        const engine::GameObject* from = _questionActive ? &_questionActive->GetGameObject() : nullptr;
        // The tokens start 40 units apart in a row. Five of them stand at -80, -40, 0, 40 and 80
        // around the question text.
        const engine::Vector3 start = Shifted(WorldOf(from), static_cast<float>(i - 2) * 40.0f);
        Fly(_starPrize, start, WorldOf(_starsAnchor.Get()), [self, shown] {
            QuizPlayingField* field = self.Get();
            if (field == nullptr) return;
            if (ui::EffectController* effects = ui::EffectController::Instance(); effects != nullptr && field->_flights)
                effects->CreateStarEffect(field->WorldOf(field->_starsAnchor.Get()), *field->_flights);
            if (field->_starsText) field->_starsText->text = std::to_string(shown);
        });
        co_await engine::WaitForSeconds(starsDelay);
    }
}

void QuizPlayingField::ShowStarsMultiplier(bool show) {
    if (_multiplierObject) _multiplierObject->SetActive(show);
}

// Update calls this on each frame after startRewardTimer, and isFlyStartReward lets it through
// once per match. The flag is set before the bonuses are tested, so a match without any is settled
// too. The two debug switches bypass that limit.
void QuizPlayingField::FlyStartReward() {
    if (isFlyStartReward && !DebugExtraTry && !DebugStarcatcherTimerBonus) return;
    isFlyStartReward = true;
    const bool extra = _quizCompleteData.isHasExtra || DebugExtraTry;
    const bool catcher = _quizCompleteData.IsActivateStarcatcherTimer || DebugStarcatcherTimerBonus;
    if (!extra && !catcher) return;
    const engine::Ref<QuizPlayingField> self(this);
    const engine::Vector3 centre = WorldOf(_flights.Get());
    // With both bonuses the tokens start 60 units left and right of the centre; a single one
    // starts in the middle.
    const float offset = extra && catcher ? 60.0f : 0.0f;
    ui::TemplatePtr token = _starPrize;
    if (extra) {
        Fly(token, Shifted(centre, -offset),
            WorldOf(playerSettings.empty() ? nullptr : playerSettings[0].bonusActive ? &playerSettings[0].bonusActive->GetGameObject() : nullptr),
            [self] {
                QuizPlayingField* field = self.Get();
                // Tested again at landing, because the flight takes time and the screen or the
                // badge may be gone by then.
                if (field == nullptr || !field->_flights || field->playerSettings.empty() || !field->playerSettings[0].bonusActive)
                    return;
                if (ui::EffectController* effects = ui::EffectController::Instance())
                    effects->CreateExtraEffect(field->WorldOf(&field->playerSettings[0].bonusActive->GetGameObject()),
                                               *field->_flights);
            });
    }
    if (catcher) {
        Fly(token, Shifted(centre, offset), WorldOf(_starsAnchor.Get()), [self] {
            QuizPlayingField* field = self.Get();
            if (field == nullptr) return;
            field->ShowStarsMultiplier(true);
            if (field->_multiplierText) {
                // A whole multiplier is written without decimals, so 2.0 becomes "x2". Otherwise
                // the first three characters of std::to_string are kept: 1.5 gives "1.500000" and
                // is shown as "x1.5".
                const double m = StarMultiplier();
                const double whole = std::floor(m);
                field->_multiplierText->text =
                    "x" + (m == whole ? std::to_string(static_cast<int>(whole)) : std::to_string(m).substr(0, 3));
            }
            if (ui::EffectController* effects = ui::EffectController::Instance(); effects != nullptr && field->_flights)
                effects->CreateStarcatcherEffect(field->WorldOf(field->_starsAnchor.Get()), *field->_flights);
        });
    }
}

}  // namespace quiz
