// Members added to the saved record after its first release (the trophy
// multiplier's ownership, the offer packs owned) in both save files: kept,
// and read as "not owned" from files written before the member existed.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "persistence/GameState.h"
#include "persistence/GameStateJson.h"
#include "persistence/GameStateText.h"

namespace {

using persistence::GameState;

// Runs each member through both file forms. A record that owns just that member must survive a
// write and read; then the same text without the member's key must read back as owning nothing.
TEST(TrophyMultiplier, BothFormsKeepItAndOlderFilesReadAsNotOwned) {
    struct Member {
        const char* key;
        std::function<void(GameState&)> own;
        std::function<bool(const GameState&)> owned;
    };
    const Member members[] = {
        {"TrophyMultiplier", [](GameState& g) { g.TrophyMultiplier = true; },
         [](const GameState& g) { return g.TrophyMultiplier; }},
        {"OwnedOffers", [](GameState& g) { g.OwnedOffers = {"OfferKingSale", "OfferExplorer"}; },
         [](const GameState& g) {
             return g.OwnedOffers == std::vector<std::string>{"OfferKingSale", "OfferExplorer"};
         }},
    };
    struct Form {
        const char* name;
        // Plain function pointers let one loop body drive both the text and the JSON
        // implementation.
        std::string (*write)(const GameState&);
        GameState (*read)(std::string_view);
    };
    for (const Member& member : members) {
        GameState owned = GameState::NewRecord();
        member.own(owned);
        for (const Form form : {Form{"State.json", &persistence::GameStateText::Write, &persistence::GameStateText::Read},
                                Form{"backup.json", &persistence::GameStateJson::Write, &persistence::GameStateJson::Read}}) {
            SCOPED_TRACE(std::string(form.name) + " " + member.key);
            EXPECT_TRUE(member.owned(form.read(form.write(owned))));
            // Imitates an older file by deleting one key from a current one, which works because
            // the output of both forms parses as JSON.
            nlohmann::json older = nlohmann::json::parse(form.write(owned));
            // erase returns the number of keys removed. Requiring 1 proves that the writer stored
            // the member under this top-level key; otherwise the checks below would pass without
            // testing anything.
            ASSERT_EQ(older.erase(member.key), 1u);
            const GameState read = form.read(older.dump());
            // Both members are checked in each round, since only the erased one had been set on
            // the new record.
            EXPECT_FALSE(read.TrophyMultiplier);
            EXPECT_TRUE(read.OwnedOffers.empty());
        }
    }
}

}  // namespace
