// GameStateJson: the general JSON form of the game state kept in
// "backup.json": nlohmann's document of the record (to_json / from_json of
// GameState.h, implemented in GameStateJson.cpp), written with two-space
// indentation. Read() caps nesting like GameStateText and throws on bad
// text, wrong kinds and out-of-range numbers.
#pragma once

#include <string>
#include <string_view>

#include "persistence/GameState.h"

namespace persistence {

class GameStateJson {
public:
    static std::string Write(const GameState& state);
    static GameState Read(std::string_view text);

    static constexpr int MaxDepth = 32;
};

}  // namespace persistence
