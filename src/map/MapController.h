// MapController: the map, the game's main screen: a vertically scrolling
// column of locations, built once from the authored layout (resource
// "mapLayout": per location its template, height, first cells and the
// neighbours of each cell) and the map description ("locationSettings":
// per cell its kind, price, rewards and a gateway's OpenCells), and turned
// back into its look from the saved progress.
//
// The map screen ("map" in the window registry) holds a scroll view whose
// content holds the locations: the first location sits at the bottom of
// the content and each next one above it; the content is as tall as the
// open locations together. The start of the map (scroll position 0, the
// bottom) is where UpdateCamera begins before it looks for the player's
// next cell.
//
// _saveLocation lists the locations from the last of the map to the first:
// the highest position is the first location, position 0 the last; every
// walk by position below uses that order.
//
// Single instance for the run. Called by the game controller (start-up,
// return from a match), the HUD (UpdateAllLocation on every refresh), the
// quiz result dialogs (HasStars, UpdateAllLocation), the tutorial
// (TutorialClick) and the cells. Main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/Singleton.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/ScrollView.h"
#include "map/Location.h"
#include "map/MapServices.h"
#include "ui/ObjectTemplate.h"
#include "ui/UIWindow.h"

namespace map {

class MapController : public core::Singleton<MapController> {
public:
    static constexpr const char* kScreenId = "map";
    static constexpr const char* kFirstLocation = "MapLocation_1";

    // One entry of the authored layout, in map order.
    struct LocationSettings {
        float _height = 0.0f;
        ui::TemplatePtr _location;
        std::string name;           // the template's object name
        Location::Layout layout;
    };

    // Reads the resource "mapLayout" and the templates it names (from the
    // templates folder); errors are logged and the entry left out.
    static std::vector<LocationSettings> LoadLayout();

    void SetServices(MapServices services) { _services = std::move(services); }
    [[nodiscard]] const MapServices& Services() const { return _services; }

    // Builds the map once (later calls do nothing). Answers false when it
    // failed (logged: "ID локации не найден" for a described location without
    // a template, or no map screen).
    bool CreateLocation();
    void UpdateLocation(const std::string& locationID, bool isGateWay);
    void UpdateAllLocation();
    void UpdateHeight();
    void UpdateCamera();
    void TutorialClick(const std::string& LocationID, int ID);
    void ForceOpenCell(const std::string& locationId, std::uint8_t cell);
    void EnableMap(bool enable);
    void SetHasStars() { HasStars = true; }
    [[nodiscard]] bool GetHasStars() const { return HasStars; }

    // Reads.
    [[nodiscard]] bool IsCreated() const { return _created; }
    [[nodiscard]] Location* FindLocation(const std::string& id) const;
    // The locations in map order (first location first).
    [[nodiscard]] std::vector<Location*> LocationsInMapOrder() const;
    [[nodiscard]] engine::ScrollView* Scroll() const { return _scrollRect.Get(); }
    [[nodiscard]] engine::GameObject* Content() const { return _rootTransform.Get(); }
    [[nodiscard]] ui::UIWindow* Screen() const { return _mapCanvas.Get(); }
    // The content offset (from the content's top) that puts content point y
    // (content space, 0 at the top, negative downwards) in the middle of a
    // view `viewHeight` tall, clamped to the scroll range.
    [[nodiscard]] static float CameraOffset(float y, float viewHeight, float range);

    // Test and tool hook: the layout to build from instead of the resource.
    void SetLayoutForTests(std::vector<LocationSettings> layout) { _location = std::move(layout); _layoutGiven = true; }

    bool HasStars = false;

private:
    [[nodiscard]] float OpenHeight() const;
    void PlaceLocations();

    MapServices _services;
    engine::Ref<engine::GameObject> _rootTransform;
    engine::Ref<engine::ScrollView> _scrollRect;
    engine::Ref<ui::UIWindow> _mapCanvas;
    std::vector<LocationSettings> _location;
    std::vector<std::pair<std::string, engine::Ref<Location>>> _saveLocation;
    bool _created = false;
    bool _layoutGiven = false;
};

}  // namespace map
