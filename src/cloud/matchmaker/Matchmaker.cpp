// Matchmaker: see Matchmaker.h.
#include "cloud/matchmaker/Matchmaker.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace cloud::matchmaker {

using nlohmann::json;
using client::DatabaseError;
using client::DataSnapshot;

namespace {

// Seats waiting players of each language in rooms, gives free seats to bots, and looks after each
// room until it is finished or too old. An entry goes from the listener's OnEntries() into
// `waiting`, then `seating`; FormRoom() reads the players' data, WriteRoom() writes the room, and
// WatchRoom() listens for question requests and statuses. Database callbacks and callers share
// this state under _mutex, while _roomLangs has a mutex of its own for WriteLease(). With a lease
// function, rooms are formed only for languages whose lease is held, and LeaseGained() adopts
// rooms already listed.
constexpr const char* kStatusPlaying = "play";

bool IsFinished(const std::string& status) { return status == "win" || status == "lost"; }

}  // namespace

// A seed of 0 is replaced by one from the random device; any other seed gives the same random
// sequence again.
Matchmaker::Matchmaker(MatchmakerOptions options)
    : _options(std::move(options)), _recent(_options.recentPerPlayer),
      _random(_options.seed != 0 ? _options.seed : std::random_device{}()) {
    // Later code relies on these lower bounds: with 0 seats the first loop of FormRooms() would
    // not end, and the bot draws take numbers from 0 to count - 1, which needs a count of at least
    // 1.
    _options.seats = std::max<std::size_t>(_options.seats, 1);
    _options.firstBatch = std::max<std::size_t>(_options.firstBatch, 4);
    _options.nextBatch = std::max<std::size_t>(_options.nextBatch, 1);
    _options.botStrategyCount = std::max(_options.botStrategyCount, 1);
    _options.botAvatarCount = std::max(_options.botAvatarCount, 1);
}

Matchmaker::~Matchmaker() { Stop(); }

void Matchmaker::Log(const std::string& line) const {
    if (_options.log) {
        _options.log(line);
    } else {
        std::cerr << "matchmaker: " << line << "\n";
    }
}

bool Matchmaker::Start(std::string* error) {
    std::lock_guard lock(_mutex);
    // A repeated call while the client exists changes nothing and succeeds.
    if (_client) return true;
    for (const auto& code : _options.languages) {
        auto lang = std::make_unique<Language>();
        lang->code = code;
        std::string why;
        if (!lang->pool.Load(_options.poolDir + "/" + code + ".json", &why)) {
            Log("no online pool for " + code + ": " + why);
            // One missing pool only leaves its language out; starting fails when no language is
            // left.
            continue;
        }
        _languages.emplace(code, std::move(lang));
    }
    if (_languages.empty()) {
        if (error) *error = "no language has an online question pool in " + _options.poolDir;
        return false;
    }
    client::ClientOptions clientOptions;
    clientOptions.url = _options.url;
    if (_options.lease) {
        clientOptions.writeLease = [this](const Path& location, const json& body) { return WriteLease(location, body); };
    }
    clientOptions.reconnectInitialDelay = std::chrono::milliseconds(200);
    clientOptions.reconnectMaxDelay = std::chrono::seconds(10);
    clientOptions.log = [this](client::ClientLogLevel level, std::string_view text) {
        if (level != client::ClientLogLevel::Info) Log(std::string(text));
    };
    std::string why;
    _client = client::DatabaseClient::Create(clientOptions, &why);
    if (!_client) {
        if (error) *error = "matchmaker: " + why;
        return false;
    }
    _client->SetAuthToken(_options.serviceToken, [this](bool accepted) {
        if (!accepted) Log("the database refused the service credential");
    });
    _client->Connect();
    for (auto& [code, lang] : _languages) {
        // The callbacks keep this raw pointer. The Language is owned through a unique_ptr and
        // nothing here erases it from _languages, so its address stays the same.
        Language* l = lang.get();
        l->listener = _client->Ref("match/" + code)
                          .AddValueListener([this, l](const DataSnapshot& entries) { OnEntries(*l, entries); },
                                            [this, l](const DatabaseError& e) {
                                                Log("match/" + l->code + " listener: " + e.Code() + " " + e.Message());
                                            });
    }
    Log("watching " + std::to_string(_languages.size()) + " languages");
    return true;
}

