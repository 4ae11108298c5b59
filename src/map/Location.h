// Location: one location of the map: its cells (in authored order, a
// cell's index is its position), the cells that open when the location
// opens, and per cell the neighbours that open once it is bought.
//
// Closed while the save has no record of it (nothing reacts), open with a
// record (gifts and gateway shown, neighbours of bought cells available),
// passed once its gateway is bought. Sits on the root of a location
// template; MapController gives it its layout (SetLayout) and its
// authored Param list (SetData), then loads and refreshes it. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "persistence/LocationSettings.h"
#include "ui/TemplateBuilder.h"

namespace map {

class CellBase;

class Location : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "Location";
    static void Register(ui::TemplateBuilder& builder);

    struct _Cells {
        std::string CellName;
        engine::Ref<CellBase> _CellBase;
        std::vector<engine::Ref<CellBase>> _neighborsCells;
    };
    // The authored layout of the template: cell names in order, each with the
    // names of its neighbours, and the names of the first cells.
    struct Layout {
        struct Cell {
            std::string name;
            std::vector<std::string> neighbors;
        };
        std::vector<Cell> cells;
        std::vector<std::string> openCells;
    };

    // Finds the cells of `layout` among the template's objects (a name
    // without an object, or without a CellBase, is logged and left out).
    void SetLayout(const Layout& layout);
    void SetData(const std::string& ID, const std::vector<persistence::Param>& params);
    void LoadData();
    void UpdateLocation();
    void OpenFirstLocation();
    void CheckGateWay(const std::string& transformName, const std::vector<std::string>& openCell);
    void CreateEvent();
    void ForceClickCell(int index);
    [[nodiscard]] CellBase* isHasOpenCell() const;
    [[nodiscard]] CellBase* IsGateOpen() const;
    void AddGift(CellBase& gift);
    void SetGateWay(CellBase& gate);

    [[nodiscard]] const std::string& GetID() const { return locationID; }
    [[nodiscard]] float Height() const { return _height; }
    void SetHeight(float height) { _height = height; }
    [[nodiscard]] const std::vector<_Cells>& Cells() const { return _CellsBase; }
    [[nodiscard]] CellBase* CellAt(int index) const;
    [[nodiscard]] std::size_t GiftCount() const { return _gifts.size(); }

private:
    // The saved bought indices (a copy, read afresh each time).
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> Saved() const;
    void CompleteSaved(const std::vector<std::uint8_t>& saved);

    std::vector<engine::Ref<CellBase>> _openCellBase;
    std::vector<_Cells> _CellsBase;
    std::string locationID;
    std::vector<persistence::Param> saveParam;
    std::vector<engine::Ref<CellBase>> _gifts;
    engine::Ref<CellBase> _gateWay;
    float _height = 0.0f;
};

}  // namespace map
