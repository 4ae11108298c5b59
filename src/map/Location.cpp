// Location: a location's cells, their opening and the completion event.
#include "map/Location.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "map/CellBase.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"

namespace map {
namespace {
using persistence::CellType;
using persistence::SaveController;
}  // namespace

// Holds the progress of one location by turning a saved list of bought cell indexes into calls on
// its cells. The layout has to be set first, since it builds the records that the authored data
// and the saved indexes refer to; the data comes next, since it sets the ID used to find the save.
// Loading then only completes bought cells, while a refresh also opens their neighbours, the gifts
// and the gateway. Without a saved record both do nothing.
void Location::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<Location>(); });
}

void Location::SetLayout(const Layout& layout) {
    _CellsBase.clear();
    _openCellBase.clear();
    const auto find = [this](const std::string& name) -> CellBase* {
        engine::GameObject* object = GetGameObject().FindChild(name);
        CellBase* cell = object != nullptr ? object->GetComponent<CellBase>() : nullptr;
        if (cell == nullptr)
            engine::Log::Error(GetGameObject().Name() + ": the location has no cell '" + name + "'");
        return cell;
    };
    for (const Layout::Cell& authored : layout.cells) {
        CellBase* cell = find(authored.name);
        if (cell == nullptr) continue;
        _CellsBase.push_back({authored.name, cell, {}});
    }
    // Saved indexes are single bytes, 0 to 255, so a cell past the 256th could not be recorded as
    // bought.
    if (_CellsBase.size() > 256) {
        engine::Log::Error(GetGameObject().Name() + ": a location holds at most 256 cells");
        _CellsBase.resize(256);
    }
    // Records are matched by name because skipped cells shift the positions: if the layout lists
    // A, B, C and B has no object, C is entry 2 in the layout but record 1 here.
    for (std::size_t i = 0; i < layout.cells.size(); ++i) {
        auto record = std::find_if(_CellsBase.begin(), _CellsBase.end(),
                                   [&](const _Cells& c) { return c.CellName == layout.cells[i].name; });
        if (record == _CellsBase.end()) continue;
        for (const std::string& neighbor : layout.cells[i].neighbors)
            if (CellBase* cell = find(neighbor)) record->_neighborsCells.emplace_back(cell);
    }
    for (const std::string& name : layout.openCells)
        if (CellBase* cell = find(name)) _openCellBase.emplace_back(cell);
}

// All cells are initialised before any receives its data. Params are matched to cells by object
// name, and the index handed over is the cell's record position, not the param's place in the
// list.
void Location::SetData(const std::string& ID, const std::vector<persistence::Param>& params) {
    locationID = ID;
    saveParam = params;
    for (_Cells& record : _CellsBase)
        if (CellBase* cell = record._CellBase.Get()) cell->Init();
    for (const persistence::Param& param : params)
        for (std::size_t j = 0; j < _CellsBase.size(); ++j) {
            CellBase* cell = _CellsBase[j]._CellBase.Get();
            if (cell != nullptr && cell->GetGameObject().Name() == param.ID)
                cell->SetData(*this, static_cast<int>(j), param);
        }
}

// An empty result means the location has no record and counts as closed; an empty list is still a
// record, so gifts and the gateway open.
std::optional<std::vector<std::uint8_t>> Location::Saved() const {
    // The saved list is copied at once: the record may be replaced by the next save.
    if (const auto saved = SaveController::GetSaveCellByID(locationID)) return std::vector<std::uint8_t>(*saved);
    return std::nullopt;
}

CellBase* Location::CellAt(int index) const {
    if (index < 0 || index >= static_cast<int>(_CellsBase.size())) return nullptr;
    return _CellsBase[static_cast<std::size_t>(index)]._CellBase.Get();
}

void Location::CompleteSaved(const std::vector<std::uint8_t>& saved) {
    for (std::uint8_t index : saved) {
        CellBase* cell = CellAt(index);
        if (cell == nullptr) {
            engine::Log::Error(locationID + ": the saved cell index " + std::to_string(index) +
                               " is beyond the location's cells");
            continue;
        }
        cell->Complete();
    }
}