void Matchmaker::Stop() {
    std::unique_ptr<client::DatabaseClient> client;
    {
        std::lock_guard lock(_mutex);
        // Moved out under the lock but destroyed after it: the destructor waits for the io thread,
        // and a callback there may itself be waiting for _mutex. Callbacks that get the lock from
        // now on find _client null and stop.
        client = std::move(_client);
    }
    client.reset();  // waits for the io thread; later calls complete with client_closed
}

Matchmaker::Stats Matchmaker::GetStats() const {
    std::lock_guard lock(_mutex);
    return _stats;
}

void Matchmaker::OnEntries(Language& lang, const DataSnapshot& entries) {
    std::lock_guard lock(_mutex);
    if (!_client) return;
    std::unordered_set<std::string> present;
    for (const auto& child : entries.Children()) {
        const json v = child.Value();
        const std::string& uid = child.Key();
        // Only the integers 1 and 2 are entries; 2 asks for a room at once (see FormRooms).
        if (!v.is_number_integer() || (v.get<int>() != 1 && v.get<int>() != 2)) continue;
        present.insert(uid);
        // This player is already being put in a room, but the entry stays in the database until
        // that write consumes it; queued again, the player would get two rooms.
        if (lang.seating.count(uid)) continue;
        // A known player keeps its sequence number, and so its place, when the entry changes from
        // 1 to 2. _seq advances even then; gaps do no harm because only the order counts.
        auto [it, added] = lang.waiting.try_emplace(uid, Entry{++_seq, v.get<int>()});
        if (!added) it->second.value = v.get<int>();
    }
    // Whoever has no valid entry in this snapshot has left the queue.
    for (auto it = lang.waiting.begin(); it != lang.waiting.end();) {
        it = present.count(it->first) ? std::next(it) : lang.waiting.erase(it);
    }
    FormRooms(lang);
    // The sweep runs with entry snapshots of any language and covers the rooms of all languages.
    SweepOldRooms();
}

bool Matchmaker::MayForm(const Language& lang) const {
    // Without a lease function every language may be formed; with one, a returned value means the
    // lease is held now.
    return !_options.lease || _options.lease(lang.code).has_value();
}

void Matchmaker::LeaseGained(const std::string& code) {
    std::lock_guard lock(_mutex);
    const auto it = _languages.find(code);
    if (!_client || it == _languages.end()) return;
    Log("lease of " + code + " taken");
    // OnEntries() records entries even without the lease, so players may already be waiting.
    // FormRooms() asks the lease function again, which must therefore report the lease by the time
    // this method is called.
    FormRooms(*it->second);
    AdoptRooms(code);
}

void Matchmaker::AdoptRooms(const std::string& code) {
    // The rooms of this language's earlier holder, listed under matchrooms.
    _client->Ref("matchrooms/" + code).GetValue([this, code](const DatabaseError& e, const DataSnapshot& ids) {
        std::lock_guard lock(_mutex);
        // The reply may arrive after Stop(), when there is no client left to use.
        if (e || !_client) return;
        for (const auto& child : ids.Children()) {
            const std::string gid = child.Key();
            // Rooms already looked after here are skipped. The inner callback tests this again,
            // because the room may have been added while its record was being read.
            if (_rooms.count(gid)) continue;
            _client->Ref("games/" + gid).GetValue([this, code, gid](const DatabaseError& e2, const DataSnapshot& room) {
                std::lock_guard lock(_mutex);
                const auto lang = _languages.find(code);
                if (e2 || !_client || _rooms.count(gid) || lang == _languages.end()) return;
                const json record = room.Value();
                if (!record.is_object() || !record.contains("players") || !record["players"].is_object()) {
                    _client->Ref("matchrooms/" + code + "/" + gid).RemoveValue();  // removed meanwhile
                    return;
                }
                Room adopted;
                adopted.lang = code;
                // The age counts from the takeover, not from the room's start, so an adopted room
                // gets a full roomLifetime.
                adopted.created = std::chrono::steady_clock::now();
                for (const auto& [uid, seat] : record["players"].items()) {
                    adopted.players.push_back(uid);
                    const json status = seat.is_object() ? seat.value("status", json()) : json();
                    // A seat without a status text gets an empty string, which IsFinished() does
                    // not accept, so the room is not taken for finished.
                    adopted.status[uid] = status.is_string() ? status.get<std::string>() : std::string();
                }
                // The questions it has are not asked again in it.
                const auto& pool = lang->second->pool.Questions();
                if (record.contains("questions") && record["questions"].is_object()) {
                    for (const auto& [key, question] : record["questions"].items()) {
                        int number = -1;
                        const auto parsed = std::from_chars(key.data(), key.data() + key.size(), number);
                        // Keys "0" to "7" raise nextKey to at least 8, so the next batch does not
                        // overwrite a question. Keys that do not start with a number are ignored.
                        if (parsed.ec == std::errc() && number >= adopted.nextKey) adopted.nextKey = number + 1;
                        // The room stores the question itself, not its index, so it is found by
                        // comparing whole JSON values; one that is not in this pool is simply not
                        // marked.
                        const auto at = std::find(pool.begin(), pool.end(), question);
                        if (at != pool.end()) adopted.served.insert(static_cast<std::size_t>(at - pool.begin()));
                    }
                }
                _rooms.emplace(gid, std::move(adopted));
                {
                    std::lock_guard roomLangs(_roomLangsMutex);
                    _roomLangs[gid] = code;
                }
                Log("room " + gid + " taken over");
                // Comes after the emplace, since WatchRoom() looks the room up in _rooms.
                WatchRoom(gid);
            });
        }
    });
}

