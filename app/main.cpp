// quizmap: the game's executable.
#include <cstdio>
#include <string>

#include "engine/Application.h"
#include "engine/FileLogSink.h"
#include "engine/Log.h"
#include "engine/StderrLogSink.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc) engine::Application::SetPersistentDataPath(argv[++i]);
        else if (arg == "--help") {
            std::puts("usage: quizmap [--data-dir DIR] [--headless]");
            return 0;
        }
    }
    engine::StderrLogSink toStderr;
    engine::FileLogSink toFile;  // <data folder>/quizmap.log
    engine::Log::Info("quizmap " + engine::Application::Version() + ", data folder " +
                      engine::Application::PersistentDataPath().string());
    return 0;
}
