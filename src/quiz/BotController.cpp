// BotController: creating bots, their per-question timing and decisions,
// and their immunity or removal at the error limit.
#include "quiz/BotController.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/RoutineWaits.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "quiz/QuizController.h"

namespace quiz {
namespace {

bool IsBlank(const std::string& text) {
    // Empty text counts as blank, since all_of is true for an empty range. The cast is needed
    // because isspace is undefined for negative char values.
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// The integer value of a room list entry; 0 when it is not a number.
int IntValue(const IMode::Snapshot& s) {
    const auto v = s.Value();
    try {
        // Numbers are cut towards zero (2.9 gives 2). Text goes through stoi, which throws when it
        // has no leading number; the catch then leads to 0.
        if (v.is_number()) return static_cast<int>(v.get<double>());
        if (v.is_string()) return std::stoi(v.get<std::string>());
    } catch (const std::exception&) {
    }
    return 0;
}

// Null when either the controller or its screen is absent, so callers test the result. They ask
// again at each use instead of storing it.
IQuizField* Field() {
    auto* quiz = QuizController::Instance();
    return quiz != nullptr ? quiz->Field() : nullptr;
}

// Stands in for a strategy without answers. It is static because callers keep a reference to it.
const BotController::Answers& DefaultEntry() {
    static const BotController::Answers entry{};
    return entry;
}

}  // namespace

void BotController::Init() {
    bots = persistence::Misc::GetBotStrategy("BotStrategySetting", false);
    botsFive = persistence::Misc::GetBotStrategyFive();
}

void BotController::SetTutorialQuiz(BotStrategy& strategy, int quiz) {
    strategy.isTutorialBots = true;
    // A negative `quiz` turns into a huge index, so at() throws for it as well, before any
    // override is copied.
    const auto& t = strategy._TutorialAnswer.at(static_cast<std::size_t>(quiz));
    strategy.useImmunity = t.useImmunity;
    strategy.ImmunityCount = t.ImmunityCount;
    strategy.HasExtray = t.HasExtray;
    strategy.HasTicket = t.HasTicket;
    strategy.MaxFiftyFifty = t.MaxFiftyFifty;
    strategy.MaxError = t.MaxError;
    strategy._Answers = t._Answers;
    strategy.EmojiPack = t.EmojiPack;
    strategy.Frame = t.Frame;
    strategy.AvatarIndex = t.AvatarIndex;
}

void BotController::CreateBots() {
    if (!botsFive) Init();
    try {
        const int counter = persistence::SaveController::GetQuizCounter();
        if (counter < 0) throw std::out_of_range("negative match counter");
        // The overrides are written into the shared offline set, and CreateBot then copies the
        // result into the bot. A strategy without an entry for this match throws and ends the
        // loop, leaving the bots made before it in place.
        for (auto& strategy : botsFive->_strategy) {
            SetTutorialQuiz(strategy, counter);
            CreateBot(strategy, strategy.AvatarIndex);
        }
    } catch (const std::exception& e) {
        engine::Log::Info(std::string("CreateBots= ") + e.what());
    }
}

void BotController::SetBots(const IMode::Snapshot& child, const IMode::Snapshot& avatars) {
    // Clearing comes before the check for an empty set, so bots of an earlier room are gone even
    // when none can be seated.
    Clear();
    if (!bots) Init();
    if (bots->_strategy.empty()) {
        engine::Log::Error("BotController: the online strategy set is empty; the room's bots are not seated");
        return;
    }
    const auto strategies = child.Children();
    const auto avatarList = avatars.Children();
    for (std::size_t i = 0; i < strategies.size(); ++i) {
        int s = IntValue(strategies[i]);
        const int a = i < avatarList.size() ? IntValue(avatarList[i]) : 0;
        // The lists are paired by position, and bad entries fall back to 0. With three strategies,
        // the lists [1, 9] and [4] give strategy 1 with avatar 4, then strategy 0 with avatar 0.
        if (s < 0 || static_cast<std::size_t>(s) >= bots->_strategy.size()) s = 0;
        CreateBot(bots->_strategy[static_cast<std::size_t>(s)], a);
    }
}

std::string BotController::NewBotId() {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string guid;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
        int nibble = engine::Random::Range(0, 16);
        if (i == 12) nibble = 4;                     // version 4 (random)
        // Keeps the two low bits and adds 8, so the digit is 8, 9, a or b: 13 becomes 1, then 9.
        if (i == 16) nibble = 8 + (nibble & 0x3);    // the variant of RFC 4122
        guid += Hex[nibble];
    }
    return guid + BotIdSuffix;
}

void BotController::CreateBot(const BotStrategy& botStrategy, int avatarIndex) {
    isActivate = true;
    BotSettings bot;
    bot.ID = NewBotId();
    bot._BotStrategy = botStrategy;
    // The bot joins the list even without a screen. Its strategyIndex is still -1, which keeps
    // GetBotAnswer from using it until InitTimer has run.
    currentBots.push_back(bot);
    IQuizField* field = Field();
    if (field != nullptr) {
        field->SetEmoji(bot.ID, botStrategy.EmojiPack);
        field->SetUsers(bot.ID);
    }
    std::string frame = botStrategy.Frame;
    auto* quiz = QuizController::Instance();
    // An offer frame replaces only a frame the strategy already has; a bot with a blank frame
    // keeps it blank during an offer.
    if (!IsBlank(frame) && quiz != nullptr && quiz->Hooks().actualOfferFrame) {
        const std::string offerFrame = quiz->Hooks().actualOfferFrame();
        if (!IsBlank(offerFrame)) frame = offerFrame;
    }
    if (quiz != nullptr && quiz->Hooks().botAvatar) quiz->Hooks().botAvatar(bot.ID, avatarIndex, frame);
}

void BotController::InitializedExtraTry() {
    IQuizField* field = Field();
    if (field == nullptr) return;
    for (const auto& bot : currentBots)
        field->SetExtry(bot.ID, bot._BotStrategy.HasExtray, bot._BotStrategy.HasTicket);
}

int BotController::BotErrors(const std::string& id) const {
    const IQuizField* field = Field();
    return field != nullptr ? field->GetWrongByID(id) : 0;
}

void BotController::InitTimer() {
    if (!isActivate) return;
    IQuizField* field = Field();
    for (auto& bot : currentBots) {
        const auto& answers = bot._BotStrategy._Answers;
        // The index starts at -1, so the first question uses entry 0. After the last entry it
        // wraps: three entries run 0, 1, 2, 0.
        bot.strategyIndex = answers.empty() ? 0 : (bot.strategyIndex + 1) % static_cast<int>(answers.size());
        const Answers& e = answers.empty() ? DefaultEntry() : answers[static_cast<std::size_t>(bot.strategyIndex)];
        bot.Timer = quickAnswers ? 3.0f : e.timer;
        bot.Quick = false;
        bot.isAnswer = false;
        bot.isUseFiftyFifty = e.UseFiftyFifty;
        bot.FiftyFiftyTimer = e.FiftyFiftyTimer;
        if (bot.currentFiftyfifty >= bot._BotStrategy.MaxFiftyFifty) bot.isUseFiftyFifty = false;
        // A fifty-fifty needs an entry that asks for it, uses left, and errors already at the
        // limit. With MaxError 3, a bot with two errors shows none and one with three may.
        if (BotErrors(bot.ID) < bot._BotStrategy.MaxError) bot.isUseFiftyFifty = false;
        if (!bot.isKick && !bot.ViewImmunity && field != nullptr) field->SetDefault(bot.ID);
    }
}

bool BotController::GetAnswer(const Answers& entry, bool isTutorial, const std::string& botID, int difficulty) const {
    if (DebugWrong) return false;
    auto* quiz = QuizController::Instance();
    if (isTutorial && quiz != nullptr && quiz->FirstBotsGame()) {
        const IQuizField* field = quiz->Field();
        const int p = field != nullptr ? field->GetWrongByID(QuizController::LocalPlayerId()) : 0;
        const int b = field != nullptr ? field->GetWrongByID(botID) : 0;
        IMode* mode = quiz->CurrentMode.get();
        const bool playerRight = mode != nullptr && mode->IsAnswerPlayer() && mode->AnswerPlayer();
        // In the first bots game the authored answer counts only if the player was right or the
        // bot has at least as many errors. With the player wrong and errors at 2 against the bot's
        // 1, the bot answers wrongly.
        return (playerRight || b >= p) ? entry.TutorialAnswer : false;
    }
    // botsAnswer is the highest difficulty the bot gets right: 3 passes difficulties 1 to 3 and
    // fails 4.
    return entry.botsAnswer >= difficulty;
}

void BotController::GetBotAnswer(double startTime, double CurrentTimer, int difficulty, bool isAnswerPlayer) {
    (void)isAnswerPlayer;
    if (!isActivate) return;
    _currentDifficulty = difficulty;
    const double elapsed = CurrentTimer - startTime;
    // By index: an answer can end the match, which may clear the list.
    for (std::size_t i = 0; i < currentBots.size(); ++i) {
        BotSettings& bot = currentBots[i];
        if (bot.isKick || bot.isAnswer || bot.ViewImmunity || bot.strategyIndex < 0) continue;
        IQuizField* field = Field();
        // This comes before the answer check, so a frame that passes both times still shows the
        // fifty-fifty first. If the answer falls due in an earlier frame, the fifty-fifty is not
        // shown, because answered bots are skipped.
        if (elapsed > bot.FiftyFiftyTimer && bot.isUseFiftyFifty) {
            if (field != nullptr) field->ViewFiftyFifty(bot.ID);
            bot.isUseFiftyFifty = false;
            ++bot.currentFiftyfifty;
        }
        if (elapsed < bot.Timer) continue;
        const auto& answers = bot._BotStrategy._Answers;
        const Answers& e = answers.empty() ? DefaultEntry() : answers[static_cast<std::size_t>(bot.strategyIndex)];
        const bool r = GetAnswer(e, bot._BotStrategy.isTutorial(), bot.ID, difficulty);
        // The id and emoji are copied because UpdateUserAnswer may clear the list, after which
        // `bot` and `e` would dangle. For the same reason the flags are set before that call and
        // nothing reads `bot` after it.
        const std::string id = bot.ID;
        const int emoji = e.EmojiIndex;
        if (field != nullptr) field->Answer(id, r);
        bot.isAnswer = true;
        bot.Quick = false;
        bot.UseImmunity = false;
        if (auto* quiz = QuizController::Instance()) quiz->UpdateUserAnswer(id, true, r);
        // The screen is looked up again because the answer may have ended the match. An index of
        // -1 means no emoji.
        if (emoji != -1 && (field = Field()) != nullptr) field->PlayEmoji(id, emoji, true);
    }
}

bool BotController::Waite(const std::string& ID) {
    if (!isActivate) return false;
    const auto it = std::find_if(currentBots.begin(), currentBots.end(), [&](const BotSettings& b) { return b.ID == ID; });
    if (it == currentBots.end()) return false;
    if (IQuizField* field = Field()) field->Waite(ID);
    // The bot is passed by position, since pointers into the vector break when it grows or is
    // cleared.
    StartRoutine(StartWaite(static_cast<int>(it - currentBots.begin())));
    return true;
}

bool BotController::IsBot(const std::string& ID) const { return isActivate && FindBot(ID) != nullptr; }

const BotController::BotSettings* BotController::FindBot(const std::string& ID) const {
    for (const auto& bot : currentBots)
        if (bot.ID == ID) return &bot;
    return nullptr;
}

// The pointer holds only while the list is unchanged, so routines look the bot up again after each
// wait.
BotController::BotSettings* BotController::FindBot(const std::string& ID) {
    for (auto& bot : currentBots)
        if (bot.ID == ID) return &bot;
    return nullptr;
}

void BotController::Clear() {
    // Routines already waiting are not stopped here. When they resume they no longer find their id
    // and end without effect.
    isActivate = false;
    currentBots.clear();
}

engine::Routine BotController::StartWaite(int botIndex) {
    if (botIndex < 0 || static_cast<std::size_t>(botIndex) >= currentBots.size()) co_return;
    // The id ties the steps to this bot: a later match's bots are never touched.
    const std::string id = currentBots[static_cast<std::size_t>(botIndex)].ID;
    {
        BotSettings& bot = currentBots[static_cast<std::size_t>(botIndex)];
        // While this is set, GetBotAnswer skips the bot. On the way to Kick it stays set, so the
        // bot gives no answers during the delay before its removal.
        bot.ViewImmunity = true;
        const auto& strategy = bot._BotStrategy;
        if (strategy.useImmunity && strategy.ImmunityCount != 0) {
            ++bot.immunityCount;
            // The attempt is counted first, then compared: with ImmunityCount 1 the first limit
            // gives 1 >= 1 and is survived, the second gives 2 and leads to Kick.
            if (strategy.ImmunityCount >= bot.immunityCount) {
                co_await engine::WaitForSeconds(engine::Random::Range(0.5f, 2.0f));
                // The list may have changed during the wait, so `bot` and `strategy` must not be
                // used from here on.
                BotSettings* waiting = FindBot(id);
                if (currentBots.empty() || waiting == nullptr) co_return;
                waiting->UseImmunity = true;
                waiting->ViewImmunity = false;
                IQuizField* field = Field();
                if (auto* quiz = QuizController::Instance())
                    quiz->UseImmunity(id, field != nullptr ? field->GetCurrentQuestion() : 0);
                co_return;
            }
        }
    }
    // No wait has happened on this path, so the index still names the same bot.
    co_await Kick(botIndex);
}

engine::Routine BotController::Kick(int botIndex) {
    if (botIndex < 0 || static_cast<std::size_t>(botIndex) >= currentBots.size()) co_return;
    const std::string id = currentBots[static_cast<std::size_t>(botIndex)].ID;
    co_await engine::WaitForSeconds(5.0);
    BotSettings* removed = FindBot(id);
    if (currentBots.empty() || removed == nullptr) co_return;
    // The bot is marked as removed before SetLost is called, so code reached from there already
    // sees it as out.
    removed->isKick = true;
    if (IQuizField* field = Field()) field->Kick(id);
    if (auto* quiz = QuizController::Instance()) quiz->SetLost();
}

}  // namespace quiz
