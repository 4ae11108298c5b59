// MapController: building, refreshing and scrolling the map.
#include "map/MapController.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "map/CellBase.h"
#include "map/CloudController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "ui/TemplateLoader.h"
#include "ui/WindowController.h"

namespace map {
namespace {
using persistence::SaveController;
// Builds the map screen from the layout, the authored description and the save, then keeps its
// height, contents and scroll position in step with progress. Creation instantiates the locations,
// places them, gives them their data and finally applies the saved cells. Buying a gateway leads
// through the location update to the opening of the next location and a new height. The template's
// root name ties everything together: it must equal the ID used in the description and in the
// save.
constexpr float kMapWidth = 540.0f;
}  // namespace

std::vector<MapController::LocationSettings> MapController::LoadLayout() {
    std::vector<LocationSettings> layout;
    const std::optional<std::string> text = engine::Resources::LoadText("mapLayout");
    if (!text) {
        engine::Log::Error("MapController: the resource 'mapLayout' is missing");
        return layout;
    }
    // Parsing runs with exceptions turned off, so malformed text gives a discarded document, which
    // is handled by the test below.
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("locations") ||
        !document["locations"].is_array()) {
        engine::Log::Error("MapController: the resource 'mapLayout' is not a map layout");
        return layout;
    }
    const auto folder = engine::Application::AssetsPath() / "templates";
    for (const nlohmann::json& entry : document["locations"]) {
        // The try block sits inside the loop, so a missing or mistyped field costs only its own
        // location and the others still load.
        try {
            LocationSettings settings;
            settings._height = entry.at("height").get<float>();
            const std::string file = entry.at("template").get<std::string>();
            // A name with a slash or two dots is refused through the catch below, which logs it
            // and leaves out this location.
            if (file.find('/') != std::string::npos || file.find("..") != std::string::npos)
                throw std::invalid_argument("the template '" + file + "' is not a plain file name");
            settings._location = ui::TemplateLoader::LoadOrLog(folder / file);
            if (!settings._location) continue;
            settings.name = settings._location->root.name;
            for (const nlohmann::json& cell : entry.at("cells")) {
                Location::Layout::Cell c;
                c.name = cell.at("name").get<std::string>();
                if (cell.contains("neighbors")) c.neighbors = cell["neighbors"].get<std::vector<std::string>>();
                settings.layout.cells.push_back(std::move(c));
            }
            if (entry.contains("openCells")) settings.layout.openCells = entry["openCells"].get<std::vector<std::string>>();
            layout.push_back(std::move(settings));
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("MapController: a location of 'mapLayout': ") + e.what());
        }
    }
    return layout;
}

bool MapController::CreateLocation() {
    if (_created) return true;
    // Set before any work, so a build that stops halfway is not run again and cannot add the
    // locations twice.
    _created = true;
    ui::WindowController* windows = ui::WindowController::Instance();
    try {
        _mapCanvas = windows->GetScreen(kScreenId);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("MapController: ") + e.what());
        return false;
    }
    // 1. The drawing surface and its scroll view.
    _scrollRect = _mapCanvas->GetGameObject().GetComponentInChildren<engine::ScrollView>(true);
    if (!_scrollRect || !_scrollRect->content) {
        engine::Log::Error("MapController: the map screen has no scroll view with content");
        return false;
    }
    _scrollRect->drivesContent = true;
    _rootTransform = &_scrollRect->content->GetGameObject();
    _mapCanvas->Show("visible");
    // The clouds follow the scroll and stay within the screen.
    if (auto* clouds = _mapCanvas->GetGameObject().GetComponentInChildren<CloudController>(true)) {
        // The callback holds its own reference to the scroll view instead of reaching through this
        // controller, and reads 0 when that reference is empty.
        const engine::Ref<engine::ScrollView> scroll = _scrollRect;
        clouds->scrollPosition = [scroll] { return scroll ? scroll->Offset() : 0.0f; };
        if (const engine::RectTransform* area = engine::RectTransform::Of(clouds->GetGameObject()))
            if (area->Size().x > 0.0f && area->Size().y > 0.0f) clouds->_canvasSize = area->Size();
    }
    if (!_layoutGiven) _location = LoadLayout();
    // 2. The locations, last first.
    for (std::size_t i = _location.size(); i > 0; --i) {
        const LocationSettings& settings = _location[i - 1];
        engine::GameObject& object = windows->Builder().Instantiate(*settings._location, _rootTransform.Get());
        Location* location = object.GetComponent<Location>();
        if (location == nullptr) location = &object.AddComponent<Location>();
        location->SetHeight(settings._height);
        location->SetLayout(settings.layout);
        _saveLocation.emplace_back(settings.name, location);
    }
    // 3. The content's height.
    PlaceLocations();
    // 4. The authored description.
    const auto description = persistence::Misc::GetLocation();
    // The data must be in place before the saved progress is applied, since it gives each location
    // the ID under which its save is found. An unknown ID ends the build here, before any progress
    // is loaded.
    if (description)
        for (const persistence::Locate& locate : description->_Locates) {
            Location* location = FindLocation(locate.LocationID);
            if (location == nullptr) {
                engine::Log::Error("ID локации не найден");
                return false;
            }
            location->SetData(locate.LocationID, locate._Param);
        }
    // 5. Saved progress.
    for (const auto& [id, ref] : _saveLocation)
        if (Location* location = ref.Get()) {
            location->LoadData();
            location->UpdateLocation();
        }
    return true;
}

