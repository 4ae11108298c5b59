// A small valid question bank for the question tool's tests, as source JSON,
// and a picture catalogue holding the two ids it uses. Tests break one
// thing in a copy and look for the rule that must catch it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "PictureCatalogue.h"

namespace questions::testing {

inline const char* const kTopics[] = {"geography", "science", "history", "arts", "language",
                                      "sport",     "nature",  "technology", "food", "general"};

inline std::string Number(int n, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, n);
    return buffer;
}

inline nlohmann::json Entry(const std::string& id, const std::string& topic, int difficulty, int n,
                            bool picture)
{
    nlohmann::json q{{"id", id},
                     {"topic", topic},
                     {"difficulty", difficulty},
                     {"answers", {"Right " + std::to_string(n), "Wrong one", "Wrong two", "Wrong three"}},
                     {"fact", "Fixture fact " + std::to_string(n) + "."}};
    if (picture) {
        q["picture"] = {{"TagImageID", n % 2 == 0 ? "pic_alpha" : "pic_beta"},
                        {"text", "Which picture is number " + std::to_string(n) + "?"},
                        {"color", "#1A2B3C"}};
    } else {
        q["question"] = "Which fixture question is number " + std::to_string(n) + "?";
    }
    return q;
}

// 70 offline questions (difficulties 1-2, 2, 3, 3-4, 4-5 by match, 10
// pictures) and 300 online ones (every topic 30 times, every difficulty 60
// times, 20 pictures).
inline nlohmann::json ValidSource(const std::string& code = "en_US", bool withOnline = true)
{
    static const int kMatchDifficulty[5][2] = {{1, 2}, {2, 2}, {3, 3}, {3, 4}, {4, 5}};
    nlohmann::json offline = nlohmann::json::array();
    for (int i = 0; i < 70; ++i) {
        const int difficulty = kMatchDifficulty[i / 14][i % 2];
        offline.push_back(Entry(code + "-off-" + Number(i + 1, 3), kTopics[i % 10], difficulty, i, i % 7 == 3));
    }
    nlohmann::json source{{"language", code}, {"offline", offline}};
    if (withOnline) {
        nlohmann::json online = nlohmann::json::array();
        for (int i = 0; i < 300; ++i) {
            online.push_back(Entry(code + "-on-" + Number(i + 1, 4), kTopics[i % 10], 1 + (i / 10) % 5,
                                   1000 + i, i % 15 == 4));
        }
        source["online"] = online;
    }
    return source;
}

inline PictureCatalogue FixtureCatalogue()
{
    return PictureCatalogue({"pic_alpha", "pic_beta"});
}

inline std::string FixtureCatalogueText()
{
    return R"({"pictures": {"pic_alpha": "A red square.", "pic_beta": "A blue circle."}})";
}

}  // namespace questions::testing
