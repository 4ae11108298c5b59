// CollectMissions: the counting rule of the coin and star missions.
#include "missions/CollectMissions.h"

namespace missions {

// Turns a collect message into the mission's new progress. The plain kinds add to the current
// value, the OneGame kinds replace it, and both coin kinds need a won match: at progress 10, a
// lost match leaves Coins at 10 but sets CoinsOneGame to 0.
std::int32_t CollectMissions::Rule(CollectType type, const UpdateCollect& message, std::int32_t current,
                                   const std::vector<std::int32_t>&) {
    if (message._collectType != type) return current;
    const bool won = message._quizCompleteData && message._quizCompleteData->isWin;
    switch (type) {
        case CollectType::Coins: return won ? current + message.Count : current;
        case CollectType::Stars: return current + message.Count;
        case CollectType::CoinsOneGame: return won ? message.Count : 0;
        case CollectType::StarsOneGame: return message.Count;
    }
    return current;
}

}  // namespace missions
