// QuizeBonusController: the bonus badges of the running match: who has an
// active extra try and who shows the energy ticket.
//
// A single instance (core::Singleton), created on first use. The offline mode records
// the local player, the room reader every player of the room (SetExtraTry);
// at the first question the screen applies every record to its seat
// (SetData); cleared with the screen. Bots get their badges from their
// strategies instead. Main thread.
#pragma once

#include <string>
#include <vector>

#include "core/Singleton.h"
#include "persistence/QuizeUsersData.h"

namespace quiz {

class QuizPlayingField;

class QuizeBonusController : public core::Singleton<QuizeBonusController> {
public:
    std::vector<persistence::QuizeUsersData> _userData;

    // Slot 0: nothing to load.
    virtual void Load() {}
    // Slot 1: every record onto its seat (SetExtry).
    virtual void SetData(QuizPlayingField& field);
    // Slot 2.
    virtual void Clear() { _userData.clear(); }

    void SetExtraTry(const std::string& _Id, bool _hasExraTry, bool _useTicket);
};

}  // namespace quiz
