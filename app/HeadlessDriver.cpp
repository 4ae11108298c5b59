// HeadlessDriver: the JSON-lines command loop of the headless game.
#include "HeadlessDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "dialogs/UpdateAdapter.h"
#include "core/CustomInputManager.h"
#include "engine/Application.h"
#include "engine/Button.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/MainThreadDispatcher.h"
#include "engine/ManualWallClock.h"
#include "engine/RectTransform.h"
#include "engine/TextLabel.h"
#include "map/CellBase.h"
#include "map/Location.h"
#include "map/MapController.h"
#include "missions/DuelingClubController.h"
#include "missions/MatchReports.h"
#include "missions/MissionsController.h"
#include "missions/WindowDuelingClub.h"
#include "missions/WindowMissions.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseController.h"
#include "persistence/SaveController.h"
#include "platform/AdsController.h"
#include "platform/AnalyticsSink.h"
#include "platform/InGameAdProvider.h"
#include "platform/NotificationController.h"
#include "quiz/BotController.h"
#include "quiz/NonFireBaseMode.h"
#include "quiz/QuizController.h"
#include "quiz/QuizPlayingField.h"
#include "shell/CloudReachabilityProbe.h"
#include "shell/GameController.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"
#include "ui/WindowController.h"

namespace app {
namespace {

using nlohmann::json;
using core::TaskStatus;

// Reads one JSON command per line, runs it against the live game and writes one JSON answer per
// line. Run hands each line to Execute, which checks its form and turns exceptions into failed
// answers, and Dispatch picks the handler by the command's text. Step, Clock and Drag move game
// time; Step and Drag do it through Frame, which gives network answers a short wait before the
// engine steps and then reports the new time. The other handlers act on the game or read it
// between frames. Log lines come in through a subscription and are kept under a mutex.
constexpr std::size_t kMaxLogLines = 20000;
// The longest real time a single frame waits for a network answer. It is wall time, so it slows
// the run but adds nothing to the game's own clock.
constexpr std::chrono::milliseconds kDrainCap{25};
constexpr std::chrono::milliseconds kDrainCapAfterMiss{1};
// Equals 604800, the figure written out in Step's error text and used as a literal limit in Clock;
// change them together.
constexpr double kMaxStepSeconds = 7.0 * 24.0 * 3600.0;

// The shape of every refused command: "ok" false and a text. Handlers return it instead of
// throwing, and Execute uses it for the exceptions it catches.
json Fail(const std::string& error) { return json{{"ok", false}, {"error", error}}; }

const char* LevelName(engine::LogLevel level) {
    switch (level) {
    case engine::LogLevel::Warning: return "warning";
    case engine::LogLevel::Error: return "error";
    default: return "log";
    }
}

// "YYYY-MM-DDTHH:MM:SSZ" -> milliseconds since 1970 (UTC).
std::optional<std::int64_t> ParseUtc(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    // sscanf returns 6 even when the final Z is missing, because only the numbers are counted. The
    // %n after the Z is stored only if the Z matched, so used == 20 proves that the whole text was
    // read.
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 || used != 20)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                           std::chrono::day(static_cast<unsigned>(d))};
    // date.ok() refuses days that the calendar lacks, such as 2026-02-30. The tests below zero are
    // needed because %2d also accepts a sign, so "-1" would otherwise pass as an hour.
    if (!date.ok() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    // sys_days counts days since 1970-01-01, to which the time of day is added:
    // "1970-01-02T00:00:01Z" gives 86400 + 1 seconds, returned as 86401000 milliseconds.
    const auto when = std::chrono::sys_days(date) + std::chrono::hours(h) + std::chrono::minutes(mi) +
                      std::chrono::seconds(s);
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

// A button the player can press: live, interactable, and not drawn fully
// transparent (a faded-out window is not on screen even while active).
bool IsLive(const engine::Button& button) {
    if (!button.IsActiveAndEnabled() || !button.Interactable()) return false;
    // A button without a RectTransform has no opacity to judge and counts as visible. With one, an
    // effective opacity of 0.01 or less makes it unpressable for the driver, even while it is
    // active and interactable.
    const auto* rect = button.GetGameObject().GetComponent<engine::RectTransform>();
    return rect == nullptr || rect->EffectiveOpacity() > 0.01f;
}

// The window a driver id names: "LoadingScreen", "Transition" or a
// registry id of a window already created (never creates one).
ui::UIWindow* FindWindow(const std::string& id) {
    // Without a game controller no window is found, not even one that the window registry already
    // holds.
    shell::GameController* game = shell::GameController::Instance();
    if (game == nullptr) return nullptr;
    if (id == "LoadingScreen")
        return game->_LoadingWindow.Get() != nullptr ? game->_LoadingWindow->GetGameObject().GetComponent<ui::UIWindow>()
                                                     : nullptr;
    if (id == "Transition") return game->transition.Get();
    ui::WindowController* windows = ui::WindowController::Instance();
    if (windows == nullptr) return nullptr;
    // The id is looked up among the created windows first, and GetWindow is called only on a
    // match. Calling GetWindow directly would let a mere query bring a window into being.
    for (const std::string& created : windows->CreatedWindowIds())
        if (created == id) return windows->GetWindow(id);
    return nullptr;
}

// Texts, widgets and buttons are keyed by id, so entries without an id are left out and a repeated
// id keeps the last value read. "buttons" covers just those widgets that also carry a Button; its
// value tells whether IsLive would let the driver press it.
json DescribeWindow(ui::UIWindow& window) {
    json texts = json::object();
    for (const auto& title : window.GetTittles())
        if (!title.ID.empty() && title.Text.Get() != nullptr) texts[title.ID] = title.Text->text;
    json widgets = json::object();
    json buttons = json::object();
    for (const auto& ref : window.GetWidgets()) {
        ui::UIWidget* widget = ref.Get();
        if (widget == nullptr || widget->GetID().empty()) continue;
        widgets[widget->GetID()] = widget->GetCurrentState();
        if (const auto* button = widget->GetGameObject().GetComponent<engine::Button>())
            buttons[widget->GetID()] = IsLive(*button);
    }
    return json{{"ok", true},
                {"exists", true},
                {"open", window.IsActivateWindow()},
                {"state", window.GetCurrentState()},
                {"texts", texts},
                {"widgets", widgets},
                {"buttons", buttons}};
}

}  // namespace

// The subscription's callback captures this and writes to _log under _logMutex, so the driver has
// to stay at one address while it is subscribed.
HeadlessDriver::HeadlessDriver(Setup setup)
    : _setup(std::move(setup)), _logSubscription([this](engine::LogLevel level, std::string_view text) {
          std::lock_guard lock(_logMutex);
          // Once the list is full, new lines are dropped and the oldest stay, so the log command
          // shows the start of a very long run and not its end.
          if (_log.size() < kMaxLogLines) _log.push_back({level, std::string(text)});
      }) {}

HeadlessDriver::~HeadlessDriver() = default;

// Answers come in the order of the commands, one for each line that is not blank; a blank line
// gets no answer. The loop ends at the end of input or after a quit command, whose own answer is
// still written because _quit is tested only before the next read.
void HeadlessDriver::Run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!_quit && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // An indent of -1 keeps the answer on one line, which the line-by-line protocol depends
        // on. The replace handler puts a substitute character in place of invalid UTF-8; the
        // default handler would throw here, outside Execute's try block.
        out << Execute(line).dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
        // A caller that waits for this answer before sending its next command would hang if the
        // line stayed in the stream's buffer.
        out.flush();
    }
}

