// NonFireBaseMode: the offline transport of a player's first five matches.
//
// The player meets bots only (BotController::CreateBots) on the 14
// questions of the local file "Question_<language code>" that belong to the
// match (match n: entries 14n .. 14n+13, in file order); the local answers
// go straight into the model. Created by QuizController::Init; driven by the
// quiz screen and the game controller's match flow. Main thread only.
#pragma once

#include "quiz/IMode.h"

namespace quiz {

class NonFireBaseMode final : public IMode {
public:
    // Questions of one offline match.
    static constexpr int QuestionsPerMatch = 14;

    void Init() override;
    void Disconect(bool isWin) override;
    void UseImmunity(int currentQuestion) override;
    void ResetUserAnswer() override;
    void TimeOver() override;
    void QuizeSubscribe() override {}
    void LoadQuestion() override {}
    void SetPlayerAnswer(int currentQuestion, bool isTrue, int checkQuestionCount) override;
    void SendEmoji(int) override {}
    // Both arguments are ignored: fills the whole match from the local file.
    void UpdateData(const std::string& key, const Snapshot& child) override;
    bool IsAnswerPlayer() override { return _isAnswerPlayer; }
    bool AnswerPlayer() override { return PlayerAnswer; }
    void SendBonusFiftyFifty() override {}

    bool PlayerAnswer = false;  // the local answer to the current question was right

private:
    bool _isAnswerPlayer = false;  // the local player answered the current question
};

}  // namespace quiz
