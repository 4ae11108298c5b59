// quizmap-load: many simulated game clients against quizmap-cloud gateways
// (docs/performance.md). Parses the settings (LoadSettings), runs the load
// (LoadRun), prints the report and writes it as JSON with --report. Exit
// status: 0 after a run, 2 for bad settings.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "LoadRun.h"
#include "LoadSettings.h"

int main(int argc, char** argv) {
    load::LoadSettings settings;
    bool help = false;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto error = settings.parse(args, &help)) {
        std::cerr << "quizmap-load: " << *error << "\n" << load::LoadSettings::helpText();
        return 2;
    }
    if (help) {
        std::cout << load::LoadSettings::helpText();
        return 0;
    }
    load::LoadRun run(settings);
    const nlohmann::json report = run.run();
    std::cout << load::LoadRun::format(report) << std::flush;
    if (!settings.reportFile.empty()) {
        std::ofstream out(settings.reportFile);
        out << report.dump(2) << "\n";
        if (!out) {
            std::cerr << "quizmap-load: cannot write " << settings.reportFile << "\n";
            return 1;
        }
    }
    return 0;
}
