// GameStateText: the compact form of the game state kept in "State.json".
//
// Write() walks the record by hand into one JSON object whose members are
// in field order, without building a document: absent texts and nested
// records are null, enumerations are numbers, masked amounts inside rewards
// are {"value","offset","mult"} objects, text that is not valid UTF-8 is
// written with U+FFFD in place of the bad bytes. Read() parses the text
// (nesting capped) and walks the members by hand; a missing member reads as
// its new-record value, a member of the wrong kind or out of range throws.
//
// The backup file uses GameStateJson instead, a separate writer and reader,
// so that a fault in one form cannot spoil both files.
#pragma once

#include <string>
#include <string_view>

#include "persistence/GameState.h"

namespace persistence {

class GameStateText {
public:
    static std::string Write(const GameState& state);
    // Throws (json_read::FormatError, nlohmann::json::exception) on bad text.
    static GameState Read(std::string_view text);

    static constexpr int MaxDepth = 32;  // the record itself nests 6 levels deep
};

}  // namespace persistence
