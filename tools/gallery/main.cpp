// quizmap-gallery: draws every registered window in each of its states to
// PNG, so that every screen can be looked at without playing to it.
//
//   quizmap-gallery [OUTPUT_FOLDER]      (default: gallery)
//   QUIZMAP_GALLERY_LANGUAGE=Polish quizmap-gallery ...   (texts in that language)
//
// Each file is <window id>__<state>.png with ':' written as '_'. Runs
// without a display (SDL's dummy video driver and software renderer unless
// the environment names others). Windows are shown one at a time, in each
// state without its animation trigger, after a few frames so that the
// objects switched on at the end of a state are there too. The dialogs' own
// behaviours run, so they show what they fill in on a new game. Then the map
// screen: each location in turn (all of them open), its cells shown in the
// four looks of a cell view in turn ("lock", "open", "open:highlight",
// "complete"), as Map__<location>.png. The tutorial window is drawn apart,
// before the map: in each language, each step with its own message and the
// language list, as Window_Tutorial__<state>__<code>.png.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "dialogs/Registration.h"
#include "economy/CollectionController.h"
#include "economy/EconomyBehaviours.h"
#include "engine/GameObject.h"
#include "economy/WindowInventory.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "map/CellBase.h"
#include "map/Location.h"
#include "map/MapBehaviours.h"
#include "map/MapController.h"
#include "offers/Registration.h"
#include "persistence/SaveController.h"
#include "quiz/QuizPlayingField.h"
#include "render/GameWindow.h"
#include "engine/Localization.h"
#include "engine/TextLabel.h"
#include "tutorial/Registration.h"
#include "tutorial/WindowTutorial.h"
#include "ui/UIWindow.h"
#include "ui/WindowController.h"

#ifndef QUIZMAP_BUILD_ASSETS_DIR
#define QUIZMAP_BUILD_ASSETS_DIR "build/assets"
#endif