Location* MapController::FindLocation(const std::string& id) const {
    for (const auto& [name, ref] : _saveLocation)
        if (name == id) return ref.Get();
    return nullptr;
}

std::vector<Location*> MapController::LocationsInMapOrder() const {
    std::vector<Location*> order;
    for (auto it = _saveLocation.rbegin(); it != _saveLocation.rend(); ++it)
        if (Location* location = it->second.Get()) order.push_back(location);
    return order;
}

// Adds up the open locations only: with heights 800, 900 and 700 and the last one closed, the
// result is 1700.
float MapController::OpenHeight() const {
    float height = 0.0f;
    for (const LocationSettings& settings : _location)
        if (SaveController::IsOpenLocation(settings.name)) height += settings._height;
    return height;
}

// Stacks the locations from the bottom edge of the content upwards. Closed ones take their place
// too but do not add to the content's height: with heights 800, 900 and 700 and the third closed,
// the content is 1700 tall and the bottoms lie at 0, 800 and 1700, so the third begins exactly at
// the top edge.
void MapController::PlaceLocations() {
    engine::RectTransform* content = _rootTransform ? engine::RectTransform::Of(*_rootTransform) : nullptr;
    if (content == nullptr) return;
    content->anchorMin = {0.5f, 1.0f};
    content->anchorMax = {0.5f, 1.0f};
    content->pivot = {0.5f, 1.0f};
    content->sizeDelta = {kMapWidth, OpenHeight()};
    float bottom = 0.0f;
    for (Location* location : LocationsInMapOrder()) {
        engine::RectTransform* rect = engine::RectTransform::Of(location->GetGameObject());
        if (rect == nullptr) continue;
        rect->anchorMin = rect->anchorMax = {0.5f, 0.0f};
        rect->pivot = {0.5f, 0.0f};
        rect->sizeDelta = {kMapWidth, location->Height()};
        rect->anchoredPosition = {0.0f, bottom};
        bottom += location->Height();
        // Closed locations lie above the content and are never in view.
        location->GetGameObject().SetActive(SaveController::IsOpenLocation(location->GetGameObject().Name()));
    }
}

void MapController::UpdateLocation(const std::string& locationID, bool isGateWay) {
    // Cleared before the cells are refreshed, so a flag raised during the refresh is kept.
    HasStars = false;
    for (std::size_t position = 0; position < _saveLocation.size(); ++position) {
        Location* location = _saveLocation[position].second.Get();
        if (location == nullptr || _saveLocation[position].first != locationID) continue;
        location->UpdateLocation();
        // The next location is one position lower, and position 0 is the last of the map with
        // nothing after it. The new location must be opened, and so recorded, before the height is
        // updated, because the height counts recorded locations only.
        if (isGateWay && position > 0) {
            if (Location* next = _saveLocation[position - 1].second.Get()) next->OpenFirstLocation();
            UpdateHeight();
        }
    }
}

