// QuestionPool: the online questions of one language, as the matchmaking
// service serves them to rooms.
//
// Loaded once from assets/questions/online/<code>.json (docs/questions.md);
// a record that is not a well-formed question (four answers, one marked
// correct) is skipped with a note. Pick() draws questions for a room,
// avoiding those the room's players have seen recently (RecentQuestions).
//
// Threads: one; the matchmaker calls it from its executor only.
#pragma once

#include <cstddef>
#include <deque>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace cloud::matchmaker {

class QuestionPool {
public:
    // False with the reason in *error when the file cannot be read or holds
    // no usable question.
    bool Load(const std::string& file, std::string* error);
    // Questions in the room's record form ("title", "hard_level", "tags",
    // "answers").
    [[nodiscard]] const std::vector<nlohmann::json>& Questions() const { return _questions; }
    [[nodiscard]] std::size_t Size() const { return _questions.size(); }
    // `count` question indices not in `exclude` and not in `avoid`, drawn at
    // random; when too few remain, questions of `avoid` fill up (never those
    // of `exclude`, the room's own).
    std::vector<std::size_t> Pick(std::size_t count, const std::unordered_set<std::size_t>& exclude,
                                  const std::unordered_set<std::size_t>& avoid, std::mt19937_64& random) const;

private:
    std::vector<nlohmann::json> _questions;
};

// The questions each player has been served lately (the last `capacity`
// per player), so that the next rooms do not repeat them.
class RecentQuestions {
public:
    explicit RecentQuestions(std::size_t capacity = 200) : _capacity(capacity) {}
    void Add(const std::string& uid, std::size_t question);
    // The union of the players' recent questions.
    [[nodiscard]] std::unordered_set<std::size_t> Of(const std::vector<std::string>& uids) const;
    [[nodiscard]] bool Contains(const std::string& uid, std::size_t question) const;

private:
    std::size_t _capacity;
    std::unordered_map<std::string, std::deque<std::size_t>> _byPlayer;
};

}  // namespace cloud::matchmaker
