// One fault found in a question bank, and the list the tool gathers them in.
//
// Every check of the question tool reports through a ProblemList instead of
// stopping, so one run lists all faults of all files. A problem names the
// file, the question id (empty when the fault is not about one question),
// the rule broken (a short stable name, see docs/questions.md) and a detail
// for the author.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace questions {

struct Problem {
    std::string file;
    std::string id;
    std::string rule;
    std::string detail;

    // "<file>: <id>: [<rule>] <detail>" (the id part left out when empty).
    std::string Describe() const
    {
        std::string text = file + ": ";
        if (!id.empty()) {
            text += id + ": ";
        }
        return text + "[" + rule + "] " + detail;
    }
};

class ProblemList {
public:
    void Add(std::string file, std::string id, std::string rule, std::string detail)
    {
        _problems.push_back({std::move(file), std::move(id), std::move(rule), std::move(detail)});
    }
    bool Empty() const { return _problems.empty(); }
    const std::vector<Problem>& All() const { return _problems; }

private:
    std::vector<Problem> _problems;
};

}  // namespace questions
