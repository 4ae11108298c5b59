// Misc: settings-table loaders with their caching rules, time helpers and
// analytics buckets.
//
// [SECTION] tables   cached loaders by resource name
// [SECTION] time     unix time, spans as text
// [SECTION] buckets  value ranges for analytics events
#include "persistence/Misc.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "persistence/JsonRead.h"

namespace persistence {
namespace {

// ---- [SECTION] tables ---------------------------------------------------------

constexpr int MaxResourceDepth = 64;

// Process-wide state behind the static functions of Misc. A null pointer means not loaded yet; an
// empty translator or clock means the built-in behaviour. Callers share ownership, so a table they
// hold outlives its replacement in the slot.
struct Tables {
    std::shared_ptr<LocationSettings> location;
    std::shared_ptr<ShopSetting> shop;
    std::shared_ptr<BotStrategySetting> botStrategy;
    std::shared_ptr<BotStrategySetting> botStrategyFive;
    std::shared_ptr<MissionSettings> missions;
    std::shared_ptr<StarsCatcherSettings> starsCatcher;
    std::shared_ptr<QuestionNonFireBase> questions;
    Misc::Translator translator;
    std::function<Misc::DateTime()> clock;
};

// A function-local static is built at the first call, so use during the start-up of other files
// finds it ready.
Tables& TheTables() {
    static Tables tables;
    return tables;
}

// Reads resource `name` over a fresh record; a missing or malformed resource
// is logged and answered as the empty record.
template <class T>
std::shared_ptr<T> LoadTable(const std::string& name) {
    auto table = std::make_shared<T>();
    const auto text = engine::Resources::LoadText(name);
    if (!text) {
        engine::Log::Error("Misc: the resource \"" + name + "\" is missing; using an empty table");
        return table;
    }
    try {
        // Parse errors and FormatError both derive from std::exception and land in the handler,
        // which resets the table because reading may have filled part of it already.
        from_json(json_read::ParseDocument(*text, MaxResourceDepth), *table);
    } catch (const std::exception& e) {
        engine::Log::Error("Misc: the resource \"" + name + "\" is malformed (" + e.what() +
                           "); using an empty table");
        *table = T{};
    }
    return table;
}

// An empty table left by a failed load is cached like any other, so the load is not tried again
// and the error is logged once.
template <class T>
std::shared_ptr<T> Cached(std::shared_ptr<T>& slot, const std::string& name) {
    if (!slot) slot = LoadTable<T>(name);
    return slot;
}

// ---- [SECTION] time -----------------------------------------------------------

// The range of clock readings the helpers answer (years 1 to 9999).
constexpr std::int64_t MinUnixSeconds = -62135596800;
constexpr std::int64_t MaxUnixSeconds = 253402300799;

// Pads the digits apart from the sign: 5 gives "05", -5 gives "-05" and 123 stays "123".
std::string TwoDigits(std::int64_t n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    return (n < 0 ? "-" : "") + (digits.size() < 2 ? "0" + digits : digits);
}

// A span of `seconds` in whole milliseconds (not-a-number counts as 0).
std::int64_t SpanMilliseconds(float seconds) {
    // Needs its own test because std::clamp does not stop not-a-number, and llround has no defined
    // result for it.
    if (std::isnan(seconds)) return 0;
    // The limits keep llround within 64 bits, turn infinities into finite spans and stay below
    // 2^53, where a double still holds whole numbers exactly.
    const double ms = std::clamp(static_cast<double>(seconds) * 1000.0, -9.0e15, 9.0e15);
    return std::llround(ms);
}

// Used when no translator is set. The {0} is filled in by GetTimeLoc; other keys come back
// unchanged.
std::string DefaultTranslation(std::string_view key) {
    if (key == "ui:time:hours") return "{0} h";
    return std::string(key);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` cannot
    // loop. `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---- [SECTION] buckets ----------------------------------------------------------

std::string Bucket(int value, int step) {
    // Rounds down to a multiple of `step`: 37 with step 10 gives "30-40". Values below one step,
    // negative ones included, fall into the first bucket. The 64-bit arithmetic keeps low + step
    // from overflowing near the largest int.
    const std::int64_t low = value < step ? 0 : std::int64_t{value} - std::int64_t{value} % step;
    return std::to_string(low) + "-" + std::to_string(low + step);
}

}  // namespace

// Fills the cache ahead of use; tables already loaded are kept. Questions are left out because
// they depend on a language.
void Misc::LoadData() {
    GetLocation();
    GetShop();
    GetBotStrategy("BotStrategySetting", false);
    GetBotStrategyFive();
    GetMissions();
    GetstarsCatcher();
}

std::shared_ptr<LocationSettings> Misc::GetLocation() { return Cached(TheTables().location, "locationSettings"); }
std::shared_ptr<ShopSetting> Misc::GetShop() { return Cached(TheTables().shop, "ShopSetting"); }
std::shared_ptr<MissionSettings> Misc::GetMissions() { return Cached(TheTables().missions, "MissionsSettings"); }
std::shared_ptr<BotStrategySetting> Misc::GetBotStrategyFive() {
    return Cached(TheTables().botStrategyFive, "BotStrategyFiveSetting");
}
std::shared_ptr<StarsCatcherSettings> Misc::GetstarsCatcher() {
    return Cached(TheTables().starsCatcher, "StarsCatcherSettings");
}

// There is one slot whatever the name: without forceLoad, a table already loaded is returned even
// if `Name` differs. Switching tables therefore needs forceLoad.
std::shared_ptr<BotStrategySetting> Misc::GetBotStrategy(const std::string& Name, bool forceLoad) {
    auto& slot = TheTables().botStrategy;
    if (!slot || forceLoad) slot = LoadTable<BotStrategySetting>(Name);
    return slot;
}

std::shared_ptr<QuestionNonFireBase> Misc::GetNonFirebaseQuestion(const std::string& localize) {
    auto& slot = TheTables().questions;
    // The language of the first question tells which table is cached. An empty table never
    // matches, so a failed load is tried again at the next call, unlike in Cached.
    if (slot && !slot->Question.empty() && slot->Question.front().language == localize) return slot;
    slot = LoadTable<QuestionNonFireBase>("Question_" + localize);
    return slot;
}

std::vector<ItemShop> Misc::GetShopItems() { return GetShop()->itemShop; }

std::vector<ItemShop> Misc::GetShopItemsByType(TypeOffer type) {
    std::vector<ItemShop> items;
    // The temporary pointer from GetShop() is gone once the loop starts; the cache slot keeps the
    // table alive.
    for (const ItemShop& item : GetShop()->itemShop)
        if (item.ShopItem == type) items.push_back(item);
    return items;
}

// With duplicate names the first item in catalogue order wins.
ItemShop Misc::GetShopItemByID(const std::string& id) {
    for (const ItemShop& item : GetShop()->itemShop)
        if (item.Name == id) return item;
    return ItemShop{};
}

Misc::DateTime Misc::UnixTimeStampToDateTime(std::int64_t seconds) {
    return DateTime(std::chrono::seconds(std::clamp(seconds, MinUnixSeconds, MaxUnixSeconds)));
}

Misc::DateTime Misc::UnixTimeStampToDateTimeMilliSeconds(std::int64_t milliseconds) {
    // The extra 999 keeps the last second of the range whole, down to its final millisecond.
    const std::int64_t ms = std::clamp(milliseconds, MinUnixSeconds * 1000, MaxUnixSeconds * 1000 + 999);
    return DateTime(std::chrono::milliseconds(ms));
}

std::int32_t Misc::DateTimeToUnixTimeStamp(DateTime value) {
    const std::int64_t seconds = value.time_since_epoch().count() / 1000;  // truncates toward zero
    // Clamps instead of wrapping: times after January 2038 all answer 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

Misc::DateTime Misc::LocalNow() {
    // An installed clock is taken as local time already, so no zone offset is added.
    if (const auto& clock = TheTables().clock) return clock();
    // The device clock is the engine's (the driver and tools move it).
    const auto now = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>(
        std::chrono::milliseconds(engine::Clock::UtcNowMilliseconds()));
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return now;
    // The result is shifted by the zone offset, so its count since the epoch is wall-clock time,
    // not UTC: at an offset of 7200, 10:00 UTC becomes 12:00. Do not mix it with UTC readings.
    return now + std::chrono::seconds(local.tm_gmtoff);
}

std::string Misc::GetTime(float seconds) {
    const std::int64_t ms = SpanMilliseconds(seconds);
    constexpr std::int64_t hour = 3600000, day = 24 * hour;
    // Hours run on past a day instead of wrapping: 90000 seconds give "25:00:00", and 3661.5 give
    // "01:01:01".
    const std::int64_t hours = ms >= day ? ms / hour : (ms / hour) % 24;
    return TwoDigits(hours) + ":" + TwoDigits((ms / 60000) % 60) + ":" + TwoDigits((ms / 1000) % 60);
}

std::string Misc::GetTimeLoc(float seconds) {
    // Here the hours do wrap at 24, unlike in GetTime: 90000 seconds leave 1, shown as "1 h"
    // without a translator.
    const std::int64_t hoursField = (SpanMilliseconds(seconds) / 3600000) % 24;
    const auto& translate = TheTables().translator;
    const std::string text = translate ? translate("ui:time:hours") : DefaultTranslation("ui:time:hours");
    return ReplaceAll(text, "{0}", std::to_string(hoursField));
}

std::string Misc::GetCoins(int value) { return Bucket(value, 10); }
std::string Misc::GetStars(int value) { return Bucket(value, 5); }
// Five-wide ranges with one open bucket at the top: 7 gives "5-10", 40 gives "15 plus".
std::string Misc::GetLoadTimer(int value) { return value >= 16 ? "15 plus" : GetStars(value); }

// Passing an empty function brings back the default texts.
void Misc::SetTranslator(Translator translator) { TheTables().translator = std::move(translator); }
void Misc::SetLocalClock(std::function<DateTime()> clock) { TheTables().clock = std::move(clock); }

// Also removes the translator and the clock, so a test must set them again afterwards.
void Misc::ResetForTests() { TheTables() = Tables{}; }

}  // namespace persistence
