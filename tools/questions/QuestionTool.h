// The question tool's two jobs over an assets folder:
//   Build  reads every authoring source (questions/source/<code>.json) and
//          writes the generated offline file (resources/Question_<code>.json)
//          and online pool (questions/online/<code>.json);
//   Check  validates the picture catalogue, every source, and that every
//          generated file has the expected layout and equals what Build
//          would write now (so hand edits and stale files are caught).
// Called by main.cpp (quizmap-questions) and by tests on a scratch folder.
//
// Check covers the eight game languages and the developer test pool
// "Dev_dev" (offline only); `only` narrows both jobs to one code while a
// bank is being written. Build does not validate content: run Check after it.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PictureCatalogue.h"
#include "Problem.h"

namespace questions {

class QuestionTool {
public:
    explicit QuestionTool(std::filesystem::path assets) : _assets(std::move(assets)) {}

    // The eight game languages, then the developer test pool.
    static const std::vector<std::string>& Codes();
    static bool HasOnlinePool(const std::string& code);

    // Writes the generated files of every readable source; unreadable
    // sources are added to `problems` and their files left as they are.
    // `log` gets one line per file written.
    void Build(const std::optional<std::string>& only, ProblemList& problems, std::ostream& log) const;
    void Check(const std::optional<std::string>& only, ProblemList& problems) const;

    std::filesystem::path SourcePath(const std::string& code) const;
    std::filesystem::path OfflinePath(const std::string& code) const;
    std::filesystem::path OnlinePath(const std::string& code) const;
    std::filesystem::path CataloguePath() const;

private:
    std::vector<std::string> Selected(const std::optional<std::string>& only, ProblemList& problems) const;
    PictureCatalogue LoadCatalogue(ProblemList& problems) const;
    void CheckLanguage(const std::string& code, const PictureCatalogue& pictures,
                       ProblemList& problems) const;
    void CheckGenerated(const std::filesystem::path& path, const std::string& expected,
                        const std::string& code, bool online, ProblemList& problems) const;
    void CheckStrayFiles(ProblemList& problems) const;

    std::filesystem::path _assets;
};

}  // namespace questions
