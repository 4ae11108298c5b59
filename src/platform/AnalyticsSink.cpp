/*
 * Keeps sent events in one process-wide list behind a mutex and, unless file writing is off, also
 * appends each as a line of JSON. Send holds the lock only for the list and the flag; the file is
 * opened and written after it is released.
 */
#include "platform/AnalyticsSink.h"

#include <fstream>
#include <mutex>

#include "engine/Application.h"
#include "engine/Log.h"

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    std::vector<AnalyticsEvent> events;
    bool fileEnabled = true;
};

State& TheState() {
    static State state;
    return state;
}

}  // namespace

void AnalyticsSink::Send(AnalyticsEvent event) {
    bool writeFile;
    // Built before the event is moved into the list, which leaves its fields unusable.
    nlohmann::json line = {{"service", event.service}, {"kind", event.kind}, {"name", event.name}, {"params", event.params}};
    {
        State& s = TheState();
        std::lock_guard lock(s.mutex);
        writeFile = s.fileEnabled;
        s.events.push_back(std::move(event));
    }
    if (!writeFile) return;
    const auto path = engine::Application::PersistentDataPath() / "analytics.jsonl";
    std::ofstream out(path, std::ios::app | std::ios::binary);
    // Indent -1 keeps the event on one line, and invalid UTF-8 is replaced instead of making dump
    // throw.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!out) engine::Log::Warning("AnalyticsSink: cannot append to " + path.string());
}

std::vector<AnalyticsEvent> AnalyticsSink::Events() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    // A copy made under the lock, so later sends do not change the caller's list.
    return s.events;
}

void AnalyticsSink::Clear() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.events.clear();
}

void AnalyticsSink::SetFileEnabled(bool enabled) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.fileEnabled = enabled;
}

}  // namespace platform
