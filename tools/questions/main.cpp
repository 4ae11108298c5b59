// quizmap-questions: builds and checks the question banks.
//
//   quizmap-questions build --assets <dir> [--only <code>]
//   quizmap-questions check --assets <dir> [--only <code>]
//
// Exit status: 0 when all is well, 1 when problems were found (each printed
// on its own line to standard error), 2 for a usage error. The work itself
// is QuestionTool's; this file only reads the command line.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "QuestionTool.h"

namespace {

struct Options {
    std::string command;
    std::string assets;
    std::optional<std::string> only;
};

std::optional<Options> ParseOptions(const std::vector<std::string>& args)
{
    if (args.empty() || (args[0] != "build" && args[0] != "check")) {
        return std::nullopt;
    }
    Options options{args[0], "", std::nullopt};
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return std::nullopt;
        }
        if (args[i] == "--assets") {
            options.assets = args[i + 1];
        } else if (args[i] == "--only") {
            options.only = args[i + 1];
        } else {
            return std::nullopt;
        }
    }
    if (options.assets.empty()) {
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "usage: quizmap-questions build|check --assets <dir> [--only <code>]\n";
        return 2;
    }
    const questions::QuestionTool tool(options->assets);
    questions::ProblemList problems;
    if (options->command == "build") {
        tool.Build(options->only, problems, std::cout);
    } else {
        tool.Check(options->only, problems);
    }
    for (const questions::Problem& p : problems.All()) {
        std::cerr << p.Describe() << "\n";
    }
    if (!problems.Empty()) {
        std::cerr << problems.All().size() << " problem(s)\n";
        return 1;
    }
    if (options->command == "check") {
        std::cout << "question banks: all checks passed\n";
    }
    return 0;
}
