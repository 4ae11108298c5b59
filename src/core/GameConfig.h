// GameConfig: the fixed constants of the game (question times, first-game
// values, energy refill, time-outs, tag keys of question data).
//
// Read by every subsystem; owns no behaviour. The three values that are not
// compile-time constants (QuestionLoadOffset, FirstBotsGame, PauseUpdate)
// are statics that hold their start value from program start and are never
// changed by the game afterwards.
#pragma once

#include <string_view>

namespace core {

class GameConfig {
public:
    GameConfig() = delete;

    static constexpr float QuestionTimerVisual = 13.0f;  // visible question countdown, seconds
    static constexpr float QuestionTimerLogic = 15.0f;   // answering time of one question, seconds
    static constexpr float ImmunityTime = 5.0f;          // immunity dialog open time, seconds
    static constexpr float waitTimer = 15.0f;            // matchmaking wait before a room with bots, seconds
    static constexpr int FirstEnergy = 10;               // energy of a new game
    static constexpr int MaxEnergyTime = 5;              // energy level the restore timer refills up to
    static constexpr float RestoreEnergy = 2700.0f;      // seconds to restore one energy point
    static inline long QuestionLoadOffset = 2;           // ask for more questions this many before the end
    static constexpr float KickOffset = 2.0f;            // extra seconds before the next question after a removal
    static constexpr float StartGameOffset = 2.0f;       // a match starts this long after the agreed time
    static constexpr float BeetweenOffset = 1.0f;        // pause between two questions, seconds
    static constexpr int FirstStars = 35;                // stars of a new game
    static constexpr int FirstCoins = 3000;              // coins of a new game
    static constexpr int MaxNotAnswer = 2;               // unanswered questions in a row before removal
    static inline int FirstBotsGame = 5;                 // matches played against bots only
    static constexpr float ForceUpdateSeconds = -3.0f;   // late-start threshold when a match starts
    static constexpr float KickPlayer = 30.0f;           // paused this long in a match: removed, seconds
    static constexpr double MissionRestoreTimer = 8.0;   // hours until a collected mission is replaced
    static inline int PauseUpdate = 15;                  // minutes between two update checks
    static constexpr double BlockTouch = 1.0;            // answers ignored this long after a question starts
    static constexpr int LoadTimerDefault = 10;          // start-up step and anonymous sign-in time-out, seconds
    static constexpr int LoadTimerFast = 5;              // first sign-in attempt time-out, seconds
    static constexpr std::string_view TagColor = "color";
    static constexpr std::string_view TagImageIndex = "imageIndex";
    static constexpr std::string_view TagImageID = "TagImageID";
    static constexpr std::string_view TagPicture = "Picture";
    static constexpr std::string_view TagText = "text";
};

}  // namespace core
