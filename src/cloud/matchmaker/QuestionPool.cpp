// QuestionPool and RecentQuestions: see QuestionPool.h.
#include "cloud/matchmaker/QuestionPool.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace cloud::matchmaker {

namespace {

// The record form a client accepts: a title, a difficulty 1..5, tags of
// text, and four answers of which exactly one is marked correct.
bool WellFormed(const nlohmann::json& q) {
    if (!q.is_object() || !q.contains("title") || !q["title"].is_string()) return false;
    // A whole number written as 3.0 parses as a float and fails this check, so the record is
    // skipped.
    if (!q.contains("hard_level") || !q["hard_level"].is_number_integer()) return false;
    const int level = q["hard_level"].get<int>();
    if (level < 1 || level > 5) return false;
    if (q.contains("tags")) {
        if (!q["tags"].is_array()) return false;
        for (const auto& t : q["tags"]) {
            if (!t.is_string()) return false;
        }
    }
    if (!q.contains("answers") || !q["answers"].is_array() || q["answers"].size() != 4) return false;
    int correct = 0;
    for (const auto& a : q["answers"]) {
        if (!a.is_object() || !a.contains("text") || !a["text"].is_string() || !a.contains("true_answer") ||
            !a["true_answer"].is_number_integer()) {
            return false;
        }
        // Any integer other than 1 marks a wrong answer, so marks of 1, 0, 0, 0 pass while 1, 1,
        // 0, 0 fail the count below.
        if (a["true_answer"].get<int>() == 1) ++correct;
    }
    return correct == 1;
}

}  // namespace

// A file that cannot be read or parsed leaves the questions already loaded untouched, since the
// old ones are cleared only once the document has the right shape. A document without a usable
// question leaves the pool empty.
bool QuestionPool::Load(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = file + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed JSON yields a discarded value, which the next check
    // turns into an error.
    const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("questions") || !doc["questions"].is_array()) {
        if (error) *error = file + ": not a question pool";
        return false;
    }
    _questions.clear();
    for (const auto& q : doc["questions"]) {
        // A skipped record takes no index: the indices from Pick() are positions in _questions,
        // not in the file.
        if (!WellFormed(q)) continue;
        // Only the fields named here reach the record, and missing tags become an empty array.
        // WellFormed() has already made sure that the other three exist.
        nlohmann::json record = {{"title", q["title"]},
                                 {"hard_level", q["hard_level"]},
                                 {"tags", q.value("tags", nlohmann::json::array())},
                                 {"answers", q["answers"]}};
        // The pool's stable id goes into the room: the clients report a
        // question under it.
        if (q.contains("id") && q["id"].is_string()) record["id"] = q["id"];
        _questions.push_back(std::move(record));
    }
    if (_questions.empty()) {
        if (error) *error = file + ": no usable question";
        return false;
    }
    return true;
}

// Splits the indices outside `exclude` into fresh and seen ones. With ten questions, `exclude` {0,
// 1}, `avoid` {2, 3, 4} and a count of 6, the result is the five fresh indices 5 to 9 and one of
// the three seen.
std::vector<std::size_t> QuestionPool::Pick(std::size_t count, const std::unordered_set<std::size_t>& exclude,
                                            const std::unordered_set<std::size_t>& avoid,
                                            std::mt19937_64& random) const {
    std::vector<std::size_t> fresh;
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < _questions.size(); ++i) {
        if (exclude.count(i)) continue;
        (avoid.count(i) ? seen : fresh).push_back(i);
    }
    // Each group is shuffled on its own, so that seen questions stay behind all the fresh ones.
    std::shuffle(fresh.begin(), fresh.end(), random);
    std::shuffle(seen.begin(), seen.end(), random);
    std::vector<std::size_t> out;
    for (const auto i : fresh) {
        // Testing before the push makes a count of 0 return an empty list.
        if (out.size() == count) return out;
        out.push_back(i);
    }
    for (const auto i : seen) {
        if (out.size() == count) return out;
        out.push_back(i);
    }
    // Reached when the candidates run out, so the result can be shorter than `count`, or empty.
    return out;
}

// The oldest question sits at the front and is dropped first. A question added twice takes two
// places of the capacity.
void RecentQuestions::Add(const std::string& uid, std::size_t question) {
    auto& list = _byPlayer[uid];
    list.push_back(question);
    while (list.size() > _capacity) list.pop_front();
}

std::unordered_set<std::size_t> RecentQuestions::Of(const std::vector<std::string>& uids) const {
    std::unordered_set<std::size_t> out;
    for (const auto& uid : uids) {
        // A player without a history adds nothing, and the lookup creates no entry for them.
        if (const auto it = _byPlayer.find(uid); it != _byPlayer.end()) out.insert(it->second.begin(), it->second.end());
    }
    return out;
}

// A linear search, bounded by the capacity that Add() enforces.
bool RecentQuestions::Contains(const std::string& uid, std::size_t question) const {
    const auto it = _byPlayer.find(uid);
    return it != _byPlayer.end() && std::find(it->second.begin(), it->second.end(), question) != it->second.end();
}

}  // namespace cloud::matchmaker