namespace {

std::string FileName(const std::string& id, const std::string& state) {
    std::string name = id + "__" + state + ".png";
    for (char& c : name)
        if (c == ':' || c == '/' || c == ' ') c = '_';
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : "gallery";
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::LogSubscription toStderr([](engine::LogLevel level, std::string_view text) {
        if (level != engine::LogLevel::Log)
            std::fprintf(stderr, "[%s] %.*s\n", std::string(engine::LogLevelName(level)).c_str(),
                         static_cast<int>(text.size()), text.data());
    });
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "quizmap-gallery: cannot create %s: %s\n", out.string().c_str(), ec.message().c_str());
        return 1;
    }
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "quizmap-gallery-data";
    engine::Application::SetPersistentDataPath(data);

    engine::Engine engine;
    render::GameWindow::Options options;
    options.artFolder = std::filesystem::path(QUIZMAP_BUILD_ASSETS_DIR) / "art";
    std::string error;
    auto window = render::GameWindow::Open(options, error);
    if (!window) {
        std::fprintf(stderr, "quizmap-gallery: %s\n", error.c_str());
        return 1;
    }
    persistence::SaveController::Load();
    for (int i = 1; i <= 6; ++i) persistence::SaveController::SaveJustLocation("MapLocation_" + std::to_string(i));
    // QUIZMAP_GALLERY_LANGUAGE names a language ("Polish") to draw the texts in.
    // It is saved too, as the settings window takes the saved choice.
    if (const char* language = std::getenv("QUIZMAP_GALLERY_LANGUAGE"); language != nullptr && *language != '\0') {
        if (engine::Localization::SetLanguage(language)) persistence::SaveController::SaveLanguage(language);
        else std::fprintf(stderr, "quizmap-gallery: no language \"%s\"\n", language);
    }
    ui::WindowController& registry = *ui::WindowController::Instance();
    dialogs::RegisterBehaviours(registry.Builder());
    economy::RegisterEconomyBehaviours(registry.Builder());
    map::RegisterMapBehaviours(registry.Builder());
    economy::WindowInventory::Register(registry.Builder());
    quiz::QuizPlayingField::Register(registry.Builder());
    tutorial::RegisterBehaviours(registry.Builder());
    offers::RegisterBehaviours(registry.Builder());
    registry.Init();
    // The reward views the dialogs fill in, the catalogue's pictures (the
    // avatar dialog's rows, frames).
    if (economy::CollectionController* collections = economy::CollectionController::Instance()) {
        collections->LoadAuthored(engine::Application::AssetsPath() / "templates");
        collections->Init();
    }

    int written = 0;
    for (const auto& settings : registry.windows) {
        // Drawn below in every language, each step with its own message.
        if (settings.ID == "Window:Tutorial") continue;
        ui::UIWindow* shown = nullptr;
        try {
            shown = registry.GetWindow(settings.ID);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quizmap-gallery: %s: %s\n", settings.ID.c_str(), e.what());
            continue;
        }
        if (shown == nullptr) continue;
        for (const auto& state : shown->States) {
            try {
                shown->Show(state._State, false);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quizmap-gallery: %s %s: %s\n", settings.ID.c_str(), state._State.c_str(), e.what());
                continue;
            }
            shown->AnimationEnded();
            for (int frame = 0; frame < 3; ++frame) engine.Step();
            const std::filesystem::path file = out / FileName(settings.ID, state._State);
            if (!window->Screenshot(engine, file, error)) {
                std::fprintf(stderr, "quizmap-gallery: %s: %s\n", file.string().c_str(), error.c_str());
                continue;
            }
            ++written;
        }
        try {
            shown->Show("hidden", false);
            shown->AnimationEnded();
        } catch (const std::exception&) {
        }
        engine.Step();
    }
    // The tutorial window in every language: the steps set their messages
    // through the window's behaviour, as the game shows them.
    try {
        ui::UIWindow* shown = registry.GetWindow("Window:Tutorial");
        auto* tutorialWindow = shown->GetGameObject().GetComponent<tutorial::WindowTutorial>();
        for (const std::string& language : engine::Localization::Languages()) {
            if (tutorialWindow == nullptr || !engine::Localization::SetLanguage(language)) continue;
            engine::TextLabel::RelocalizeAll();
            const std::string code = engine::Localization::CurrentCode();
            for (int step = 0; step <= 5; ++step) {
                std::string state = tutorial::WindowTutorial::kLanguagesState;
                if (step > 0) {
                    tutorialWindow->SetTutorialStep(step);
                    state = tutorial::WindowTutorial::StepState(step);
                } else {
                    shown->Show(state);
                }
                shown->AnimationEnded();
                // The card slides in: its clip ends within half a second.
                engine.RunFor(0.5, 1.0 / 60.0);
                const std::filesystem::path file = out / FileName("Window:Tutorial", state + "__" + code);
                if (window->Screenshot(engine, file, error)) ++written;
                else std::fprintf(stderr, "quizmap-gallery: %s: %s\n", file.string().c_str(), error.c_str());
            }
            shown->Show("hidden", false);
            shown->AnimationEnded();
            engine.Step();
        }
        engine::Localization::SetLanguage("English");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quizmap-gallery: Window:Tutorial: %s\n", e.what());
    }
    map::MapController& mapController = *map::MapController::Instance();
    if (mapController.CreateLocation() && mapController.Scroll() != nullptr) {
        static const char* kLooks[] = {"lock", "open", "open:highlight", "complete"};
        float below = 0.0f;  // offset of the location's bottom from the content's top
        const float height = engine::RectTransform::Of(*mapController.Content())->Size().y;
        for (map::Location* location : mapController.LocationsInMapOrder()) {
            int i = 0;
            for (const auto& record : location->Cells())
                if (map::CellBase* cell = record._CellBase.Get(); cell != nullptr && cell->View() != nullptr) {
                    cell->View()->Show(kLooks[i++ % 4], false);
                    if (engine::TextLabel* price = cell->View()->GetTextByName("Text:Map:CellPrice"))
                        price->text = "* " + std::to_string(cell->Price());
                }
            below += location->Height();
            mapController.Scroll()->SetOffset(height - below + location->Height() / 2.0f - 480.0f);
            for (int frame = 0; frame < 3; ++frame) engine.Step();
            const std::filesystem::path file = out / ("Map__" + location->GetID() + ".png");
            if (window->Screenshot(engine, file, error)) ++written;
            else std::fprintf(stderr, "quizmap-gallery: %s: %s\n", file.string().c_str(), error.c_str());
        }
    }
    // The developer console is a screen, not a window: drawn once with all
    // its parts (digit strip, open button, viewer) switched on.
    try {
        if (ui::UIWindow* console = registry.GetScreen("developerConsole")) {
            engine::GameObject& root = console->GetGameObject();
            engine::GameObject* parts = root.FindChild("Root");
            for (std::size_t i = 0; parts != nullptr && i < parts->ChildCount(); ++i) parts->Child(i).SetActive(true);
            for (int frame = 0; frame < 3; ++frame) engine.Step();
            const std::filesystem::path file = out / FileName("developerConsole", "all");
            if (window->Screenshot(engine, file, error)) ++written;
            else std::fprintf(stderr, "quizmap-gallery: %s: %s\n", file.string().c_str(), error.c_str());
            root.SetActive(false);
            engine.Step();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quizmap-gallery: developerConsole: %s\n", e.what());
    }
    std::printf("quizmap-gallery: %d pictures in %s\n", written, out.string().c_str());
    window.reset();
    std::filesystem::remove_all(data, ec);
    return written > 0 ? 0 : 1;
}
