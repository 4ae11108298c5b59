// quizmap: the game's executable.
//
//   quizmap [--headless] [--driver] [--screenshot FILE] [--data-dir DIR] [--cloud URL] [--lang LOCALE]
//
// Without --cloud the cloud service runs inside this process (EmbeddedCloud)
// so that one command plays alone; with --cloud the game joins the service
// at URL (for example ws://127.0.0.1:9000 of another game). --headless
// --driver runs the game without a window under the JSON-lines driver
// (docs/driver.md). Without --headless the game opens its window
// (WindowFrontEnd): played by hand, or with --driver driven by the same
// protocol plus screenshots; without a display it says so and stops.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "DataFolderLock.h"
#include "EmbeddedCloud.h"
#include "RemoteCloudClock.h"
#include "HeadlessDriver.h"
#include "WindowFrontEnd.h"
#include "cloud/client/ServerUrl.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/FileLogSink.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/ManualWallClock.h"
#include "engine/StderrLogSink.h"
#include "engine/SystemWallClock.h"
#include "online/AuthService.h"
#include "online/FireBaseCore.h"
#include "shell/CloudReachabilityProbe.h"
#include "shell/GameController.h"
#include "shell/ServiceWiring.h"

namespace {

struct Options {
    bool headless = false;
    bool driver = false;
    std::string dataDir;
    std::string cloudUrl;
    std::string language;
    std::string cloudAdminTokenFile;
    std::string screenshot;
};

constexpr const char* kUsage =
    "usage: quizmap [--headless] [--driver] [--screenshot FILE] [--data-dir DIR]\n"
    "               [--cloud URL [--cloud-admin-token-file FILE]] [--lang LOCALE]\n"
    "  --headless       run without a window\n"
    "  --driver         read JSON commands on stdin, answer on stdout (docs/driver.md)\n"
    "  --screenshot FILE  with a window: write the last frame to FILE (PNG) at the end\n"
    "  --data-dir DIR   the game's data folder (save files, log, embedded cloud data)\n"
    "  --cloud URL      join the cloud service at URL (default: run one in this process)\n"
    "  --cloud-admin-token-file FILE\n"
    "                   with --cloud: the service credential of a service started with\n"
    "                   --test-clock; each step then moves the service's clock too\n"
    "  --lang LOCALE    the device language as a locale, for example de_DE.UTF-8\n";

std::optional<Options> Parse(int argc, char** argv, int& exitCode) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--headless") options.headless = true;
        else if (arg == "--driver") options.driver = true;
        else if (arg == "--data-dir" && hasValue) options.dataDir = argv[++i];
        else if (arg == "--cloud" && hasValue) options.cloudUrl = argv[++i];
        else if (arg == "--lang" && hasValue) options.language = argv[++i];
        else if (arg == "--cloud-admin-token-file" && hasValue) options.cloudAdminTokenFile = argv[++i];
        else if (arg == "--screenshot" && hasValue) options.screenshot = argv[++i];
        else {
            std::fputs(arg == "--help" ? kUsage : ("quizmap: unknown or incomplete option " + arg + "\n" + kUsage).c_str(),
                       arg == "--help" ? stdout : stderr);
            exitCode = arg == "--help" ? 0 : 2;
            return std::nullopt;
        }
    }
    return options;
}

// ws://host:port -> the database address with its default target.
std::string DatabaseUrl(const std::string& url, const cloud::client::ServerUrl& parsed) {
    if (parsed.Target() == "/.ws?v=5" && url.find("/.ws") == std::string::npos)
        return "ws://" + parsed.HostHeader() + "/.ws?v=5&ns=quizmap";
    return url;
}