json HeadlessDriver::Execute(const std::string& line) {
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next test
    // turns into a failed answer.
    const json command = json::parse(line, nullptr, false);
    if (command.is_discarded() || !command.is_object()) return Fail("malformed command line: not a JSON object");
    // Looking up a missing key with [] on a const json object is undefined behaviour, so contains
    // has to come first. The handlers follow the same order for their own keys.
    if (!command.contains("cmd") || !command["cmd"].is_string()) return Fail("malformed command: no \"cmd\" text");
    // Catches what a handler throws, such as the json library's type error when "open" holds a
    // text instead of a boolean. The answer starts with the command's name and the loop goes on
    // with the next line.
    try {
        return Dispatch(command);
    } catch (const std::exception& e) {
        return Fail(command["cmd"].get<std::string>() + ": " + e.what());
    }
}

// Requires "cmd" to be present and a text, which Execute has checked. A new command needs a branch
// here; a name that matches no branch gets a failed answer and changes nothing.
json HeadlessDriver::Dispatch(const json& command) {
    const std::string cmd = command["cmd"].get<std::string>();
    if (cmd == "step") return Step(command);
    if (cmd == "click") return Click(command);
    if (cmd == "back") {
        _setup.engine->GetInput().PressBackKey();
        return json{{"ok", true}};
    }
    if (cmd == "pause") {
        _setup.engine->Pause();
        return json{{"ok", true}};
    }
    if (cmd == "resume") {
        _setup.engine->Resume();
        return json{{"ok", true}};
    }
    if (cmd == "network") return Network(command);
    if (cmd == "ads") return Ads(command);
    if (cmd == "notifications") return Notifications();
    if (cmd == "clock") return Clock(command);
    if (cmd == "window") return Window(command);
    if (cmd == "windows") return Windows();
    if (cmd == "save") return Save();
    if (cmd == "analytics") return Analytics();
    if (cmd == "missions") return Missions(command);
    if (cmd == "duel") return Duel(command);
    if (cmd == "log") return Log();
    if (cmd == "map") return Map();
    if (cmd == "drag") return Drag(command);
    if (cmd == "quiz") return Quiz();
    if (cmd == "answer") return Answer(command);
    if (cmd == "quit") {
        // Only sets the flag that Run tests, so this command returns normally and its answer goes
        // out before the loop ends.
        _quit = true;
        return json{{"ok", true}};
    }
    return Fail("unknown command '" + cmd + "'");
}

// ---- Time ----------------------------------------------------------------------

