// HeadlessDriver: runs the game without a window and takes its commands as
// JSON lines (docs/driver.md): one command per line on the input, one JSON
// object per line on the output, every answer with "ok".
//
// It owns nothing of the game: main builds the engine, the game controller
// and (optionally) the embedded cloud, and hands them over. Game time only
// moves with "step" commands, in frames of 1/60 s; the local clock moves
// with it, and so does the cloud's test clock (through the clock hook).
// Before each frame, work of the network that is under way (a start-up
// request in Start) is given a little real time to arrive, so that a step
// of many seconds does not time out a request the service answers in
// milliseconds.
//
// Failed and malformed commands answer {"ok":false,"error":TEXT} and the
// driver goes on. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace engine {
class Engine;
class ManualWallClock;
class Button;
}  // namespace engine

namespace shell {
class CloudReachabilityProbe;
}

namespace app {

class HeadlessDriver {
public:
    struct Setup {
        engine::Engine* engine = nullptr;
        std::shared_ptr<engine::ManualWallClock> clock;
        shell::CloudReachabilityProbe* probe = nullptr;
        // Called after every frame and clock change with the local UTC
        // milliseconds (the cloud's test clock follows).
        std::function<void(std::int64_t)> clockMoved;
        // The cloud service's address the game uses (reported by "windows").
        std::string cloudUrl;
    };

    static constexpr double kFrameSeconds = 1.0 / 60.0;

    explicit HeadlessDriver(Setup setup);
    ~HeadlessDriver();

    // Reads commands until "quit" or the end of the input.
    void Run(std::istream& in, std::ostream& out);
    // One command line -> its answer.
    nlohmann::json Execute(const std::string& line);
    [[nodiscard]] bool QuitRequested() const { return _quit; }
    // The one live button that `command` names: "id" (and "window") as
    // click takes them, or "answer" 0 to 3 (the quiz screen's answer
    // buttons); null with `error` otherwise.
    engine::Button* FindButton(const nlohmann::json& command, std::string& error);

private:
    nlohmann::json Dispatch(const nlohmann::json& command);
    nlohmann::json Step(const nlohmann::json& command);
    nlohmann::json Click(const nlohmann::json& command);
    nlohmann::json Window(const nlohmann::json& command);
    nlohmann::json Windows();
    nlohmann::json Save();
    nlohmann::json Analytics();
    nlohmann::json Missions(const nlohmann::json& command);
    nlohmann::json Duel(const nlohmann::json& command);
    nlohmann::json Log();
    // The map: its locations and cells; a drag of the map by a number of pixels.
    nlohmann::json Map();
    nlohmann::json Drag(const nlohmann::json& command);
    nlohmann::json Quiz();
    nlohmann::json Answer(const nlohmann::json& command);
    nlohmann::json Clock(const nlohmann::json& command);
    nlohmann::json Network(const nlohmann::json& command);
    nlohmann::json Ads(const nlohmann::json& command);
    nlohmann::json Notifications();
    void Frame();
    void DrainNetwork();
    // What the next frame waits for: nothing, a start-up request or a report
    // (short waits after a miss), or a room (the full wait every frame: its
    // start time is judged against the clock).
    enum class PendingWork { None, Request, Room };
    [[nodiscard]] static PendingWork NetworkWorkPending();

    struct LogLine {
        engine::LogLevel level;
        std::string text;
    };

    Setup _setup;
    bool _quit = false;
    bool _lastDrainMissed = false;
    std::mutex _logMutex;
    std::vector<LogLine> _log;
    engine::LogSubscription _logSubscription;
};

}  // namespace app