// Returns the lease to send with a write, or nothing for a write that needs none. The write is
// recognised by its shape: a record with `players` at games/ID, or an update at the root with a
// key below match/.
std::optional<json> Matchmaker::WriteLease(const Path& location, const json& body) const {
    if (!_options.lease) return std::nullopt;
    std::string lang;
    const auto& keys = location.keys();
    // Forming a room is fenced (the room and its seats); looking after it is not.
    if (keys.size() == 2 && keys[0] == "games" && body.contains("d") && body["d"].is_object() &&
        body["d"].contains("players")) {
        // Takes only this mutex, because WriteRoom() holds _mutex while it hands its writes to the
        // client.
        std::lock_guard lock(_roomLangsMutex);
        const auto it = _roomLangs.find(keys[1]);
        if (it != _roomLangs.end()) lang = it->second;
    } else if (keys.empty() && body.contains("d") && body["d"].is_object()) {
        // A room's seats: the update consumes entries of its language.
        for (const auto& [key, value] : body["d"].items()) {
            // True unless the key starts with "match/"; "matchrooms/..." does not match, as its
            // sixth character is not a slash.
            if (key.rfind("match/", 0) != 0) continue;
            // In "match/en/u1" the next slash is at index 8, so two characters from index 6 give
            // "en".
            lang = key.substr(6, key.find('/', 6) - 6);
            break;
        }
    }
    if (lang.empty()) return std::nullopt;
    // No lease now: a value no holder has, so the write is refused.
    const auto held = _options.lease(lang);
    return json{{"n", LeaseName(lang)}, {"v", held.value_or(std::string())}};
}

// Expects _mutex to be held. Both loops end because FormRoom() takes its players out of `waiting`
// at once, before any reply arrives. With 4 seats and 6 waiting, the first loop seats the four
// oldest; if one of the other two has value 2, the second loop puts both in a room with two bots.
void Matchmaker::FormRooms(Language& lang) {
    if (!MayForm(lang)) return;
    auto byWait = [&lang] {
        std::vector<std::pair<std::uint64_t, std::string>> order;
        order.reserve(lang.waiting.size());
        // The sequence number comes first in the pair, so sorting orders by arrival.
        for (const auto& [uid, e] : lang.waiting) order.emplace_back(e.seq, uid);
        std::sort(order.begin(), order.end());
        return order;
    };
    // Full rooms first: the players who waited longest.
    while (lang.waiting.size() >= _options.seats) {
        const auto order = byWait();
        std::vector<std::string> uids;
        for (std::size_t i = 0; i < _options.seats; ++i) uids.push_back(order[i].second);
        FormRoom(lang, std::move(uids));
    }
    // Then every player who asked for a room now, with whoever else waits.
    for (;;) {
        const auto order = byWait();
        const auto now = std::find_if(order.begin(), order.end(),
                                      [&lang](const auto& o) { return lang.waiting.at(o.second).value == 2; });
        if (now == order.end()) break;
        // The asking player takes the first seat whatever its place in the queue; the others
        // follow by waiting time.
        std::vector<std::string> uids{now->second};
        for (const auto& o : order) {
            if (uids.size() == _options.seats) break;
            if (o.second != now->second) uids.push_back(o.second);
        }
        FormRoom(lang, std::move(uids));
    }
}

