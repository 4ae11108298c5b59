// MatchPause: the pause snapshot of a running match and the resume check.
#include "online/MatchPause.h"

#include "core/GameConfig.h"
#include "engine/Log.h"

namespace online {
namespace {

using core::GameConfig;

}  // namespace

void MatchPause::SetTime(double now, bool isPlayerAnswer) {
    // Outside a match an earlier snapshot is left as it was.
    if (!MatchRunning()) return;
    SaveTimer snapshot;
    snapshot.timer = now;
    // A hook that is not set counts as 0, here and for the next two values.
    snapshot.saveQuestionCount = _hooks.currentQuestionCount ? _hooks.currentQuestionCount() : 0;
    snapshot.users = _hooks.usersInGame ? _hooks.usersInGame() : 0;
    snapshot.currentQuesstion = _hooks.startGame ? _hooks.startGame() : 0.0;
    // A question started at 100 with a 15 s limit ends at 115.
    snapshot.EndQuestion = snapshot.currentQuesstion + GameConfig::QuestionTimerLogic;
    snapshot.isAnswer = isPlayerAnswer;
    _saveTimer = snapshot;
}

void MatchPause::KickLocal(const char* log) {
    engine::Log::Info(log);
    if (_hooks.kickLocalPlayer) _hooks.kickLocalPlayer();
}

void MatchPause::CheckPlayer(double now) {
    if (!MatchRunning() || !_saveTimer) return;
    // A copy, so the values stay fixed whatever the hooks called below do.
    const SaveTimer snapshot = *_saveTimer;
    const double end = snapshot.EndQuestion;
    // 1, 2: the question is still running.
    if (now < end) {
        if (!snapshot.isAnswer)
            engine::Log::Info("from pause currentQuestion");
        else
            KickLocal(" from pause CheckQuestTimer < 0 Kick");
        // Leaves before the reset at the end, so the snapshot stays until a new pause replaces it
        // or a later check gets past this point.
        return;
    }
    // 3
    if (now - snapshot.timer > GameConfig::KickPlayer) KickLocal(" from pause Kick");
    if (!snapshot.isAnswer) {
        // 4: the question ran out while away.
        if (_hooks.recordMissedAnswer) _hooks.recordMissedAnswer(end, snapshot.saveQuestionCount);
        // The end of the following question: for an end of 115 and a limit of 15 it is 130 plus
        // BeetweenOffset. Up to and including that moment the player can still join it, and the
        // clock restarts at its start, 115 plus BeetweenOffset.
        const double next = end + GameConfig::BeetweenOffset + GameConfig::QuestionTimerLogic;
        if (now > next) {
            KickLocal("(no answer) from pause Kick");
        } else {
            engine::Log::Info("Update Timer !playerIsAnswer");
            if (_hooks.restartQuestionClock) _hooks.restartQuestionClock(next - GameConfig::QuestionTimerLogic);
        }
    } else {
        // 5
        const double start = _hooks.startGame ? _hooks.startGame() : snapshot.currentQuesstion;
        const double x = now - (start + GameConfig::QuestionTimerLogic);
        if (x < 0) {
            KickLocal(" from pause Kick");
        } else if (x > 0) {
            KickLocal(" nextQuestion = from Pause Kick");
        }
    }
    // 6
    _saveTimer.reset();
}

}  // namespace online
