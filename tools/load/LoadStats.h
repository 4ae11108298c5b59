// What one quizmap-load run counts and measures, shared by every player on
// every io thread: counters (atomics), the rooms seen, and the fan-out
// tracker that pairs a write's acknowledgement at its sender with the
// events at the other players of the room.
//
// Fan-out latency is measured from the moment the sender gets its write's
// "ok" to the moment each other player of the room gets the event. The
// server pushes a change before it acknowledges it, so an event may come
// first: such a sample counts as 0 (the event was there no later than the
// acknowledgement); the time from the write's send to the event is kept
// too. Only writes sent inside the steady window are sampled.
//
// Thread: any; counters are atomics, the tracker and the rooms take their
// own locks, latency samples go to the calling thread's own vector.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace load {

using Clock = std::chrono::steady_clock;

inline std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Latency samples of one io thread, in microseconds.
struct ThreadSamples {
    std::vector<std::uint32_t> ackToEvent;
    std::vector<std::uint32_t> sendToEvent;
};

class LoadStats {
public:
    std::atomic<std::uint64_t> signedUp{0};
    std::atomic<std::uint64_t> connected{0};
    std::atomic<std::uint64_t> waiting{0};       // entry written
    std::atomic<std::uint64_t> seated{0};        // room read and listened to
    std::atomic<std::uint64_t> forced{0};        // entries turned 2
    std::atomic<std::uint64_t> writesAcked{0};   // every "ok" to a write
    std::atomic<std::uint64_t> steadyWritesAcked{0};
    std::atomic<std::uint64_t> answersSent{0};
    std::atomic<std::uint64_t> events{0};        // answer events of other players
    std::atomic<std::uint64_t> failed{0};        // requests answered with an error status
    std::atomic<std::uint64_t> refused{0};       // sign-ups or connections refused or cut by the service
    std::atomic<std::int64_t> firstEntryUs{0};
    std::atomic<std::int64_t> lastRoomUs{0};
    std::atomic<std::int64_t> steadyFromUs{0};   // 0 until the steady window opens
    std::atomic<std::int64_t> steadyToUs{0};
    std::atomic<bool> stopping{false};

    // A room id seen by a player; true the first time (a room formed).
    bool roomSeen(const std::string& gid);
    std::size_t rooms() const;

    bool inSteadyWindow(std::int64_t us) const {
        const auto from = steadyFromUs.load();
        return from != 0 && us >= from && (steadyToUs.load() == 0 || us < steadyToUs.load());
    }

    // The fan-out tracker. `receivers`: how many other players get the event.
    void sent(const std::string& key, std::int64_t sendUs, int receivers);
    void acked(const std::string& key, std::int64_t ackUs, ThreadSamples& samples);
    void received(const std::string& key, std::int64_t eventUs, ThreadSamples& samples);

    // Error texts, the first few of each kind, for the report.
    void noteError(const std::string& what);
    std::vector<std::pair<std::string, std::uint64_t>> errors() const;

private:
    struct Track {
        std::int64_t sendUs = 0;
        std::int64_t ackUs = 0;            // 0 until acknowledged
        int remaining = 0;                 // events still expected
        std::vector<std::int64_t> early;   // events before the acknowledgement
    };
    static constexpr std::size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Track> tracks;
    };
    Shard& shard(const std::string& key) { return _shards[std::hash<std::string>{}(key) % kShards]; }
    static void record(const Track& track, std::int64_t eventUs, ThreadSamples& samples);

    Shard _shards[kShards];
    mutable std::mutex _roomsMutex;
    std::unordered_set<std::string> _rooms;
    mutable std::mutex _errorsMutex;
    std::unordered_map<std::string, std::uint64_t> _errors;
};

}  // namespace load