void Matchmaker::FormRoom(Language& lang, std::vector<std::string> uids) {
    for (const auto& uid : uids) {
        // Done before the reads start, so that a snapshot arriving meanwhile finds the players in
        // `seating` and does not queue them again.
        lang.waiting.erase(uid);
        lang.seating.insert(uid);
    }
    // Read every card and room id, then write the room.
    struct Pending {
        std::vector<json> cards;
        std::vector<json> gameIds;
        std::size_t left;
    };
    // Two reads per player: four players make `left` 8, and the vectors start as nulls at the
    // players' positions in `uids`.
    auto pending = std::make_shared<Pending>(
        Pending{std::vector<json>(uids.size()), std::vector<json>(uids.size()), 2 * uids.size()});
    Language* l = &lang;
    const auto done = [this, l, uids, pending] {
        // Each reply counts, failed ones included, and the last one starts the write. The
        // callbacks call this with _mutex held, which also protects the counter. After Stop()
        // nothing is written.
        if (--pending->left == 0 && _client) WriteRoom(*l, uids, std::move(pending->cards), std::move(pending->gameIds));
    };
    for (std::size_t i = 0; i < uids.size(); ++i) {
        _client->Ref("Users/" + uids[i] + "/public_info")
            .GetValue([this, uids, pending, i, done](const DatabaseError& e, const DataSnapshot& card) {
                std::lock_guard lock(_mutex);
                if (e) {
                    // The card stays null, so WriteRoom() leaves this player out.
                    Log("card of " + uids[i] + ": " + e.Code());
                } else {
                    pending->cards[i] = card.Value();
                }
                done();
            });
        _client->Ref("Users/" + uids[i] + "/gameId")
            .GetValue([this, pending, i, done](const DatabaseError& e, const DataSnapshot& gameId) {
                std::lock_guard lock(_mutex);
                // After a failed read the id stays null, which IsSeatedIn() takes as not seated,
                // so the player still gets a seat.
                if (!e) pending->gameIds[i] = gameId.Value();
                done();
            });
    }
}

// Looks only at rooms in _rooms: an id that is not there, or a room where the player has already
// won or lost, does not keep it from a new seat.
bool Matchmaker::IsSeatedIn(const std::string& uid, const json& gameId) const {
    if (!gameId.is_string()) return false;
    const auto room = _rooms.find(gameId.get<std::string>());
    if (room == _rooms.end()) return false;
    const auto status = room->second.status.find(uid);
    return status != room->second.status.end() && !IsFinished(status->second);
}

// Each picked index is recorded in the room and for each of its players, which is what the next
// call passes to Pick(). Keys continue the room's numbering: with nextKey 8 and prefix
// "questions/", two picks go to questions/8 and questions/9.
void Matchmaker::Batch(Room& room, const QuestionPool& pool, std::size_t count, json& into,
                       const std::string& prefix) {
    const auto picked = pool.Pick(count, room.served, _recent.Of(room.players), _random);
    for (const auto index : picked) {
        room.served.insert(index);
        for (const auto& uid : room.players) _recent.Add(uid, index);
        into[prefix + std::to_string(room.nextKey++)] = pool.Questions()[index];
    }
}