HeadlessDriver::PendingWork HeadlessDriver::NetworkWorkPending() {
    // Only what is out counts: a request that waits out its back-off waits
    // in game time, which the frames move on.
    if (online::FireBaseAuthController::GetStatus() == TaskStatus::Start && online::FireBaseAuthController::RequestInFlight())
        return PendingWork::Request;
    // The sign-in and update checks use static calls and come before the controller is fetched, so
    // their requests count even while there is no FireBaseController.
    if (dialogs::UpdateAdapter::GetUpdateStatus() == dialogs::UpdateStatus::start) return PendingWork::Request;
    online::FireBaseController* cloud = online::FireBaseController::Instance();
    if (cloud == nullptr) return PendingWork::None;
    // A room due or being read: its start time is judged against the clock
    // when it comes, so game time waits for it as a phone's would not run
    // ahead of its network.
    const online::RoomSession* room = cloud->GetRoom();
    // Tested before the controller's other requests, because DrainNetwork treats Room differently:
    // the shortened wait after a miss does not apply to it.
    if (room != nullptr && room->IsAwaitingRoom()) return PendingWork::Room;
    // A connect that is marked as deferred is not waited for, although its status is Start.
    // Question reports are judged by the number in flight, so a single unanswered one is enough to
    // make the frame wait.
    if ((cloud->GetFireBaseStatus() == TaskStatus::Start && !cloud->IsConnectDeferred()) ||
        cloud->GetInitUserDataStatus() == TaskStatus::Start ||
        cloud->GetServerTimeStatus() == TaskStatus::Start || cloud->GetQuestionReports().InFlight() > 0)
        return PendingWork::Request;
    return PendingWork::None;
}

