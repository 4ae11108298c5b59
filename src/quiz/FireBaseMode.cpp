// FireBaseMode and ConnectRoomHooks: see FireBaseMode.h.
#include "quiz/FireBaseMode.h"

#include <charconv>
#include <cmath>

#include "engine/Log.h"
#include "online/FireBaseController.h"
#include "online/RoomHooks.h"
#include "quiz/BotController.h"
#include "quiz/EmojiController.h"
#include "quiz/QuestionParse.h"
#include "quiz/QuizController.h"
#include "quiz/QuizeBonusController.h"

namespace quiz {

namespace {

// Connects the online match in both directions. Local events are forwarded to the cloud
// controller, while a table of callbacks handed to that controller carries room events back into
// the match model, the bots and the screen. A room question runs from the question hook through
// the current mode's UpdateData to AddQuestion, which parses it before the field gets it.
// Singletons are looked up at the moment of the call and tested for null, so a callback that finds
// its target absent does nothing.
online::FireBaseController* Cloud() { return online::FireBaseController::Instance(); }

// A number or decimal text; false when neither.
bool IntOf(const nlohmann::json& v, int& out) {
    if (v.is_number_integer()) {
        out = v.get<int>();
        return true;
    }
    // A float counts only when it is whole: 3.0 gives 3, while 3.5 falls through and, not being a
    // string, ends as false.
    if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()) {
        out = static_cast<int>(v.get<double>());
        return true;
    }
    if (!v.is_string()) return false;
    const std::string& t = v.get_ref<const std::string&>();
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole text has to be consumed: "12" passes, while "12a" stops at the letter and is
    // refused. By then out already holds 12, so a caller must not use it after a false result.
    return ec == std::errc() && end == t.data() + t.size();
}

}  // namespace

void FireBaseMode::Disconect(bool isWin) {
    if (auto* cloud = Cloud()) cloud->Disconect(isWin);
    if (auto* quiz = QuizController::Instance()) quiz->Clear();
}

void FireBaseMode::UseImmunity(int currentQuestion) {
    if (auto* cloud = Cloud()) cloud->UseImmunity(currentQuestion);
}

void FireBaseMode::ResetUserAnswer() {
    _isAnswerPlayer = false;
    if (auto* cloud = Cloud()) cloud->ResetUserAnswer();
}

void FireBaseMode::TimeOver() {
    if (auto* quiz = QuizController::Instance()) quiz->TimeOver();
}

void FireBaseMode::QuizeSubscribe() {
    if (auto* cloud = Cloud()) cloud->QuizeSubscribe();
}

void FireBaseMode::LoadQuestion() {
    if (auto* cloud = Cloud()) cloud->LoadQuestion();
}

void FireBaseMode::SetPlayerAnswer(int currentQuestion, bool isTrue, int checkQuestionCount) {
    if (auto* cloud = Cloud()) cloud->SetPlayerAnswer(currentQuestion, isTrue, checkQuestionCount);
    // The hook runs before the two fields below change, so a hook that asks this mode for the
    // answer still sees the previous state.
    if (auto* quiz = QuizController::Instance(); quiz != nullptr && quiz->Hooks().duelCorrectAnswer) {
        quiz->Hooks().duelCorrectAnswer(isTrue);
    }
    PlayerAnswer = isTrue;
    _isAnswerPlayer = true;
}

void FireBaseMode::SendEmoji(int index) {
    if (auto* cloud = Cloud()) cloud->SendEmoji(index);
}

void FireBaseMode::SendBonusFiftyFifty() {
    if (auto* cloud = Cloud()) cloud->SendFiftyFifty();
}

void FireBaseMode::UpdateData(const std::string& key, const Snapshot& child) {
    AddQuestion(key, child);
    auto* quiz = QuizController::Instance();
    if (quiz == nullptr || quiz->Field() == nullptr) return;
    // The test follows each delivery, also one whose record was skipped. The hook therefore fires
    // at the fourth loaded question and again on later calls, and whoever sets it has to accept
    // repeats.
    if (quiz->Field()->GetCurrentQuestion() > 3 && quiz->Hooks().questionsReady) quiz->Hooks().questionsReady();
}

bool FireBaseMode::AddQuestion(const std::string& key, const Snapshot& q) {
    std::string tag;
    for (const Snapshot& t : q.Child("tags").Children()) {
        if (t.Value() == "Picture") tag = "Picture";
    }
    int index = 0;
    int difficulty = 0;
    // Wrapping the key as a JSON string lets IntOf read it as decimal text, so the key "7" becomes
    // index 7.
    if (!IntOf(nlohmann::json(key), index) || !IntOf(q.Child("hard_level").Value(), difficulty)) {
        engine::Log::Error("AddQuestion: question \"" + key + "\" has no readable index or hard_level; skipped");
        return false;
    }
    const nlohmann::json title = q.Child("title").Value();
    std::vector<QuestionParse::AnswerButton> answers;
    for (const Snapshot& a : q.Child("answers").Children()) {
        const nlohmann::json text = a.Child("text").Value();
        int mark = 0;
        // A failed read can leave a partial number behind, as "1x" would leave 1, so mark goes
        // back to 0 and the answer counts as wrong.
        if (!IntOf(a.Child("true_answer").Value(), mark)) mark = 0;
        answers.push_back({text.is_string() ? text.get<std::string>() : std::string(), mark == 1});
    }
    // Answers whose text is not a string were kept above with an empty text, so this checks the
    // number of entries and not their content.
    if (answers.size() != 4) {
        engine::Log::Error("AddQuestion: question \"" + key + "\" does not have four answers; skipped");
        return false;
    }
    auto* quiz = QuizController::Instance();
    // With no screen registered the question is dropped, and unlike the two cases above nothing is
    // logged.
    if (quiz == nullptr || quiz->Field() == nullptr) return false;
    auto question =
        QuestionParse::CreateQuestion(tag, difficulty, std::move(answers), title.is_string() ? title.get<std::string>() : "");
    if (const nlohmann::json id = q.Child("id").Value(); id.is_string()) question.Id = id.get<std::string>();
    // By the field's contract an index that is already present keeps its first question; a
    // repeated key still returns true here.
    quiz->Field()->AddQuestion(index, std::move(question));
    return true;
}

