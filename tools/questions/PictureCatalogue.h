// The catalogue of picture ids a picture question may show
// (assets/questions/pictures.json: {"pictures": {"<id>": "what it shows"}}).
//
// Read by QuestionTool before the banks are checked; BankValidator asks it
// whether an id exists. Faults of the catalogue itself are reported with the
// rule "catalogue". It does not look for the picture files: drawing them is
// the art pipeline's job.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "Problem.h"

namespace questions {

class PictureCatalogue {
public:
    PictureCatalogue() = default;
    explicit PictureCatalogue(std::set<std::string> ids) : _ids(std::move(ids)) {}

    // Reads the catalogue text; faults go to `problems`, and the ids that
    // were well-formed are kept.
    static PictureCatalogue Read(std::string_view text, const std::string& file,
                                 ProblemList& problems);

    bool Contains(const std::string& id) const { return _ids.contains(id); }
    std::size_t Size() const { return _ids.size(); }

private:
    std::set<std::string> _ids;
};

}  // namespace questions
