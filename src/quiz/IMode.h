// IMode: the transport of one running match, online (over the cloud
// database) or offline (against bots only, questions from the local file).
//
// QuizController owns the mode of the running match (CurrentMode) and
// chooses it in Init; the quiz screen, the result dialogs and the bots call
// it. The operations are a table in a fixed slot order (0 to 12); the two
// implementations are NonFireBaseMode (offline, this module) and the online
// mode, which the game wires in through QuizHooks::createOnlineMode.
// Main thread only.
#pragma once

#include <string>

#include "cloud/client/DataSnapshot.h"

namespace quiz {

class IMode {
public:
    // A read-only copy of one cloud database node (key, value, children in
    // key order). Offline callers hand a snapshot without data.
    using Snapshot = cloud::client::DataSnapshot;

    virtual ~IMode() = default;

    // 0: a new match starts.
    virtual void Init() = 0;
    // 1: the match ended (the result dialog opened); ends with QuizController::Clear.
    virtual void Disconect(bool isWin) = 0;
    // 2: the local player spends an immunity on `currentQuestion`.
    virtual void UseImmunity(int currentQuestion) = 0;
    // 3: a new question is shown: forget the local player's answer.
    virtual void ResetUserAnswer() = 0;
    // 4: the current question's time ran out.
    virtual void TimeOver() = 0;
    // 5: listen to every player's answers (online).
    virtual void QuizeSubscribe() = 0;
    // 6: more questions are due (online).
    virtual void LoadQuestion() = 0;
    // 7: the local player answered `currentQuestion`.
    virtual void SetPlayerAnswer(int currentQuestion, bool isTrue, int checkQuestionCount) = 0;
    // 8: the local player played emoji `index`.
    virtual void SendEmoji(int index) = 0;
    // 9: questions arrive (online: one per call; offline: the whole match).
    virtual void UpdateData(const std::string& key, const Snapshot& child) = 0;
    // 10: the local player has answered the current question.
    virtual bool IsAnswerPlayer() = 0;
    // 11: that answer was correct.
    virtual bool AnswerPlayer() = 0;
    // 12: the local player used a fifty-fifty.
    virtual void SendBonusFiftyFifty() = 0;
};

}  // namespace quiz