// Gives network answers real time to arrive before a frame, since virtual frames run far faster
// than a network replies. It only waits until something is queued for the main thread and does not
// run it. When nothing is out, or something is queued already, it returns at once and leaves
// _lastDrainMissed unchanged.
void HeadlessDriver::DrainNetwork() {
    const PendingWork work = NetworkWorkPending();
    if (work == PendingWork::None || engine::MainThreadDispatcher::PendingCount() > 0) return;
    // A service that did not answer within the cap last time (stopped,
    // unreachable) gets a much shorter wait until it answers again, so
    // long steps stay fast; a room due always gets the full wait.
    const auto cap = _lastDrainMissed && work != PendingWork::Room ? kDrainCapAfterMiss : kDrainCap;
    // Uses the steady clock because the game's own clock is virtual and stands still during this
    // wait. For 3600 frames against a silent service, the waits add up to about 25 + 3599 ms, or
    // 3.6 s, where the full cap on each frame would take 90 s.
    const auto deadline = std::chrono::steady_clock::now() + cap;
    while (engine::MainThreadDispatcher::PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    // Remembers whether this wait ran out with nothing queued; that picks the cap for the next
    // one. One answer in time brings the full cap back.
    _lastDrainMissed = engine::MainThreadDispatcher::PendingCount() == 0;
}

// One frame of game time. Draining comes first so that an answer arriving now is queued before the
// engine steps. The clock report comes last so that its listener gets the time after the step;
// without a listener it is skipped.
void HeadlessDriver::Frame() {
    DrainNetwork();
    _setup.engine->Step(kFrameSeconds);
    if (_setup.clockMoved) _setup.clockMoved(engine::Clock::UtcNowMilliseconds());
}

json HeadlessDriver::Step(const json& command) {
    if (!command.contains("seconds") || !command["seconds"].is_number())
        return Fail("step: \"seconds\" must be a number");
    const double seconds = command["seconds"].get<double>();
    // The finite test matters because every comparison with NaN is false, so NaN would pass both
    // range checks and reach llround.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxStepSeconds)
        return Fail("step: \"seconds\" must be between 0 and 604800");
    // Rounds to the nearest whole frame, so a request shorter than half a frame runs none. Time
    // moves in whole frames only, and "time" in the answer shows where the engine's clock ended
    // up.
    const auto frames = static_cast<long long>(std::llround(seconds / kFrameSeconds));
    // Tested before each frame, so a game that asks to quit in the middle of a long step is not
    // stepped further.
    for (long long i = 0; i < frames && !_setup.engine->IsQuitting(); ++i) Frame();
    return json{{"ok", true}, {"frames", frames}, {"time", _setup.engine->Time()}};
}

json HeadlessDriver::Clock(const json& command) {
    if (command.contains("advance")) {
        // Time passes without a frame, as for an app in the background.
        if (!command["advance"].is_number() || command["advance"].get<double>() < 0.0 ||
            command["advance"].get<double>() > 604800.0)
            return Fail("clock: \"advance\" must be seconds from 0 to 604800");
        // "advance" is relative and wins when the command also holds "utc", which is then not
        // read. The new time is read back from the clock and passed to clockMoved here, because no
        // Frame runs to do it.
        _setup.clock->Advance(command["advance"].get<double>());
        const std::int64_t now = engine::Clock::UtcNowMilliseconds();
        if (_setup.clockMoved) _setup.clockMoved(now);
        return json{{"ok", true}, {"utcMilliseconds", now}};
    }
    if (!command.contains("utc") || !command["utc"].is_string()) return Fail("clock: \"utc\" must be a text");
    const std::string text = command["utc"].get<std::string>();
    const std::optional<std::int64_t> parsed = ParseUtc(text);
    if (!parsed) return Fail("clock: '" + text + "' is not of the form 2026-10-21T10:00:00Z");
    const std::int64_t ms = *parsed;
    // Sets an absolute time, which may lie before the current one. As with "advance", the listener
    // has to be told directly to keep a second clock in step.
    _setup.clock->Set(ms);
    if (_setup.clockMoved) _setup.clockMoved(ms);
    return json{{"ok", true}, {"utcMilliseconds", ms}};
}

json HeadlessDriver::Network(const json& command) {
    if (!command.contains("reachable") || !command["reachable"].is_boolean())
        return Fail("network: \"reachable\" must be true or false");
    if (_setup.probe == nullptr) return Fail("network: no reachability probe");
    // The forced value is left in the probe and stays after this command; nothing here takes the
    // force off again, so a later network command is needed to change it.
    _setup.probe->SetForced(command["reachable"].get<bool>());
    return json{{"ok", true}};
}

// ---- Platform services ---------------------------------------------------------------

json HeadlessDriver::Ads(const json& command) {
    platform::AdsController* ads = platform::AdsController::Instance();
    if (ads == nullptr) return Fail("ads: the ads controller is gone");
    // Null when the provider in use is of another type. Then the state can still be read and
    // "loads" is 0, but a request to set "failLoads" is refused.
    auto* provider = dynamic_cast<platform::InGameAdProvider*>(&ads->Provider());
    if (command.contains("failLoads")) {
        if (!command["failLoads"].is_boolean()) return Fail("ads: \"failLoads\" must be true or false");
        if (provider == nullptr) return Fail("ads: the ad service is not the game's own");
        provider->SetFailLoads(command["failLoads"].get<bool>());
    }
    return json{{"ok", true},
                {"ready", ads->IsReady()},
                {"loaded", ads->IsVideoLongLoaded},
                {"failed", ads->IsFail},
                {"loads", provider != nullptr ? provider->LoadCount() : 0}};
}

json HeadlessDriver::Notifications() {
    platform::NotificationController* reminders = platform::NotificationController::Instance();
    if (reminders == nullptr) return Fail("notifications: the notification controller is gone");
    json scheduled = json::array();
    // Copies what the notification service has scheduled at this moment; an empty list is a normal
    // answer, while a missing controller is a failure.
    for (const platform::ScheduledNotification& n : reminders->Service().Scheduled())
        scheduled.push_back({{"channel", n.channel},
                             {"title", n.title},
                             {"text", n.text},
                             {"icon", n.largeIcon},
                             {"fireTime", n.fireTime},
                             {"data", n.data}});
    return json{{"ok", true}, {"scheduled", scheduled}};
}

// ---- Screens ----------------------------------------------------------------------

engine::Button* HeadlessDriver::FindButton(const json& command, std::string& error) {
    if (command.contains("answer")) {
        if (!command["answer"].is_number_integer() || command["answer"].get<int>() < 0 || command["answer"].get<int>() > 3) {
            error = "\"answer\" must be an integer 0 to 3";
            return nullptr;
        }
        shell::GameController* game = shell::GameController::Instance();
        quiz::QuizPlayingField* screen = game != nullptr ? game->QuizScreen() : nullptr;
        if (screen == nullptr || !screen->IsQuestionShown()) {
            error = "no question on screen";
            return nullptr;
        }
        engine::Button* button = screen->answerButton[command["answer"].get<std::size_t>()].Button.Get();
        if (button == nullptr || !IsLive(*button)) {
            error = "answer button " + std::to_string(command["answer"].get<int>()) + " is not active";
            return nullptr;
        }
        return button;
    }
    if (!command.contains("id") || !command["id"].is_string()) {
        error = "\"id\" must be a text";
        return nullptr;
    }
    const std::string id = command["id"].get<std::string>();
    // Stays null when the command names no window, and then buttons of every window can match. A
    // window that is named but not found is an error, so the search never widens silently.
    ui::UIWindow* scope = nullptr;
    if (command.contains("window")) {
        if (!command["window"].is_string()) {
            error = "\"window\" must be a text";
            return nullptr;
        }
        scope = FindWindow(command["window"].get<std::string>());
        if (scope == nullptr) {
            error = "no window '" + command["window"].get<std::string>() + "'";
            return nullptr;
        }
    }
    std::vector<engine::Button*> matches;
    // Collects every pressable button with this id before deciding, so that the code below can
    // tell none, one and several apart. Matching widgets that have no Button, or whose button is
    // not live, are passed over.
    for (ui::UIWidget* widget : _setup.engine->FindObjectsOfType<ui::UIWidget>(true)) {
        if (widget->GetID() != id) continue;
        if (scope != nullptr && widget->GetGameObject().GetComponentInParent<ui::UIWindow>() != scope) continue;
        auto* button = widget->GetGameObject().GetComponent<engine::Button>();
        if (button != nullptr && IsLive(*button)) matches.push_back(button);
    }
    if (matches.empty()) {
        error = "no active button '" + id + "'";
        return nullptr;
    }
    if (command.contains("index")) {
        // The N-th of the buttons with this id as the player sees them: top
        // to bottom, then left to right (the rows of the missions window).
        if (!command["index"].is_number_integer()) {
            error = "\"index\" must be a whole number";
            return nullptr;
        }
        // The middle of the button's own rectangle, taken through TransformPoint so that buttons
        // under different parents compare in one space. A button without a RectTransform counts as
        // lying at the origin.
        const auto centre = [](const engine::Button* button) {
            const auto* rect = button->GetGameObject().GetComponent<engine::RectTransform>();
            if (rect == nullptr) return engine::Vector3{};
            const engine::RectTransform::Rect local = rect->LocalRect();
            return rect->TransformPoint(
                {local.min.x + local.size.x * 0.5f, local.min.y + local.size.y * 0.5f, 0.0f});
        };
        // A larger y lies higher, so it sorts first, and x decides only when both y values are
        // exactly equal. Centres (90, 200), (10, 120) and (10, 200) therefore become index 2 for
        // (10, 120), 1 for (90, 200) and 0 for (10, 200). Buttons at the same point keep the order
        // they were found in.
        std::stable_sort(matches.begin(), matches.end(), [&](const engine::Button* a, const engine::Button* b) {
            const engine::Vector3 pa = centre(a);
            const engine::Vector3 pb = centre(b);
            return pa.y != pb.y ? pa.y > pb.y : pa.x < pb.x;
        });
        const int index = command["index"].get<int>();
        // The index counts from 0 among the live matches only, so the same number can mean another
        // button once a row appears or goes. It is checked even when there is a single match.
        if (index < 0 || index >= static_cast<int>(matches.size())) {
            error = "button '" + id + "' has " + std::to_string(matches.size()) + " active, no index " +
                    std::to_string(index);
            return nullptr;
        }
        return matches[static_cast<std::size_t>(index)];
    }
    // Without an index the choice has to be unique. Several matches are refused instead of
    // pressing the first one, as that would depend on the search order.
    if (matches.size() > 1) {
        error = "button '" + id + "' is ambiguous (" + std::to_string(matches.size()) + " active); name its window";
        return nullptr;
    }
    return matches.front();
}

json HeadlessDriver::Click(const json& command) {
    // Answer buttons have their own command with stricter checks, so this one finds buttons by id
    // alone.
    if (command.contains("answer")) return Fail("click: \"answer\" is for tap; use the answer command");
    std::string error;
    engine::Button* button = FindButton(command, error);
    if (button == nullptr) return Fail("click: " + error);
    // Presses the button directly, with no pointer position involved. No frame runs here, so
    // whatever the press starts over time needs a later step command.
    button->Click();
    return json{{"ok", true}};
}

// ---- The match --------------------------------------------------------------------

namespace {

quiz::QuizPlayingField* QuizScreen() {
    shell::GameController* game = shell::GameController::Instance();
    return game != nullptr ? game->QuizScreen() : nullptr;
}

}  // namespace

json HeadlessDriver::Quiz() {
    quiz::QuizPlayingField* screen = QuizScreen();
    // No question on screen is a normal state and not a failure: the answer is ok with "active"
    // false and has none of the other fields.
    if (screen == nullptr || !screen->IsQuestionShown()) return json{{"ok", true}, {"active", false}};
    const quiz::QuizController* model = quiz::QuizController::Instance();
    json mode = nullptr;
    // The mode is told by the type of the object: a NonFireBaseMode is "offline" and any other is
    // "online". It stays null while there is no controller or no current mode.
    if (model != nullptr && model->CurrentMode)
        mode = dynamic_cast<const quiz::NonFireBaseMode*>(model->CurrentMode.get()) != nullptr ? "offline" : "online";
    const quiz::QuestionParse::QuestionData& q = screen->saveQuestionData;
    json answers = json::array();
    json buttons = json::array();
    // Both lists get one entry per button, with an empty text for a missing label or widget, so a
    // position in them matches the index that the answer command takes.
    for (const auto& b : screen->answerButton) {
        answers.push_back(b.answerText ? b.answerText->text : "");
        buttons.push_back(b.Widget ? b.Widget->GetCurrentState() : "");
    }
    // One entry per seat, in the screen's order. A seat counts as a bot by its id alone, which
    // must have at least five characters and end with the bot suffix.
    json seats = json::array();
    for (const auto& seat : screen->playerSettings)
        seats.push_back(json{{"id", seat.ID},
                         {"bot", seat.ID.size() >= 5 && seat.ID.ends_with(quiz::BotController::BotIdSuffix)},
                         {"errors", seat.currentErrors},
                         {"removed", seat.isKick},
                         {"answered", seat.isAnswer},
                         {"avatar", seat._avatars ? seat._avatars->sprite : std::string()},
                         {"frame", seat.FrameGo ? json(seat.FrameGo->Name()) : json(nullptr)}});
    // A picture question shows TagText and names its image; every other tag shows ActivateQuestion
    // and has a null "picture".
    const bool picture = q.Tag == "Picture";
    return json{{"ok", true},
                {"active", true},
                {"mode", mode},
                {"question", screen->CurrentQuestion},
                {"difficulty", screen->currentDifficulty},
                {"text", picture ? q.TagText : q.ActivateQuestion},
                {"picture", picture ? json(q.ImageID) : json(nullptr)},
                {"answers", answers},
                {"correct", screen->GetCorrectAnswer()},
                {"open", screen->IsAnswerOpen()},
                {"buttons", buttons},
                {"timeLeft", screen->SecondsLeft()},
                {"roundStart", screen->startRoundTimer},
                {"bank", screen->safeBankValue.Val()},
                {"stars", screen->safeStarValue.Val()},
                {"seats", seats}};
}

json HeadlessDriver::Answer(const json& command) {
    if (!command.contains("index") || !command["index"].is_number_integer())
        return Fail("answer: \"index\" must be an integer 0 to 3");
    const int index = command["index"].get<int>();
    // This range check guards the array access further down, where the index is used without
    // another test.
    if (index < 0 || index > 3) return Fail("answer: \"index\" must be an integer 0 to 3");
    quiz::QuizPlayingField* screen = QuizScreen();
    if (screen == nullptr || !screen->IsQuestionShown()) return Fail("answer: no question on screen");
    // A question can be on screen while its answers are closed, so both states are tested, each
    // with its own error text.
    if (!screen->IsAnswerOpen()) return Fail("answer: the answer buttons are closed");
    engine::Button* button = screen->answerButton[static_cast<std::size_t>(index)].Button.Get();
    // A press with no listener would do nothing and still be answered with ok, so a button without
    // listeners is refused as well.
    if (button == nullptr || button->ListenerCount() == 0 || !IsLive(*button))
        return Fail("answer: button " + std::to_string(index) + " does not take a press");
    button->Click();
    return json{{"ok", true}};
}

json HeadlessDriver::Window(const json& command) {
    if (!command.contains("id") || !command["id"].is_string()) return Fail("window: \"id\" must be a text");
    ui::UIWindow* window = FindWindow(command["id"].get<std::string>());
    // An unknown or not yet created window is no error. The answer has the same fields as
    // DescribeWindow, all empty, so a script can wait for "exists" without handling a second
    // shape.
    if (window == nullptr)
        return json{{"ok", true},        {"exists", false},          {"open", false}, {"state", ""},
                    {"texts", json::object()}, {"widgets", json::object()}, {"buttons", json::object()}};
    return DescribeWindow(*window);
}

json HeadlessDriver::Windows() {
    json list = json::array();
    // The loading screen comes first because it is not in the registry's list. The transition
    // window is not listed here, but the window command finds it by its id.
    if (ui::UIWindow* loading = FindWindow("LoadingScreen"))
        list.push_back({{"id", "LoadingScreen"}, {"open", loading->IsActivateWindow()}, {"state", loading->GetCurrentState()}});
    if (ui::WindowController* windows = ui::WindowController::Instance())
        for (const std::string& id : windows->CreatedWindowIds()) {
            // The id comes from the list of created windows, so this lookup returns a window that
            // exists already.
            ui::UIWindow* window = windows->GetWindow(id);
            list.push_back({{"id", id}, {"open", window->IsActivateWindow()}, {"state", window->GetCurrentState()}});
        }
    shell::GameController* game = shell::GameController::Instance();
    const core::CustomInputManager* input = core::CustomInputManager::Instance();
    return json{{"ok", true},
                {"windows", list},
                {"startupComplete", game != nullptr && game->IsStartupComplete()},
                {"map", game != nullptr && game->IsMap()},
                {"backgroundRequests", engine::Application::BackgroundRequestCount()},
                {"backAction", input != nullptr && input->HasBackButtonAction()},
                {"cloud", _setup.cloudUrl}};
}

json HeadlessDriver::Save() {
    using persistence::SaveController;
    json record = nullptr;
    // Reads the record from disk, while the counters below come from SaveController, so the two
    // can differ when a change has not been written yet.
    std::ifstream file(SaveController::GetBackupPath(), std::ios::binary);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        // A missing file or malformed JSON leaves "record" null and the command still succeeds; a
        // discarded value must not get into the answer.
        record = json::parse(text.str(), nullptr, false);
        if (record.is_discarded()) record = nullptr;
    }
    return json{{"ok", true},
                {"loaded", SaveController::IsLoad()},
                {"userId", online::FireBaseAuthController::ID()},
                {"record", record},
                {"counters",
                 {{"coins", SaveController::GetCoins()},
                  {"stars", SaveController::GetStars()},
                  {"keys", SaveController::GetKey()},
                  {"energy", SaveController::GetEnergy()},
                  {"fiftyFifty", SaveController::GetFiftyFifty()},
                  {"immunity", SaveController::GetImunity()}}}};
}