void MapController::UpdateAllLocation() {
    HasStars = false;
    for (const auto& [id, ref] : _saveLocation)
        if (Location* location = ref.Get()) location->UpdateLocation();
}

// Offset and height are read before the locations are placed again, since placing changes the
// height. The offset is measured from the top, so it grows with the content: at offset 200, growth
// from 800 to 1700 gives 1100 and the same cells stay in view.
void MapController::UpdateHeight() {
    engine::ScrollView* scroll = _scrollRect.Get();
    const float before = scroll ? scroll->Offset() : 0.0f;
    const float oldHeight = _rootTransform ? engine::RectTransform::Of(*_rootTransform)->Size().y : 0.0f;
    PlaceLocations();
    const float newHeight = _rootTransform ? engine::RectTransform::Of(*_rootTransform)->Size().y : 0.0f;
    // The content grows at its top edge's far side: keep the same place in view.
    if (scroll) scroll->SetOffset(before + (newHeight - oldHeight));
}

// For y = -1000, a view of 960 and a range of 740 the offset is 1000 - 480 = 520. A y of -300
// gives -180, raised to 0, and -1500 gives 1020, cut to 740. A negative range is lifted to 0
// because clamp needs its lower bound not to exceed the upper one.
float MapController::CameraOffset(float y, float viewHeight, float range) {
    const float offset = -y - viewHeight / 2.0f;
    return std::clamp(offset, 0.0f, std::max(range, 0.0f));
}

void MapController::UpdateCamera() {
    SaveController::GetSaveCellLastLocation();
    engine::ScrollView* scroll = _scrollRect.Get();
    if (scroll == nullptr) return;
    // The start of the map: its first location, at the bottom.
    scroll->SetVerticalPosition(0.0f);
    scroll->Step(0.0f);
    const std::vector<Location*> order = LocationsInMapOrder();
    CellBase* target = nullptr;
    // An open cell anywhere on the map wins over a payable gateway, even one in an earlier
    // location; gateways are searched only when no cell is open. If neither is found, the view
    // stays at the bottom.
    for (Location* location : order)
        if ((target = location->isHasOpenCell()) != nullptr) break;
    if (target == nullptr)
        for (Location* location : order)
            if ((target = location->IsGateOpen()) != nullptr) break;
    if (target == nullptr) return;
    const engine::RectTransform* cell = engine::RectTransform::Of(target->GetGameObject());
    const engine::RectTransform* content = engine::RectTransform::Of(*_rootTransform);
    const engine::RectTransform* view = engine::RectTransform::Of(scroll->GetGameObject());
    if (cell == nullptr || content == nullptr || view == nullptr) return;
    // The cell sits inside its location, so its origin is first converted to content space, where
    // y runs negative from the top as the offset calculation expects.
    const engine::Vector2 point = engine::RectTransform::ConvertPoint(*cell, *content, {0.0f, 0.0f});
    scroll->SetOffset(CameraOffset(point.y, view->Size().y, scroll->ScrollRange()));
}

void MapController::TutorialClick(const std::string& LocationID, int ID) {
    Location* location = FindLocation(LocationID);
    if (location == nullptr) {
        engine::Log::Error("Location not found");
        return;
    }
    location->ForceClickCell(ID);
}

// The byte index has the same range as the saved cell indexes; one beyond the location's cells is
// logged there and has no effect.
void MapController::ForceOpenCell(const std::string& locationId, std::uint8_t cell) {
    Location* location = FindLocation(locationId);
    if (location == nullptr) {
        engine::Log::Error("ID локации не найден");
        return;
    }
    location->ForceClickCell(cell);
}

// Only the window's state changes, so the locations and their progress stay as they are; before
// the screen has been found the call does nothing.
void MapController::EnableMap(bool enable) {
    if (ui::UIWindow* canvas = _mapCanvas.Get()) canvas->Show(enable ? "visible" : "hidden");
}

}  // namespace map
