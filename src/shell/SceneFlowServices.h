// SceneFlowServices: what the game controller's way into and out of a
// match asks of parts above the quiz or not in this build: the map (its
// input, locations and camera), the rating prompt, the missions window and
// the online matchmaking. An empty slot is skipped (its part does not exist
// yet); an empty matchmaking slot means this build has no online match.
// Filled by ServiceWiring; main thread.
#pragma once

#include <functional>

namespace shell {

struct SceneFlowServices {
    std::function<void(bool)> enableMap;          // MapController.EnableMap
    std::function<void()> updateAllLocations;     // MapController.UpdateAllLocation
    std::function<void()> updateCamera;           // MapController.UpdateCamera
    std::function<void(bool)> showRateWindow;     // RateController.ShowRateWindow(isWin)
    std::function<void()> initMissionsWindow;     // WindowMissions.Init before "Window:Missions" is shown
    std::function<void()> findGame;               // FireBaseController.FindGame (matchmaking)
    std::function<void()> refreshPlayerPicture;   // the player's own picture (avatars)
};

}  // namespace shell