// ---- Missions -----------------------------------------------------------------------
json HeadlessDriver::Missions(const json& command) {
    missions::MissionsController* controller = missions::MissionsController::Instance();
    // The steps run in a fixed order: report a match, open the window, then read the missions. One
    // command can do all three, and its list shows the state after the report.
    if (controller == nullptr) return Fail("the missions controller is gone");
    // Stands in for the match's finish dialog: one finished match as it
    // reports to the missions.
    if (command.contains("matchEnd")) {
        const json& m = command["matchEnd"];
        if (!m.is_object()) return Fail("matchEnd must be an object");
        persistence::QuizCompleteData data;
        // Fields left out fall back to false or 0, so an empty object reports a lost match with no
        // rewards. A field of the wrong type throws, and Execute turns that into a failed answer.
        data.isWin = m.value("isWin", false);
        // Place 1 stands for a win and 2 for any loss; lower places cannot be reported this way.
        data.currentPlace = data.isWin ? 1 : 2;
        data.WrongAnswer = m.value("wrong", 0);
        data.correctAnswer = m.value("correct", 0);
        data.currentQuestion = m.value("question", 0);
        data.isHasEnergyBonus = m.value("energyTicket", false);
        missions::MatchReports::MatchEnd(data, m.value("stars", 0), m.value("coins", 0));
        // The dueling club gets the same win flag, stars and coins after the missions have theirs.
        // It may be absent, and then only the missions hear of the match.
        if (missions::DuelingClubController* duel = missions::DuelingClubController::Instance())
            duel->ReportMatchEnd(data.isWin, m.value("stars", 0), m.value("coins", 0));
    }
    // Opens the missions window as the HUD's missions button does (that
    // button shows only once the missions tutorial is done).
    if (command.value("open", false)) {
        // Asks the registry directly and not through FindWindow, so the window does not have to be
        // on the created list beforehand.
        ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(missions::WindowMissions::kWindowId);
        if (window == nullptr) return Fail("no missions window");
        auto* missionsWindow = window->GetGameObject().GetComponent<missions::WindowMissions>();
        if (missionsWindow == nullptr) return Fail("the missions window has no WindowMissions");
        missionsWindow->Open();
    }
    json list = json::array();
    for (const missions::IMission* mission : controller->GetCurrentMission()) {
        // A mission may have no target or just one; "target" and "second" are 0 for those it
        // lacks, so the answer keeps the same fields for every mission.
        const auto& targets = mission->GetTaskCount();
        json rewards = json::array();
        for (const auto& r : mission->GetReward())
            rewards.push_back({{"bonus", static_cast<int>(r.bonus)}, {"amount", static_cast<int>(r.quantity)}});
        // isGive is tested first and wins: a mission that is both given and complete reports
        // "wait", not "complete".
        const char* state = mission->isGive() ? "wait" : mission->IsComplete() ? "complete" : "progress";
        list.push_back({{"kind", static_cast<int>(mission->GetMissionType())},
                        {"id", mission->GetLocalizeID()},
                        {"index", mission->GetIndex()},
                        {"target", targets.empty() ? 0 : targets[0]},
                        {"second", targets.size() < 2 ? 0 : targets[1]},
                        {"progress", mission->GetCurrent()},
                        {"state", state},
                        {"rewards", rewards},
                        {"trophies", static_cast<int>(mission->GetTroffey().quantity)}});
    }
    using persistence::SaveController;
    return json{{"ok", true},
                {"loaded", controller->CanView()},
                {"missions", list},
                {"trophies", SaveController::GetTrophies()},
                {"collected", SaveController::GetCompleteMissions()},
                {"multiplierEnd", SaveController::GetTimerMultiplierStarsTimer()},
                {"starMultiplier", missions::MissionsController::StarMultiplier()},
                {"trophyMultiplier", missions::MissionsController::HasTrophyMultiplier()}};
}

