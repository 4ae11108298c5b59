// The trophy multiplier's ownership in both save files: kept, and read as
// not owned from files written before the member existed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "persistence/GameState.h"
#include "persistence/GameStateJson.h"
#include "persistence/GameStateText.h"

namespace {

using persistence::GameState;

TEST(TrophyMultiplier, BothFormsKeepItAndOlderFilesReadAsNotOwned) {
    GameState owned = GameState::NewRecord();
    owned.TrophyMultiplier = true;
    struct Form {
        const char* name;
        std::string (*write)(const GameState&);
        GameState (*read)(std::string_view);
    };
    for (const Form form : {Form{"State.json", &persistence::GameStateText::Write, &persistence::GameStateText::Read},
                            Form{"backup.json", &persistence::GameStateJson::Write, &persistence::GameStateJson::Read}}) {
        EXPECT_TRUE(form.read(form.write(owned)).TrophyMultiplier) << form.name;
        nlohmann::json older = nlohmann::json::parse(form.write(owned));
        ASSERT_EQ(older.erase("TrophyMultiplier"), 1u) << form.name;
        EXPECT_FALSE(form.read(older.dump()).TrophyMultiplier) << form.name;
    }
}

}  // namespace