// The cloud controller must exist before this call: without it the function returns at once and
// the sources passed in are lost, so no hook gets set.
void ConnectRoomHooks(RoomHookSources sources) {
    online::FireBaseController* cloud = Cloud();
    if (cloud == nullptr) return;
    // Finds the screen anew on each call instead of capturing a pointer, so the hooks may be set
    // before a screen registers and do not hold on to an old one.
    auto field = [] {
        auto* quiz = QuizController::Instance();
        return quiz != nullptr ? quiz->Field() : nullptr;
    };
    online::RoomHooks h;
    h.publicCard = std::move(sources.publicCard);
    h.language = std::move(sources.language);
    h.isStartFindGame = std::move(sources.isStartFindGame);
    // The source function is moved into the closure and may be empty, hence the test before it is
    // called. The other sources are passed on as they are, empty or not.
    h.clearFindGame = [clear = std::move(sources.clearFindGame), field] {
        if (clear) clear();
        if (IQuizField* f = field()) f->Clear();
    };
    h.clearMatch = [] {
        if (auto* quiz = QuizController::Instance()) quiz->Clear();
    };
    // Before a room seats its players: the emoji registrations, the bonus
    // badges and the opponents' seat ids of the last room go.
    h.clearSeats = [field] {
        if (auto* emoji = EmojiController::Instance()) emoji->Clear();
        if (auto* bonus = QuizeBonusController::Instance()) bonus->Clear();
        if (IQuizField* f = field()) f->ClearID();
    };
    h.seatPlayer = [field](const std::string& uid) {
        if (IQuizField* f = field()) {
            f->SetUsers(uid);
            f->SetEmoji(uid, "");
        }
    };
    h.setExtraTry = [field](const std::string& uid, bool extraTry, bool ticket) {
        if (IQuizField* f = field()) f->SetExtraTry(uid, extraTry, ticket);
    };
    h.clearBotsAndQuestions = [field] {
        if (auto* quiz = QuizController::Instance()) quiz->Clear();
        if (auto* bots = BotController::Instance()) bots->Clear();
        if (IQuizField* f = field()) f->ClearQuestion();
    };
    h.setStartTimer = [](double start) {
        if (auto* quiz = QuizController::Instance()) quiz->SetStartTimer(start);
    };
    h.setBots = [](const online::RoomHooks::Snapshot& strategies, const online::RoomHooks::Snapshot& avatars) {
        if (auto* bots = BotController::Instance()) bots->SetBots(strategies, avatars);
    };
    h.spendEnergy = std::move(sources.spendEnergy);
    h.userAvatar = std::move(sources.userAvatar);
    h.hasSeat = [field](const std::string& uid) {
        IQuizField* f = field();
        return f != nullptr && f->HasKey(uid);
    };
    h.kick = [](const std::string& uid) {
        if (auto* quiz = QuizController::Instance()) {
            quiz->Kick(uid);
            // The model removes only a player it holds answers of; one who
            // is lost before its first answer (gone at the first question)
            // leaves its seat too, or the round would wait for it.
            if (IQuizField* field = quiz->Field()) field->Kick(uid);
            quiz->SetLost();
        }
    };
    h.updateAnswer = [](const std::string& uid, const online::RoomHooks::Snapshot& m) {
        if (auto* quiz = QuizController::Instance()) quiz->UpdateAnswer(uid, m);
    };
    h.useImmunity = [](const std::string& uid) {
        // The hook delivers only the player id, so -1 goes where the offline path passes the
        // question number.
        if (auto* quiz = QuizController::Instance()) quiz->UseImmunity(uid, -1);
    };
    h.playEmoji = [](const std::string& uid, int emoji) {
        if (auto* quiz = QuizController::Instance()) quiz->PlayEmoji(uid, emoji);
    };
    h.viewFiftyFifty = [](const std::string& uid) {
        if (auto* quiz = QuizController::Instance()) quiz->ViewFiftyFifty(uid);
    };
    h.question = [](const std::string& key, const online::RoomHooks::Snapshot& q) {
        auto* quiz = QuizController::Instance();
        // The call goes to whichever mode is current; a question that arrives while none is set is
        // dropped.
        if (quiz != nullptr && quiz->CurrentMode) quiz->CurrentMode->UpdateData(key, q);
    };
    h.sendAnalytic = [](bool isWin) {
        if (auto* quiz = QuizController::Instance()) quiz->SendAnalytic(isWin);
    };
    cloud->SetRoomHooks(std::move(h));
}

}  // namespace quiz
