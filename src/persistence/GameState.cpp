// GameState: the new record.
#include "persistence/GameState.h"

#include "persistence/Misc.h"

namespace persistence {

GameState GameState::NewRecord() {
    GameState state;
    state.RateDate = Misc::DateTimeToUnixTimeStamp(Misc::LocalNow());
    state.FirstDate = state.RateDate;
    return state;
}

}  // namespace persistence