int RunGame(const Options& options, app::WindowFrontEnd* window) {
    engine::Engine engine;
    // Virtual time is the driver's: its steps move the local clock (and the
    // embedded service's). Played in the window, the game and its service
    // run on the real clock, so time spent in the background or in a slow
    // frame counts in full.
    const bool virtualTime = options.driver || window == nullptr;
    std::shared_ptr<engine::ManualWallClock> clock;
    if (virtualTime) {
        clock = std::make_shared<engine::ManualWallClock>(engine::SystemWallClock().NowMilliseconds(), true);
        engine::Clock::SetWallClock(clock);
    }

    std::unique_ptr<app::EmbeddedCloud> embedded;
    std::string url = options.cloudUrl;
    if (url.empty()) {
        embedded = std::make_unique<app::EmbeddedCloud>(engine::Application::PersistentDataPath() / "cloud",
                                                        virtualTime);
        std::string error;
        if (!embedded->Start(error)) {
            engine::Log::Error("quizmap: the embedded cloud service cannot start: " + error);
            return 1;
        }
        embedded->SyncClock(engine::Clock::UtcNowMilliseconds());
        url = embedded->Url();
        engine::Log::Info("quizmap: embedded cloud service on " + url);
    }
    std::string urlError;
    const std::optional<cloud::client::ServerUrl> parsed = cloud::client::ServerUrl::Parse(url, &urlError);
    if (!parsed) {
        engine::Log::Error("quizmap: --cloud " + url + ": " + urlError);
        return 2;
    }
    online::FireBaseCore::SetDefaultUrl(DatabaseUrl(url, *parsed));
    online::AuthService::Endpoint endpoint = online::AuthService::GetEndpoint();
    endpoint.host = parsed->Host();
    endpoint.port = parsed->Port();
    online::AuthService::SetEndpoint(endpoint);

    shell::CloudReachabilityProbe probe(parsed->Host(), static_cast<std::uint16_t>(std::stoi(parsed->Port())));
    probe.Start();
    probe.Install();

    shell::GameController* game = shell::GameController::Instance();
    game->Configure(shell::ConnectServices());
    shell::ConnectControllerHooks(*game);

    app::HeadlessDriver::Setup setup;
    setup.engine = &engine;
    setup.clock = clock;
    setup.probe = &probe;
    setup.cloudUrl = url;
    std::unique_ptr<app::RemoteCloudClock> remoteClock;
    if (!embedded && !options.cloudAdminTokenFile.empty()) {
        std::string tokenError;
        const std::optional<std::string> token = app::RemoteCloudClock::ReadToken(options.cloudAdminTokenFile, tokenError);
        if (!token) {
            engine::Log::Error("quizmap: --cloud-admin-token-file: " + tokenError);
            return 2;
        }
        remoteClock = std::make_unique<app::RemoteCloudClock>(parsed->Host(), parsed->Port(), *token);
    }
    app::EmbeddedCloud* cloud = embedded.get();
    app::RemoteCloudClock* remote = remoteClock.get();
    std::int64_t lastMs = engine::Clock::UtcNowMilliseconds();
    setup.clockMoved = [cloud, remote, &lastMs](std::int64_t ms) {
        if (cloud != nullptr) cloud->SyncClock(ms);
        if (remote != nullptr) remote->Advance(ms - lastMs);
        lastMs = ms;
    };
    app::HeadlessDriver driver(setup);
    if (window != nullptr && options.driver) {
        window->Drive(driver, engine, std::cin, std::cout);
    } else if (window != nullptr) {
        window->Play(engine, {});
    } else if (options.driver) {
        driver.Run(std::cin, std::cout);
    } else {
        engine::Log::Info("quizmap: no window front end yet; running the headless start-up for 30 s of game time");
        std::cout << driver.Execute(R"({"cmd":"step","seconds":30})").dump() << '\n'
                  << driver.Execute(R"({"cmd":"window","id":"LoadingScreen"})").dump() << '\n';
    }
    engine.Quit();
    probe.Stop();
    if (embedded) embedded->Stop();
    engine::Clock::ResetWallClock();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::optional<Options> options = Parse(argc, argv, exitCode);
    if (!options) return exitCode;
    if (!options->dataDir.empty()) engine::Application::SetPersistentDataPath(options->dataDir);
    // The device language is the environment's locale.
    if (!options->language.empty()) setenv("LC_ALL", options->language.c_str(), 1);
    // One game per data folder: before the log, the save files, the sign-in
    // and the embedded service's data are opened.
    std::string lockError;
    const std::unique_ptr<app::DataFolderLock> folderLock =
        app::DataFolderLock::Acquire(engine::Application::PersistentDataPath(), lockError);
    if (!folderLock) {
        std::fputs(("quizmap: " + lockError + "\n").c_str(), stderr);
        return 3;
    }
    engine::StderrLogSink toStderr;
    engine::FileLogSink toFile;  // <data folder>/quizmap.log
    engine::Log::Info("quizmap " + engine::Application::Version() + ", data folder " +
                      engine::Application::PersistentDataPath().string());
    std::unique_ptr<app::WindowFrontEnd> window;
    if (!options->headless) {
        std::string error;
        window = app::WindowFrontEnd::Open(error);
        if (!window) {
            std::fputs(app::WindowFrontEnd::NoDisplayHint(error).c_str(), stderr);
            return 1;
        }
        window->SetScreenshotOnExit(options->screenshot);
    }
    return RunGame(*options, window.get());
}
