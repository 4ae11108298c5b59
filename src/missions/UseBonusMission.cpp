// UseBonusMission: the counting rules of the bonus-use missions.
#include "missions/UseBonusMission.h"

namespace missions {

// Adds one to the progress when a message of the same sub-kind meets that kind's condition, and
// returns it unchanged otherwise. FiftyFifty and Immunity need no match data; the other kinds do.
std::int32_t UseBonusMission::Rule(MissionsBonus type, const UpdateUseBonuses& message, std::int32_t current,
                                   const std::vector<std::int32_t>&) {
    if (message._MissionsBonus != type) return current;
    // Null stands for a message without match data; the cases that read it test it first.
    const persistence::QuizCompleteData* data = message._quizCompleteData ? &*message._quizCompleteData : nullptr;
    switch (type) {
        case MissionsBonus::FiftyFifty:
        // One message adds one whatever its Count says: a Count of 3 still moves 4 to 5.
        case MissionsBonus::Immunity: return current + 1;
        case MissionsBonus::Ticket: return (data && data->isHasEnergyBonus) ? current + 1 : current;
        case MissionsBonus::Energy: return (data && data->isHasEnergyBonus && data->isWin) ? current + 1 : current;
        case MissionsBonus::All:
            return (data && data->isHasExtra && data->isHasEnergyBonus && data->UseImmunity > 0 &&
                    data->UseFiftyFifty > 0)
                       ? current + 1
                       : current;
    }
    return current;
}

}  // namespace missions