json HeadlessDriver::Duel(const json& command) {
    missions::DuelingClubController* duel = missions::DuelingClubController::Instance();
    // As with missions, the actions come first and the state is read last, so the task and rival
    // in the answer already reflect "open" and "settle".
    if (duel == nullptr) return Fail("the dueling club is gone");
    if (command.value("open", false)) {
        ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(missions::WindowDuelingClub::kWindowId);
        if (window == nullptr) return Fail("no dueling club window");
        auto* club = window->GetGameObject().GetComponent<missions::WindowDuelingClub>();
        if (club == nullptr) return Fail("the dueling club window has no WindowDuelingClub");
        club->Open();
    }
    if (command.value("settle", false)) duel->UpdateTaskValue();
    // Stays null when the club has no current task, which is not a failure.
    json task = nullptr;
    if (const auto t = missions::DuelingClubController::CurrentTask())
        task = {{"type", static_cast<int>(t->_DuelTypeTask)}, {"running", t->isStart}, {"count", t->Count},
                {"progress", t->CurrentCount}, {"start", t->StartTime}, {"end", t->EndTime}};
    return json{{"ok", true}, {"task", task}, {"rival", duel->BotResult()}, {"online", duel->Online}};
}
// -------------------------------------------------------------------------------------------

json HeadlessDriver::Analytics() {
    // Lists every event the sink holds and removes none here, so a later call repeats the earlier
    // events; a script has to compare the lists to find what is new.
    json events = json::array();
    for (const platform::AnalyticsEvent& e : platform::AnalyticsSink::Events())
        events.push_back({{"service", e.service}, {"kind", e.kind}, {"name", e.name}, {"params", e.params}});
    return json{{"ok", true}, {"events", events}};
}

