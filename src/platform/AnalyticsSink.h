// Where analytics events go: a record in memory (for tests and the driver)
// and one JSON line per event in <data folder>/analytics.jsonl.
//
// The outside analytics services are not on this machine; this sink stands
// in their place with the same inputs. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

struct AnalyticsEvent {
    std::string service;  // "game", "app", "attribution" or "crash"
    std::string kind;     // "design", "error", "progression", "ad", "named", "log", "user"
    std::string name;     // the event's fixed text
    nlohmann::json params = nlohmann::json::object();
};

class AnalyticsSink {
public:
    // Records the event in memory and appends it to the JSON-lines file
    // (a file that cannot be written is logged once per failure; the
    // in-memory record is kept either way).
    static void Send(AnalyticsEvent event);
    // Everything sent since the start or the last Clear().
    static std::vector<AnalyticsEvent> Events();
    static void Clear();
    // Switches the file writing off and on (on by default).
    static void SetFileEnabled(bool enabled);
};

}  // namespace platform