void Location::LoadData() {
    if (const auto saved = Saved()) CompleteSaved(*saved);
}

// Completes every saved cell before opening neighbours, so the bought test can filter them: if
// cells 0 and 1 are saved and cell 0 has neighbours 1 and 2, only 2 is opened.
void Location::UpdateLocation() {
    const auto saved = Saved();
    if (!saved) return;
    CompleteSaved(*saved);
    for (std::uint8_t index : *saved) {
        if (index >= _CellsBase.size()) continue;
        for (const auto& neighbor : _CellsBase[index]._neighborsCells)
            if (CellBase* cell = neighbor.Get(); cell != nullptr && !cell->IsBought()) cell->Open();
    }
    for (const auto& gift : _gifts)
        if (CellBase* cell = gift.Get()) cell->Open();
    if (CellBase* gate = _gateWay.Get()) gate->Open();
}

// Opens the starting cells without consulting the save, then records the location, which later
// refreshes and the map's height depend on.
void Location::OpenFirstLocation() {
    for (const auto& first : _openCellBase)
        if (CellBase* cell = first.Get()) cell->Open();
    SaveController::SaveJustLocation(locationID);
}

// Opens the named gateway once the saved cells cover the required names. With A and B required and
// only A saved, the count is 1 of 2 and nothing happens. An empty requirement passes at once,
// provided the location has a record.
void Location::CheckGateWay(const std::string& transformName, const std::vector<std::string>& openCell) {
    const auto saved = Saved();
    if (!saved) return;
    std::size_t count = 0;
    for (const std::string& name : openCell)
        for (std::uint8_t index : *saved)
            if (CellBase* cell = CellAt(index); cell != nullptr && cell->GetGameObject().Name() == name) ++count;
    if (count < openCell.size()) return;
    for (const _Cells& record : _CellsBase)
        if (CellBase* cell = record._CellBase.Get(); cell != nullptr && cell->GetGameObject().Name() == transformName)
            cell->OpenGateWay();
}

void Location::CreateEvent() {
    std::size_t bought = 0;
    for (const _Cells& record : _CellsBase) {
        const CellBase* cell = record._CellBase.Get();
        if (cell != nullptr && cell->IsBought() && cell->HasData() &&
            cell->GetCellData()->_CellType == CellType::Cell)
            ++bought;
    }
    // The gifts and one gateway are not star cells: with 10 records and 2 gifts, 7 bought star
    // cells complete the location. The first test keeps the unsigned subtraction from wrapping
    // below zero.
    if (_CellsBase.size() >= _gifts.size() + 1 && bought == _CellsBase.size() - _gifts.size() - 1)
        platform::AnalyticEvents::LocationCellsCompleted(locationID);
}

void Location::ForceClickCell(int index) {
    CellBase* cell = CellAt(index);
    if (cell == nullptr) {
        engine::Log::Error(locationID + ": no cell " + std::to_string(index));
        return;
    }
    cell->CellLogic();
}

CellBase* Location::isHasOpenCell() const {
    for (const _Cells& record : _CellsBase)
        if (CellBase* cell = record._CellBase.Get(); cell != nullptr && cell->IsOpen()) return cell;
    return nullptr;
}

// Having exactly the price is enough: a gateway costing 3 is returned with 3 keys but not with 2.
// The cells it requires are not checked here.
CellBase* Location::IsGateOpen() const {
    CellBase* gate = _gateWay.Get();
    if (gate == nullptr || gate->IsBought()) return nullptr;
    return persistence::SaveController::GetKey() >= gate->Price() ? gate : nullptr;
}

// Each gift must be added once, because the list's size enters the completion count.
void Location::AddGift(CellBase& gift) { _gifts.emplace_back(&gift); }

void Location::SetGateWay(CellBase& gate) { _gateWay = &gate; }

}  // namespace map
