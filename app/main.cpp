// quizmap: the game's executable.
#include <cstdio>
#include <string>

#include "engine/Application.h"
#include "engine/Log.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc) engine::Application::SetPersistentDataPath(argv[++i]);
        else if (arg == "--help") {
            std::puts("usage: quizmap [--data-dir DIR] [--headless]");
            return 0;
        }
    }
    engine::LogSubscription toStderr([](engine::LogLevel level, std::string_view text) {
        std::fprintf(stderr, "[%s] %.*s\n", std::string(engine::LogLevelName(level)).c_str(), static_cast<int>(text.size()), text.data());
    });
    engine::Log::Info("quizmap " + engine::Application::Version() + ", data folder " +
                      engine::Application::PersistentDataPath().string());
    return 0;
}
