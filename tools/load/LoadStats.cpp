// Counters, rooms and the fan-out tracker of a load run (see LoadStats.h).
#include "LoadStats.h"

#include <algorithm>

namespace load {

// Keeps the shared tallies of a load run behind locks. Rooms and error texts each have a mutex of
// their own, while fan-out tracks are spread over shards picked by key. A write goes through sent,
// then acked and received in either order, and its track is erased once the acknowledgement and
// the expected events are in. sent must come before the other two, which ignore a key they do not
// find.
bool LoadStats::roomSeen(const std::string& gid) {
    bool added = false;
    {
        std::lock_guard lock(_roomsMutex);
        added = _rooms.insert(gid).second;
    }
    if (added) lastRoomUs = nowUs();
    return added;
}

std::size_t LoadStats::rooms() const {
    std::lock_guard lock(_roomsMutex);
    return _rooms.size();
}

void LoadStats::record(const Track& track, std::int64_t eventUs, ThreadSamples& samples) {
    const auto clamp = [](std::int64_t us) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(us, 0, UINT32_MAX));
    };
    // An event at 4000 for a write sent at 1000 and acknowledged at 5000 gives 0 here and 3000
    // below; without the clamp the negative difference would wrap to a huge unsigned value.
    samples.ackToEvent.push_back(clamp(eventUs - track.ackUs));
    samples.sendToEvent.push_back(clamp(eventUs - track.sendUs));
}

void LoadStats::sent(const std::string& key, std::int64_t sendUs, int receivers) {
    if (receivers <= 0 || !inSteadyWindow(sendUs)) return;
    auto& s = shard(key);
    std::lock_guard lock(s.mutex);
    auto& track = s.tracks[key];
    track.sendUs = sendUs;
    track.remaining = receivers;
}

void LoadStats::acked(const std::string& key, std::int64_t ackUs, ThreadSamples& samples) {
    auto& s = shard(key);
    std::lock_guard lock(s.mutex);
    const auto it = s.tracks.find(key);
    if (it == s.tracks.end()) return;
    Track& track = it->second;
    track.ackUs = ackUs;
    for (const auto early : track.early) record(track, early, samples);
    track.early.clear();
    if (track.remaining <= 0) s.tracks.erase(it);
}

void LoadStats::received(const std::string& key, std::int64_t eventUs, ThreadSamples& samples) {
    auto& s = shard(key);
    std::lock_guard lock(s.mutex);
    const auto it = s.tracks.find(key);
    if (it == s.tracks.end()) return;
    Track& track = it->second;
    --track.remaining;
    // The count has already dropped by now, so when the last event comes early it is acked that
    // erases the track.
    if (track.ackUs == 0) {
        track.early.push_back(eventUs);
        return;
    }
    record(track, eventUs, samples);
    if (track.remaining <= 0) s.tracks.erase(it);
}

void LoadStats::noteError(const std::string& what) {
    std::lock_guard lock(_errorsMutex);
    ++_errors[what];
}

std::vector<std::pair<std::string, std::uint64_t>> LoadStats::errors() const {
    std::lock_guard lock(_errorsMutex);
    std::vector<std::pair<std::string, std::uint64_t>> out(_errors.begin(), _errors.end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

}  // namespace load
