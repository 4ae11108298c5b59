// CorrectQuestionMission: the counting rules of the correct-answer missions.
#include "missions/CorrectQuestionMission.h"

namespace missions {

// Computes the new progress of a correct-answer mission from one message. Sub-kind None accepts
// several message kinds, while the others need an exact match; the five numbered kinds then just
// add the count, and the rest depend on the match record. Some of those replace the progress with
// a value from the record instead of adding.
std::int32_t CorrectQuestionMission::Rule(CorrectType type, const UpdateCorrect& message, std::int32_t current,
                                          const std::vector<std::int32_t>& targets) {
    const auto sub = static_cast<std::int32_t>(message._CorrectType);
    // Any correct answer of a difficulty 0..5 counts for sub-kind None.
    if (type == CorrectType::None) return (sub >= 0 && sub <= 5) ? current + message.Count : current;
    if (message._CorrectType != type) return current;
    switch (type) {
        case CorrectType::One:
        case CorrectType::Two:
        case CorrectType::three:
        case CorrectType::Four:
        case CorrectType::Five: return current + message.Count;
        default: break;
    }
    // The remaining rules read the match record; a message without one is
    // not counted.
    if (!message._quizCompleteData) return current;
    const persistence::QuizCompleteData& data = *message._quizCompleteData;
    switch (type) {
        case CorrectType::QuestionsCount: return data.currentQuestion;
        case CorrectType::Victory_questions: return (data.correctAnswer > 0 && data.isWin) ? data.correctAnswer : 0;
        case CorrectType::answersCorrect_difficulty5_once: return data.CorrectFiveDifficulty > 0 ? message.Count : 0;
        case CorrectType::answersCorrect_comeback:
            // The second target is the number of wrong answers needed first. With targets [5, 2],
            // a message with 2 wrong answers adds its count; with 1, progress stays, or drops to 0
            // when Cache is 0.
            if (targets.size() >= 2 && data.WrongAnswer >= targets[1]) return current + message.Count;
            return data.Cache == 0 ? 0 : current;
        case CorrectType::answersCorrect_fast:
            if (data.IsAnwerForMissions) return current + message.Count;
            return data.Cache == 0 ? 0 : current;
        case CorrectType::QuickAnswer: return data.IsAnwerForMissions ? current + message.Count : current;
        default: return current;
    }
}

}  // namespace missions