void Matchmaker::WriteRoom(Language& lang, std::vector<std::string> uids, std::vector<json> cards,
                           std::vector<json> gameIds) {
    // A player without a readable card cannot be shown by the others: its
    // entry is consumed and it is left out. So is an entry of a player whose
    // gameId still names a running room where it plays: the game's 15 s
    // wait ended while its room was being written, and it wrote its entry
    // again after the service had taken it (a game that gives a room up
    // clears its gameId first).
    std::vector<std::string> seated;
    json players = json::object();
    json consume = json::object();
    for (std::size_t i = 0; i < uids.size(); ++i) {
        // Covers every player taken from the queue, including those left out below.
        consume["match/" + lang.code + "/" + uids[i]] = nullptr;
        if (IsSeatedIn(uids[i], gameIds[i])) {
            Log("entry of " + uids[i] + " dropped: it plays in " + gameIds[i].get<std::string>());
            continue;
        }
        if (!cards[i].is_object()) {
            Log("no card for " + uids[i] + "; entry dropped");
            continue;
        }
        seated.push_back(uids[i]);
        players[uids[i]] = {{"public_info", cards[i]}, {"status", kStatusPlaying}};
    }
    if (seated.empty()) {
        Language* l = &lang;
        _client->Root().UpdateChildren(consume, [this, l, uids](const DatabaseError&) {
            std::lock_guard lock(_mutex);
            // Released only when the write is answered; until then a snapshot could still show the
            // old entry and queue the player again. The seats update below follows the same rule.
            for (const auto& uid : uids) l->seating.erase(uid);
        });
        return;
    }
    const std::string gid = NewRoomId();
    Room room;
    room.lang = lang.code;
    room.players = seated;
    room.created = std::chrono::steady_clock::now();
    // FormRooms() passes at most `seats` players, so this unsigned subtraction cannot wrap: 4
    // seats and 3 players leave 1 bot.
    const std::size_t bots = _options.seats - seated.size();
    json strategies = json::array();
    json avatars = json::array();
    for (std::size_t b = 0; b < bots; ++b) {
        strategies.push_back(std::uniform_int_distribution<int>(0, _options.botStrategyCount - 1)(_random));
        avatars.push_back(std::uniform_int_distribution<int>(0, _options.botAvatarCount - 1)(_random));
    }
    json questions = json::object();
    // Needs room.players set, since Batch() reads and updates their recent questions. The prefix
    // is empty because the keys go straight into the `questions` object.
    Batch(room, lang.pool, _options.firstBatch, questions, "");
    json record = {{"start", client::DatabaseReference::ServerTimestamp()},
                   {"players", players},
                   {"botStrategies", strategies},
                   {"botAvatars", avatars},
                   {"questions", questions},
                   {"load_next_questions", false}};
    for (const auto& uid : seated) room.status[uid] = kStatusPlaying;
    _rooms.emplace(gid, std::move(room));
    {
        std::lock_guard roomLangs(_roomLangsMutex);
        // Must be entered before SetValue(), as WriteLease() looks up the language of the new room
        // here.
        _roomLangs[gid] = lang.code;
    }
    ++_stats.roomsFormed;
    _stats.playersSeated += seated.size();
    _stats.botsSeated += bots;
    Language* l = &lang;
    // The room is written before any gameId names it, so a player who follows its gameId finds the
    // whole record.
    _client->Ref("games/" + gid).SetValue(record, [this, l, gid, uids, seated, consume](const DatabaseError& e) {
        std::lock_guard lock(_mutex);
        if (!_client) return;
        if (e) {
            Log("room " + gid + " not written: " + e.Code() + " " + e.Message());
            _rooms.erase(gid);
            std::lock_guard roomLangs(_roomLangsMutex);
            _roomLangs.erase(gid);
            // The entries were not consumed, so once out of `seating` the players are queued again
            // by the next snapshot that shows them.
            for (const auto& uid : uids) l->seating.erase(uid);
            return;
        }
        // Then the players learn their room, and their entries are consumed.
        json update = consume;
        for (const auto& uid : seated) update["Users/" + uid + "/gameId"] = gid;
        // Under leases the room is listed, so the language's next holder
        // looks after it if this instance dies.
        if (_options.lease) update["matchrooms/" + l->code + "/" + gid] = true;
        _client->Root().UpdateChildren(update, [this, l, gid, uids](const DatabaseError& e2) {
            std::lock_guard lock(_mutex);
            if (e2) Log("room " + gid + " seats not written: " + e2.Code());
            for (const auto& uid : uids) l->seating.erase(uid);
        });
        // Listening starts once the room exists, without waiting for the answer to the seats
        // update.
        WatchRoom(gid);
    });
}

// Expects _mutex held and the room in _rooms. The listeners are kept in the room so that
// RemoveRoom() can end them.
void Matchmaker::WatchRoom(const std::string& gid) {
    const auto it = _rooms.find(gid);
    if (it == _rooms.end()) return;
    Room& room = it->second;
    room.listeners.push_back(_client->Ref("games/" + gid + "/load_next_questions")
                                 .AddValueListener([this, gid](const DataSnapshot& v) {
                                     const json value = v.Value();
                                     // A missing flag reads as null and counts as false.
                                     // OnLoadNext() takes _mutex itself, so the callback does not.
                                     OnLoadNext(gid, value.is_boolean() && value.get<bool>());
                                 }));
    for (const auto& uid : room.players) {
        room.listeners.push_back(_client->Ref("games/" + gid + "/players/" + uid + "/status")
                                     .AddValueListener([this, gid, uid](const DataSnapshot& s) { OnStatus(gid, uid, s); }));
    }
}

