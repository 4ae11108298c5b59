// Misc: the authored settings tables (loaded by resource name on first use
// and cached for the run), time helpers, and the value buckets of the
// analytics events.
//
// Tables: a missing or malformed resource is logged as an error naming the
// resource and answered as an empty table, never a failure; it is not read
// again until a forced reload (bot strategies) or, for question sets, the
// next request (an empty set is always reloaded). Tables are handed out as
// shared records, so a later reload never invalidates what a caller holds.
//
// Called on the main thread only. Misc never writes a resource.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/BotStrategySetting.h"
#include "persistence/ItemShop.h"
#include "persistence/LocationSettings.h"
#include "persistence/MissionSettings.h"
#include "persistence/QuestionNonFireBase.h"
#include "persistence/ShopSetting.h"
#include "persistence/StarsCatcherSettings.h"
#include "persistence/TypeOffer.h"

namespace persistence {

class Misc {
public:
    Misc() = delete;

    using QuestionNonFireBaseData = persistence::QuestionNonFireBaseData;
    using QuestionNonFireBase = persistence::QuestionNonFireBase;
    // A clock reading with millisecond resolution. Whether it is UTC or the
    // local wall clock is known to the caller, not stored (as the unix-time
    // helpers below count from 1970-01-01 00:00 of whatever clock they get).
    using DateTime = std::chrono::sys_time<std::chrono::milliseconds>;

    // ---- Settings tables ----------------------------------------------------
    // Loads, in order, the location, shop, bot strategy ("BotStrategySetting"),
    // five-player bot strategy, missions and star-catcher tables.
    static void LoadData();
    static std::shared_ptr<LocationSettings> GetLocation();          // "locationSettings"
    static std::shared_ptr<ShopSetting> GetShop();                   // "ShopSetting"
    static std::shared_ptr<MissionSettings> GetMissions();           // "MissionsSettings"
    static std::shared_ptr<BotStrategySetting> GetBotStrategyFive(); // "BotStrategyFiveSetting"
    static std::shared_ptr<StarsCatcherSettings> GetstarsCatcher();  // "StarsCatcherSettings"
    // The cached strategy set; (re)loaded from `Name` only when none is cached
    // or `forceLoad` is set (another name without forceLoad answers the cache).
    static std::shared_ptr<BotStrategySetting> GetBotStrategy(const std::string& Name, bool forceLoad);
    // The cached offline set when it has questions and its first question's
    // language is `localize`; otherwise "Question_" + localize, loaded anew.
    static std::shared_ptr<QuestionNonFireBase> GetNonFirebaseQuestion(const std::string& localize);

    // Catalogue lookups; every answer is a copy.
    static std::vector<ItemShop> GetShopItems();
    static std::vector<ItemShop> GetShopItemsByType(TypeOffer type);
    // The first item named `id`, or an item with every field at its default.
    static ItemShop GetShopItemByID(const std::string& id);

    // ---- Time helpers -------------------------------------------------------
    // 1970-01-01 00:00:00 plus `seconds` (clamped to years 1..9999).
    static DateTime UnixTimeStampToDateTime(std::int64_t seconds);
    static DateTime UnixTimeStampToDateTimeMilliSeconds(std::int64_t milliseconds);
    // Whole seconds from 1970-01-01 00:00:00 to the value's clock reading,
    // truncated toward zero and saturated to the 32-bit range.
    static std::int32_t DateTimeToUnixTimeStamp(DateTime value);
    // The local wall clock's reading now: engine::Clock (UTC) plus the
    // zone's offset.
    static DateTime LocalNow();
    // "hh:mm:ss"; hours are the whole total hours for a day or longer.
    static std::string GetTime(float seconds);
    // The translation of "ui:time:hours" with {0} replaced by the hours field
    // (0..23) of the span.
    static std::string GetTimeLoc(float seconds);

    // ---- Analytics buckets ----------------------------------------------------
    static std::string GetCoins(int value);      // "50-60" for 57; "0-10" below 10
    static std::string GetStars(int value);      // steps of 5
    static std::string GetLoadTimer(int value);  // "15 plus" from 16, else as GetStars

    // ---- Hooks ----------------------------------------------------------------
    // Translation of a text key; until the localization is attached the
    // English texts built in here are used ("ui:time:hours" -> "{0} h").
    using Translator = std::function<std::string(std::string_view key)>;
    static void SetTranslator(Translator translator);
    // Replaces the local clock (tests; empty restores the system clock).
    static void SetLocalClock(std::function<DateTime()> clock);

    // Test only: forgets every cached table and restores the default hooks.
    static void ResetForTests();
};

}  // namespace persistence
