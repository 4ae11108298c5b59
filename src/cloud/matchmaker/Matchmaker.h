// Matchmaker: the matchmaking service. It forms the rooms of online
// matches from the players waiting under match/<lang>, serves their
// questions and clears the rooms when their matches are over.
//
// It is a client of the database holding the service credential, so it runs
// the same inside quizmap-cloud (the default: app/cloud_main.cpp starts it
// against the server's own port) or as its own process against a remote
// database ("quizmap-cloud matchmaker --db ws://...").
//
// Grouping and waiting (docs/matchmaking.md):
//   - one queue per language, in the order the service first saw each entry;
//   - as soon as five players wait, the five who waited longest get a room;
//   - an entry that turns 2 (the client waited 15 s) gets a room at once,
//     with up to four others who wait in its language (longest first) and
//     bots in the free seats;
//   - an entry of 1 never times out here: the client's own 15 s wait decides;
//   - an entry of a player whose gameId names a running room where it still
//     plays is consumed without a room (a late force of a seated player).
// For each room it writes, in this order: games/<gid> (start as the
// database's write time, the players' cards copied with the status "play",
// bot strategies and avatars, the first batch of questions), then
// Users/<uid>/gameId of each player together with the removal of the
// consumed entries. It listens to the room's load_next_questions (true:
// the next batch and false in one write) and to each seat's status; when
// every seat says "win" or "lost", or the room is older than the room
// lifetime, the room is removed.
//
// Several instances (one per gateway on a shared store): with `lease` set,
// an instance forms rooms in a language only while it holds that
// language's lease, and every write it makes for a language carries the
// lease (ClientOptions::writeLease), so a store shared by the gateways
// refuses the writes of an instance whose lease has passed on: two
// instances never consume the same entries. LeaseGained() forms the rooms
// of the entries that waited while no instance held the lease. The rooms an
// instance formed are looked after (next batches, removal) by that
// instance only.
//
// Threads: Start/Stop from any one thread; all work runs on the database
// client's own executor thread, one callback at a time; Stats() from any
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cloud/client/DatabaseClient.h"
#include "cloud/client/DatabaseReference.h"
#include "cloud/client/ListenerRegistration.h"
#include "cloud/matchmaker/QuestionPool.h"

namespace cloud::matchmaker {

struct MatchmakerOptions {
    std::string url;          // ws://host:port/.ws?v=5&ns=...
    std::string serviceToken; // the service credential
    std::string poolDir;      // holds <code>.json, the online pools
    std::vector<std::string> languages{"en_US", "ru_RU", "de_DE", "fr_Fr", "pt_BR", "ja_JP", "pl_PL", "tl_TL"};
    std::size_t seats = 5;
    std::size_t firstBatch = 8;   // questions written with the room (at least 4)
    std::size_t nextBatch = 8;    // questions per load_next_questions
    int botStrategyCount = 10;    // strategies of the online bot set
    int botAvatarCount = 10;      // default avatar pictures
    std::size_t recentPerPlayer = 200;
    std::chrono::seconds roomLifetime{std::chrono::minutes(30)};
    std::uint64_t seed = 0;       // 0: random
    // The lease this instance holds for a language ("<holder>:<token>"),
    // or nothing; any thread. Empty: the only instance, no leases.
    std::function<std::optional<std::string>(const std::string& lang)> lease;
    // Where log lines go (any thread); empty: standard error.
    std::function<void(std::string_view)> log;
};

class Matchmaker {
public:
    struct Stats {
        std::uint64_t roomsFormed = 0;
        std::uint64_t playersSeated = 0;
        std::uint64_t botsSeated = 0;
        std::uint64_t batchesServed = 0;
        std::uint64_t roomsRemoved = 0;
    };

    explicit Matchmaker(MatchmakerOptions options);
    ~Matchmaker();
    Matchmaker(const Matchmaker&) = delete;
    Matchmaker& operator=(const Matchmaker&) = delete;

    // Loads the pools and connects; false with the reason in *error when the
    // address is malformed or no language has a usable pool.
    bool Start(std::string* error);
    void Stop();
    [[nodiscard]] Stats GetStats() const;
    // The lease of `lang` came to this instance: rooms for who waits (any thread).
    void LeaseGained(const std::string& lang);
    // The name of the lease of a language.
    static std::string LeaseName(const std::string& lang) { return "match/" + lang; }

private:
    struct Entry {
        std::uint64_t seq = 0;
        int value = 1;
    };
    struct Language {
        std::string code;
        QuestionPool pool;
        std::map<std::string, Entry> waiting;       // uid -> entry
        std::unordered_set<std::string> seating;    // rooms being written
        client::ListenerRegistration listener;
    };
    struct Room {
        std::string lang;
        std::vector<std::string> players;
        std::unordered_set<std::size_t> served;
        int nextKey = 0;
        std::unordered_map<std::string, std::string> status;
        std::chrono::steady_clock::time_point created;
        bool loading = false;
        bool askedAgain = false;  // a request came while a batch was being written
        std::vector<client::ListenerRegistration> listeners;
    };

    void OnEntries(Language& lang, const client::DataSnapshot& entries);
    void FormRooms(Language& lang);
    void FormRoom(Language& lang, std::vector<std::string> uids);
    void WriteRoom(Language& lang, std::vector<std::string> uids, std::vector<nlohmann::json> cards,
                   std::vector<nlohmann::json> gameIds);
    // `gameId` names a room of this service where `uid` still plays.
    [[nodiscard]] bool IsSeatedIn(const std::string& uid, const nlohmann::json& gameId) const;
    void WatchRoom(const std::string& gid);
    void AdoptRooms(const std::string& lang);
    void OnLoadNext(const std::string& gid, bool value);
    void OnStatus(const std::string& gid, const std::string& uid, const client::DataSnapshot& status);
    void RemoveRoom(const std::string& gid, const char* why);
    void SweepOldRooms();
    void Batch(Room& room, const QuestionPool& pool, std::size_t count,
                                      nlohmann::json& into, const std::string& prefix);
    std::string NewRoomId();
    // The lease a write at `location` is made under (client io thread).
    std::optional<nlohmann::json> WriteLease(const Path& location, const nlohmann::json& body) const;
    [[nodiscard]] bool MayForm(const Language& lang) const;
    void Log(const std::string& line) const;

    MatchmakerOptions _options;
    std::unique_ptr<client::DatabaseClient> _client;
    mutable std::recursive_mutex _mutex;
    std::map<std::string, std::unique_ptr<Language>> _languages;
    mutable std::mutex _roomLangsMutex;                    // the client's io thread reads it
    std::unordered_map<std::string, std::string> _roomLangs;  // gid -> language, for WriteLease
    std::unordered_map<std::string, Room> _rooms;
    RecentQuestions _recent;
    std::mt19937_64 _random;
    std::uint64_t _seq = 0;
    Stats _stats;
};

}  // namespace cloud::matchmaker
