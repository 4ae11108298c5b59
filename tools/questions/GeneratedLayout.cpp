// Layout checks of the generated question files (see GeneratedLayout.h).
#include "GeneratedLayout.h"

#include <algorithm>
#include <set>

namespace questions {

namespace {

using nlohmann::json;

// Checks parsed question files against a fixed layout: which members an object has, their kinds,
// and a few rules that tie values together. CheckMembers is the gate. The checks behind it read
// members without testing for them, so they run only after it returned true, and an object that
// fails is reported and left at that. Findings go to the shared problem list with a path such as
// questions[3].answers[0], so one pass reports many faults.
enum class Kind { String, Integer, Flag, List };

struct Member {
    const char* name;
    Kind kind;
};

bool HasKind(const json& value, Kind kind)
{
    switch (kind) {
    case Kind::String: return value.is_string();
    case Kind::Integer: return value.is_number_integer();
    // The integer test comes first because JSON numbers compare by value: 0.0 or 1.0 would equal 0
    // or 1. It turns those away, and true and false as well.
    case Kind::Flag: return value.is_number_integer() && (value == 0 || value == 1);
    case Kind::List: return value.is_array();
    }
    // Reached only by a value outside the enum; it keeps the function from ending without a return
    // value.
    return false;
}

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::String: return "a string";
    case Kind::Integer: return "an integer";
    case Kind::Flag: return "0 or 1";
    case Kind::List: return "a list";
    }
    return "?";
}

// True when `object` is an object with exactly `members`, each of its kind.
bool CheckMembers(const json& object, std::initializer_list<Member> members,
                  const std::string& file, const std::string& where, ProblemList& problems)
{
    if (!object.is_object()) {
        problems.Add(file, where, "generated-layout", "not an object");
        return false;
    }
    bool ok = true;
    std::set<std::string> names;
    for (const Member& m : members) {
        names.insert(m.name);
        if (!object.contains(m.name)) {
            problems.Add(file, where, "generated-layout", std::string("missing \"") + m.name + "\"");
            // Leaving this branch first matters: operator[] on a const json must not be given a
            // key that is absent.
            ok = false;
        } else if (!HasKind(object[m.name], m.kind)) {
            problems.Add(file, where, "generated-layout",
                         std::string("\"") + m.name + "\" is not " + KindName(m.kind));
            ok = false;
        }
    }
    // The second half of "exactly": a member that is not in the list is a fault too, so adding one
    // to the generated files means adding it to the lists here.
    for (const auto& item : object.items()) {
        if (!names.contains(item.key())) {
            problems.Add(file, where, "generated-layout", "unexpected member \"" + item.key() + "\"");
            ok = false;
        }
    }
    return ok;
}

void CheckDifficulty(const json& value, const std::string& file, const std::string& where,
                     ProblemList& problems)
{
    // The callers have already made sure that the value is an integer.
    if (value < 1 || value > 5) {
        problems.Add(file, where, "generated-layout", "difficulty is not 1 to 5");
    }
}

void CheckLanguage(const json& value, const std::string& code, const std::string& file,
                   const std::string& where, ProblemList& problems)
{
    if (value != code) {
        problems.Add(file, where, "language", "language is not \"" + code + "\"");
    }
}

void CheckOnlineRecord(const json& r, const std::string& file, const std::string& where,
                       ProblemList& problems)
{
    if (!CheckMembers(r,
                      {{"id", Kind::String}, {"title", Kind::String}, {"hard_level", Kind::Integer},
                       {"tags", Kind::List}, {"answers", Kind::List}},
                      file, where, problems)) {
        return;
    }
    CheckDifficulty(r["hard_level"], file, where, problems);
    const json& tags = r["tags"];
    // The size test comes first and && stops there, so tags[1] is read only when there are two
    // tags. ["sport"] and ["sport", "Picture"] pass; ["Picture", "sport"] does not.
    const bool tagsOk = (tags.size() == 1 || tags.size() == 2) &&
                        std::all_of(tags.begin(), tags.end(), [](const json& t) { return t.is_string(); }) &&
                        (tags.size() == 1 || tags[1] == "Picture");
    if (!tagsOk) {
        problems.Add(file, where, "generated-layout", "tags must be [topic] or [topic, \"Picture\"]");
    }
    const json& answers = r["answers"];
    if (answers.size() != 4) {
        problems.Add(file, where, "generated-layout", "needs exactly four answers");
    }
    int trueCount = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::string at = where + ".answers[" + std::to_string(i) + "]";
        // Only well-formed answers are counted. If the true answer lacks its text, the record gets
        // a fault for the missing member and, with a count of 0, another for having no true
        // answer.
        if (CheckMembers(answers[i], {{"text", Kind::String}, {"true_answer", Kind::Flag}}, file, at,
                         problems)) {
            trueCount += answers[i]["true_answer"].get<int>();
        }
    }
    if (trueCount != 1) {
        problems.Add(file, where, "generated-layout", "needs exactly one true answer");
    }
}

}  // namespace

void GeneratedLayout::CheckOffline(const json& file, const std::string& code, const std::string& label,
                                   ProblemList& problems)
{
    if (!CheckMembers(file, {{"Question", Kind::List}}, label, "", problems)) {
        return;
    }
    std::size_t index = 0;
    for (const json& r : file["Question"]) {
        // The index moves on before any continue, so later paths still give the real position in
        // the list after a bad record.
        const std::string where = "Question[" + std::to_string(index++) + "]";
        if (!CheckMembers(r,
                          {{"id", Kind::String}, {"question", Kind::String}, {"language", Kind::String},
                           {"difficulty", Kind::Integer}, {"answer1", Kind::String},
                           {"answer2", Kind::String}, {"answer3", Kind::String},
                           {"answer4", Kind::String}, {"usedata", Kind::Flag}},
                          label, where, problems)) {
            continue;
        }
        CheckDifficulty(r["difficulty"], label, where, problems);
        CheckLanguage(r["language"], code, label, where, problems);
        // The prefix is the one BankGenerator::PictureDescription writes. The comparison works
        // both ways: a description with usedata 0 and a plain question with usedata 1 are both
        // faults.
        const bool described = r["question"].get<std::string>().starts_with("TagImageID,");
        if (described != (r["usedata"] == 1)) {
            problems.Add(label, where, "generated-layout",
                         "usedata must be 1 exactly when the question is a picture description");
        }
    }
}

void GeneratedLayout::CheckOnline(const json& file, const std::string& code, const std::string& label,
                                  ProblemList& problems)
{
    // A fault at the top level, even just an extra member, ends the check here, and the records
    // are then not looked at.
    if (!CheckMembers(file, {{"language", Kind::String}, {"questions", Kind::List}}, label, "", problems)) {
        return;
    }
    CheckLanguage(file["language"], code, label, "", problems);
    std::size_t index = 0;
    for (const json& r : file["questions"]) {
        CheckOnlineRecord(r, label, "questions[" + std::to_string(index++) + "]", problems);
    }
}

}  // namespace questions