void Matchmaker::OnLoadNext(const std::string& gid, bool value) {
    std::lock_guard lock(_mutex);
    if (!_client) return;
    const auto it = _rooms.find(gid);
    if (it == _rooms.end() || !value) return;
    Room& room = it->second;
    if (room.loading) {
        // At most one batch per room is in flight; several requests during it are remembered as
        // one.
        room.askedAgain = true;  // answered when the batch in flight is written
        return;
    }
    const auto lang = _languages.find(room.lang);
    if (lang == _languages.end()) return;
    room.loading = true;
    // The next batch and the reset in one write: the questions are there
    // before load_next_questions turns false.
    json update = json::object();
    // The update is relative to the room, hence the "questions/" prefix, which adds keys without
    // replacing the earlier questions.
    Batch(room, lang->second->pool, _options.nextBatch, update, "questions/");
    update["load_next_questions"] = false;
    ++_stats.batchesServed;
    _client->Ref("games/" + gid).UpdateChildren(update, [this, gid](const DatabaseError& e) {
        std::lock_guard lock(_mutex);
        if (e) Log("questions for " + gid + " not written: " + e.Code());
        // Looked up anew, because the room may have been removed while the write was under way.
        const auto r = _rooms.find(gid);
        if (r == _rooms.end() || !_client) return;
        r->second.loading = false;
        if (!r->second.askedAgain) return;
        r->second.askedAgain = false;
        // Asked again meanwhile: serve it if the flag still says so.
        _client->Ref("games/" + gid + "/load_next_questions")
            .GetValue([this, gid](const DatabaseError& e2, const DataSnapshot& v) {
                const json value = v.Value();
                // Called without _mutex, which OnLoadNext() takes itself.
                if (!e2) OnLoadNext(gid, value.is_boolean() && value.get<bool>());
            });
    });
}

void Matchmaker::OnStatus(const std::string& gid, const std::string& uid, const DataSnapshot& status) {
    std::lock_guard lock(_mutex);
    if (!_client) return;
    const auto it = _rooms.find(gid);
    if (it == _rooms.end()) return;
    const json v = status.Value();
    it->second.status[uid] = v.is_string() ? v.get<std::string>() : std::string();
    for (const auto& [player, s] : it->second.status) {
        // One player still without "win" or "lost" keeps the room: win, lost, play stays, and win,
        // lost, lost is removed. Bots have no status here and do not count.
        if (!IsFinished(s)) return;
    }
    RemoveRoom(gid, "finished");
}

// Expects _mutex held. An unknown id is ignored, so a second removal does nothing.
void Matchmaker::RemoveRoom(const std::string& gid, const char* why) {
    const auto it = _rooms.find(gid);
    if (it == _rooms.end()) return;
    // Ended before the record is deleted, so that the deletion is not reported back as a status
    // change.
    for (auto& l : it->second.listeners) l.Remove();
    // Copied because the erase below destroys the room, while the language is still needed for the
    // matchrooms entry.
    const std::string lang = it->second.lang;
    _rooms.erase(it);
    ++_stats.roomsRemoved;
    {
        std::lock_guard roomLangs(_roomLangsMutex);
        _roomLangs.erase(gid);
    }
    Log("room " + gid + " removed (" + why + ")");
    _client->Ref("games/" + gid).RemoveValue();
    if (_options.lease) _client->Ref("matchrooms/" + lang + "/" + gid).RemoveValue();
}

void Matchmaker::SweepOldRooms() {
    const auto now = std::chrono::steady_clock::now();
    // Ids are collected first, because RemoveRoom() erases from _rooms and would invalidate the
    // iterator of a loop over it.
    std::vector<std::string> old;
    for (const auto& [gid, room] : _rooms) {
        if (now - room.created > _options.roomLifetime) old.push_back(gid);
    }
    for (const auto& gid : old) RemoveRoom(gid, "too old");
}

std::string Matchmaker::NewRoomId() {
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The alphabet has 62 characters, so 61 is the last index; 62 would pick the terminating zero.
    std::uniform_int_distribution<int> pick(0, 61);
    std::string id = "g";
    // With the leading "g" an id has 20 characters.
    for (int i = 0; i < 19; ++i) id.push_back(kAlphabet[pick(_random)]);
    return id;
}

}  // namespace cloud::matchmaker
