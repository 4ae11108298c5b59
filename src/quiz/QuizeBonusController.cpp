// QuizeBonusController: the bonus badges of the running match.
#include "quiz/QuizeBonusController.h"

#include "quiz/QuizPlayingField.h"

namespace quiz {

// A new record is appended without looking for one with the same id. When an id is recorded twice,
// SetData applies both in order, so the later record reaches the seat last.
void QuizeBonusController::SetExtraTry(const std::string& _Id, bool _hasExraTry, bool _useTicket) {
    persistence::QuizeUsersData data;
    data.ID = _Id;
    data.HasExtraTry = _hasExraTry;
    data.useTicket = _useTicket;
    _userData.push_back(std::move(data));
}

void QuizeBonusController::SetData(QuizPlayingField& field) {
    for (const persistence::QuizeUsersData& data : _userData) field.SetExtry(data.ID, data.HasExtraTry, data.useTicket);
}

}  // namespace quiz