json HeadlessDriver::Log() {
    json lines = json::array();
    // Held until the whole list is copied, so a message logged meanwhile cannot change _log under
    // the loop. Logging from inside the loop would call back into the subscription, which takes
    // the same mutex.
    std::lock_guard lock(_logMutex);
    for (const LogLine& line : _log) lines.push_back({{"level", LevelName(line.level)}, {"text", line.text}});
    return json{{"ok", true}, {"lines", lines}};
}

// ---- The map ------------------------------------------------------------------------

json HeadlessDriver::Map() {
    map::MapController* controller = map::MapController::Instance();
    if (controller == nullptr || !controller->IsCreated()) return Fail("map: the map is not built yet");
    json locations = json::array();
    for (map::Location* location : controller->LocationsInMapOrder()) {
        json cells = json::array();
        for (const map::Location::_Cells& record : location->Cells()) {
            // Records without a cell, or whose cell has no data, are left out, since everything
            // below reads that data. Use "index" to identify a cell, not its position in the list.
            const map::CellBase* cell = record._CellBase.Get();
            if (cell == nullptr || !cell->HasData()) continue;
            const char* kind = "Cell";
            if (cell->GetCellData()->_CellType == persistence::CellType::Gift) kind = "Gift";
            if (cell->GetCellData()->_CellType == persistence::CellType::GateWay) kind = "GateWay";
            int price = 0;
            // Caught here so that one cell without a usable price reports -1; otherwise Execute
            // would catch the exception and the whole map answer would be lost.
            try {
                price = cell->Price();
            } catch (const std::exception&) {
                price = -1;
            }
            // The state is empty without a view; with one it is the view's current state, or its
            // _State field while the current state is still empty.
            cells.push_back({{"index", cell->Index()},
                             {"kind", kind},
                             {"state", cell->View() == nullptr ? std::string() : (cell->View()->GetCurrentState().empty() ? cell->View()->_State : cell->View()->GetCurrentState())},
                             {"price", price},
                             {"button", cell->ButtonId()}});
        }
        const std::string& id = location->GetID();
        // A location counts as complete when its gateway cell is bought. With several gateways the
        // last one decides, and with none "complete" is false.
        const map::CellBase* gate = nullptr;
        for (const map::Location::_Cells& record : location->Cells())
            if (const map::CellBase* cell = record._CellBase.Get();
                cell != nullptr && cell->HasData() && cell->GetCellData()->_CellType == persistence::CellType::GateWay)
                gate = cell;
        locations.push_back({{"id", id},
                             {"open", persistence::SaveController::IsOpenLocation(id)},
                             {"complete", gate != nullptr && gate->IsBought()},
                             {"cells", cells}});
    }
    // Null when the map has no scroll view, while the locations are still reported.
    json scroll = nullptr;
    if (const engine::ScrollView* view = controller->Scroll())
        scroll = {{"offset", view->Offset()}, {"range", view->ScrollRange()}, {"position", view->VerticalPosition()}};
    return json{{"ok", true}, {"locations", locations}, {"scroll", scroll}, {"hasStars", controller->GetHasStars()}};
}

