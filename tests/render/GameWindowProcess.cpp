// The windowed game under the driver (see GameWindowProcess.h).
#include "GameWindowProcess.h"

#include <cstring>

#include "support/TestPaths.h"

extern char** environ;

namespace render_test {

bool GameWindowProcess::Start(const std::vector<std::string>& args, const std::string& logFile, std::string& error,
                              const std::vector<std::string>& extraEnv) {
    std::vector<std::string> all = {testsupport::GameBinary().string()};
    all.insert(all.end(), args.begin(), args.end());
    // The first entry of a name wins: the test's own entries come first.
    std::vector<std::string> env = extraEnv;
    for (const char* fixed : {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"})
        env.emplace_back(fixed);
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "SDL_", 4) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    return _process.Start(all, env, logFile, &error);
}

}  // namespace render_test