json HeadlessDriver::Drag(const json& command) {
    if (!command.contains("dy") || !command["dy"].is_number()) return Fail("drag: \"dy\" must be a number");
    const double dy = command["dy"].get<double>();
    // The finite test keeps NaN out, which the size comparison alone would let through.
    if (!std::isfinite(dy) || std::fabs(dy) > 100000.0) return Fail("drag: \"dy\" must be a number of pixels");
    map::MapController* controller = map::MapController::Instance();
    engine::ScrollView* view = controller != nullptr ? controller->Scroll() : nullptr;
    if (view == nullptr) return Fail("drag: the map is not built yet");
    // A finger moving `dy` pixels down over 0.1 s, lifted while still moving:
    // the content follows it (a downward drag shows what lies above), then glides.
    constexpr int kFrames = 6;
    // The distance is spread evenly: a dy of 60 gives six moves of -10, each followed by a full
    // Frame, so game time moves on and the rest of the game runs during the drag.
    for (int i = 0; i < kFrames; ++i) {
        view->DragBy(static_cast<float>(-dy / kFrames));
        Frame();
    }
    // The release speed is the whole distance over the time of the six frames, the same speed as
    // during the drag. No frame runs afterwards, so the glide is seen only with later steps, and
    // the offset in the answer is the one at release.
    view->EndDrag(static_cast<float>(-dy / (kFrames * kFrameSeconds)));
    return json{{"ok", true}, {"offset", view->Offset()}, {"range", view->ScrollRange()}, {"velocity", view->Velocity()}};
}

}  // namespace app
