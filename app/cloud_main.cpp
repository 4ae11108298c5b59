// quizmap-cloud: the realtime database service, and its admin command.
//
//   quizmap-cloud [SETTINGS] [--no-matchmaker] [--questions DIR]
//                                        run the server (and, unless told
//                                        not to, the matchmaking service
//                                        against it) until SIGTERM/SIGINT
//   quizmap-cloud matchmaker --db URL [--admin-token-file FILE | --data-dir DIR] [--questions DIR]
//                                        the matchmaking service alone,
//                                        against a remote database
//   quizmap-cloud admin get|set|update|remove PATH [JSON]
//   quizmap-cloud admin journal check|salvage [--data-dir DIR]
//   quizmap-cloud admin reward UID KIND QUANTITY
//                                        give a player an administrator
//                                        reward (Users/UID/AdminRewards/KIND)
//   quizmap-cloud admin reports [LANG]
//                                        the reported questions, most
//                                        reports first ("LANG QUESTION COUNT")
//
// The server itself is CloudServer (src/cloud/server) and the matchmaking
// service Matchmaker (src/cloud/matchmaker); this file parses the command
// line, waits for a stop signal, and implements the admin command as a small
// WebSocket client that authenticates with the service credential read from
// the data folder (or --admin-token-file) and sends one request.
// "admin journal" works on the files of a stopped service instead: check
// lists what the journal holds and where it is damaged (exit 1 when it is),
// salvage writes a new journal of every readable record and keeps the
// damaged file beside it (Journal::scan, Journal::salvage).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "cloud/common/FrameAssembler.h"
#include "cloud/common/Path.h"
#include "cloud/matchmaker/Matchmaker.h"
#include "cloud/server/CloudServer.h"
#include "cloud/server/Journal.h"
#include "cloud/server/RedisLease.h"
#include "cloud/server/SecretFile.h"
#include "cloud/server/ServerSettings.h"

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;

// The parsed form of an admin command line, filled by parseAdminArgs and read by runAdmin. The
// shortcuts "reward" and "reports" are rewritten into a plain update or get here, so the network
// code needs to know only the four basic commands.
struct AdminArgs {
    std::string host = "127.0.0.1";
    std::uint16_t port = 9000;
    std::string dataDir = "cloud-data";
    // Empty means the file "admin-token" inside dataDir; when set, dataDir plays no part in
    // finding the credential.
    std::string tokenFile;
    std::string command;
    std::string path;
    // JSON text as typed or built, still unparsed; runAdmin parses it before it connects.
    std::string value;
    // "admin reports [LANG]": the reports read as a list of questions.
    bool reportList = false;
    // Empty when the reports of all languages were asked for; printReports needs this to know
    // which level of the tree it was given.
    std::string reportLang;
};

// Returns 2 so that a caller can write "return usage(...)" and a wrong command line gets a
// different exit code from a failed operation, which returns 1.
int usage(const std::string& why) {
    std::cerr << "quizmap-cloud: " << why << "\n\n" << cloud::ServerSettings::helpText();
    return 2;
}

// Splits the arguments into flags and positional words first, so flags may stand before, between
// or after the words. The words are then read as the reward shortcut, the reports shortcut or a
// basic command with its path. On false, `error` holds the text for usage and `out` may be partly
// filled.
bool parseAdminArgs(const std::vector<std::string>& args, AdminArgs& out, std::string& error) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A flag in last place has no value; it then misses the branches below and is reported as
        // an unknown flag.
        const bool hasValue = i + 1 < args.size();
        if (a == "--server" && hasValue) {
            if (!cloud::parseHostPort(args[++i], out.host, out.port)) return (error = "bad --server", false);
        } else if (a == "--data-dir" && hasValue) {
            out.dataDir = args[++i];
        } else if (a == "--admin-token-file" && hasValue) {
            out.tokenFile = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown admin flag " + a;
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (!positional.empty() && positional[0] == "reward") {
        // reward UID KIND QUANTITY -> update Users/UID/AdminRewards {KIND: QUANTITY}
        if (positional.size() != 4) return (error = "admin reward needs UID KIND QUANTITY", false);
        // Both start out of range, and text that is not wholly a number puts them back there, so
        // the range checks below catch bad input too. For "3x" stoi reads 3 but uses one character
        // of two, which makes kind -1.
        int kind = -1;
        long long quantity = 0;
        try {
            std::size_t used = 0;
            kind = std::stoi(positional[2], &used);
            if (used != positional[2].size()) kind = -1;
            quantity = std::stoll(positional[3], &used);
            if (used != positional[3].size()) quantity = 0;
        } catch (const std::exception&) {
            kind = -1;
        }
        // The kinds of the item catalogue: 0 ExtraTry .. 11 Trophies.
        if (kind < 0 || kind > 11) return (error = "admin reward: KIND must be a reward kind 0..11", false);
        if (quantity <= 0 || quantity > 1000000000LL) {
            return (error = "admin reward: QUANTITY must be a whole number from 1 to 1000000000", false);
        }
        // The UID becomes one segment of the path. With a slash let through, "a/b" would address
        // Users/a/b/AdminRewards, a different place in the tree.
        if (positional[1].empty() || positional[1].find_first_of("./$#[]") != std::string::npos) {
            return (error = "admin reward: malformed UID", false);
        }
        out.command = "update";
        out.path = "Users/" + positional[1] + "/AdminRewards";
        // Kind 3 with quantity 50 becomes {"3":50}: an object keyed by the kind, as adminRequest
        // demands for an update.
        out.value = json{{std::to_string(kind), quantity}}.dump();
        return true;
    }
    if (!positional.empty() && positional[0] == "reports") {
        // reports [LANG] -> get reports[/LANG], printed as "LANG QUESTION COUNT" lines
        if (positional.size() > 2) return (error = "admin reports takes at most a LANG", false);
        out.command = "get";
        out.reportList = true;
        out.path = "reports";
        if (positional.size() == 2) {
            out.reportLang = positional[1];
            if (out.reportLang.empty() || out.reportLang.find_first_of("./$#[]") != std::string::npos)
                return (error = "admin reports: malformed LANG", false);
            out.path += "/" + out.reportLang;
        }
        return true;
    }
    if (positional.size() < 2) return (error = "admin needs a command and a path", false);
    out.command = positional[0];
    out.path = positional[1];
    const bool needsValue = out.command == "set" || out.command == "update";
    // Compares "wants a value" with "has three words". "get PATH" is false on both sides and
    // passes; "set PATH" is true against false and fails. The second test catches four or more
    // words, where a get would otherwise pass as false against false.
    if (needsValue != (positional.size() == 3) || positional.size() > 3) {
        error = "admin " + out.command + (needsValue ? " needs PATH JSON" : " needs PATH only");
        return false;
    }
    if (needsValue) out.value = positional[2];
    if (out.command != "get" && out.command != "set" && out.command != "update" && out.command != "remove") {
        error = "unknown admin command " + out.command;
        return false;
    }
    return true;
}

// Reads messages until the reply to request `r`; returns its body.
json awaitReply(websocket::stream<boost::asio::ip::tcp::socket>& ws, std::int64_t r) {
    // One assembler lives across the whole loop, since a message may be spread over several
    // WebSocket reads; creating it inside would lose the pieces already fed. Its limit argument is
    // 64 MiB. The loop has no time limit of its own: it ends with the reply, or with the exception
    // that a read throws when the connection closes or fails.
    cloud::FrameAssembler frames(64u << 20);
    for (;;) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        std::string message;
        if (frames.feed(beast::buffers_to_string(buffer.data()), message, nullptr) !=
            cloud::FrameAssembler::Result::Message) {
            continue;
        }
        const json m = json::parse(message, nullptr, false);
        // Messages that are not data for this request number are skipped, so anything the server
        // sends before the reply does not get mistaken for it.
        if (m.is_object() && m.value("t", "") == "d" && m["d"].is_object() && m["d"].value("r", -1) == r) {
            // A reply without a body becomes an empty object, so the callers can still look up "s"
            // and treat its absence as a refusal.
            return m["d"].value("b", json::object());
        }
    }
}

// The questions reported, most reports first: one "LANG QUESTION COUNT" line each.
void printReports(const std::string& lang, const json& tree) {
    struct Row {
        std::string lang;
        std::string question;
        std::size_t count;
    };
    std::vector<Row> rows;
    // Takes the questions of one language, as an object from question to its reports. The count is
    // the number of entries under the question; values of another shape and questions without
    // entries add no row.
    const auto addLanguage = [&rows](const std::string& code, const json& questions) {
        if (!questions.is_object()) return;
        for (const auto& [question, reports] : questions.items())
            if (reports.is_object() && !reports.empty()) rows.push_back({code, question, reports.size()});
    };
    // The shape of the tree follows the path that was read: "reports/en" returns the questions
    // directly, while "reports" has a level of language codes above them.
    if (!lang.empty()) {
        addLanguage(lang, tree);
    } else if (tree.is_object()) {
        for (const auto& [code, questions] : tree.items()) addLanguage(code, questions);
    }
    // Language and question break ties, so equal counts print in a fixed order. Three reports in
    // "fr" come before two in "en", but with two each "en" comes first.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.lang != b.lang ? a.lang < b.lang : a.question < b.question;
    });
    for (const Row& r : rows) std::cout << r.lang << " " << r.question << " " << r.count << "\n";
}

// Maps the command to the wire request, without the request number, which the caller adds. A get
// becomes action "g", set and remove share the put action "p" with remove sending null as its
// data, and the remaining command, update, becomes the merge "m". parseAdminArgs has already ruled
// out other commands.
json adminRequest(const AdminArgs& args, const cloud::Path& path, json& value) {
    if (args.command == "get") return {{"a", "g"}, {"b", {{"p", path.toString()}, {"q", json::object()}}}};
    if (args.command == "remove") return {{"a", "p"}, {"b", {{"p", path.toString()}, {"d", nullptr}}}};
    if (args.command == "set") return {{"a", "p"}, {"b", {{"p", path.toString()}, {"d", value}}}};
    // A merge works on named children, so a number, string or array cannot be sent. The exception
    // ends in the handler of runAdmin.
    if (!value.is_object()) throw std::runtime_error("update needs a JSON object");
    return {{"a", "m"}, {"b", {{"p", path.toString()}, {"d", value}}}};
}

// `ok` tells only whether the file could be opened, which keeps an empty file (ok, no bytes) apart
// from one that cannot be read.
std::string readFileBytes(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Works directly on the files in the data folder, without a connection or a credential. It prints
// its findings on the journal and the snapshot for both commands; check then turns them into an
// exit code, while salvage goes on to write the new journal.
int runJournalAdmin(const std::vector<std::string>& argv) {
    std::string command;
    std::string dataDir = "cloud-data";
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == "--data-dir" && i + 1 < argv.size()) {
            dataDir = argv[++i];
        } else if (command.empty() && (argv[i] == "check" || argv[i] == "salvage")) {
            command = argv[i];
        } else {
            return usage("admin journal needs check or salvage, and optionally --data-dir DIR");
        }
    }
    if (command.empty()) return usage("admin journal needs check or salvage");
    const std::string path = cloud::Journal::journalPath(dataDir);
    bool ok = false;
    const std::string bytes = readFileBytes(path, ok);
    if (!ok) {
        std::cerr << "quizmap-cloud admin journal: cannot read " << path << "\n";
        return 1;
    }
    // The scan reads only the bytes already in memory. Its result serves the report, the verdict
    // of check and the count printed after a salvage.
    const cloud::Journal::Scan scan = cloud::Journal::scan(bytes);
    cloud::Node snapshot;
    std::uint64_t snapshotSequence = 0;
    std::string error;
    const bool snapshotOk = cloud::Journal::readSnapshot(dataDir, snapshot, snapshotSequence, error);
    std::cout << "journal " << path << ": " << bytes.size() << " bytes\n";
    if (!snapshotOk) std::cout << "snapshot: " << error << "\n";
    else std::cout << "snapshot: up to record " << snapshotSequence << "\n";
    // A journal whose header cannot be read stops both commands here, so salvage is not tried on
    // it.
    if (!scan.headerError.empty()) {
        std::cout << "header: " << scan.headerError << "\n";
        return 1;
    }
    std::cout << "header: continues after record " << scan.base << "\n";
    std::cout << "readable records: " << scan.records.size();
    if (!scan.records.empty()) {
        std::cout << " (" << scan.records.front().sequence << " to " << scan.records.back().sequence << ")";
    }
    std::cout << "\n";
    for (const auto& damage : scan.damage) {
        std::cout << "damaged: byte offset " << damage.offset << ", " << damage.bytes << " bytes (" << damage.reason
                  << ")\n";
    }
    // The tail runs from its offset to the end of the file: offset 900 in a file of 1000 bytes is
    // reported as 100 bytes.
    if (scan.tornTail) {
        std::cout << "torn tail: byte offset " << *scan.tornTail << ", " << bytes.size() - *scan.tornTail
                  << " bytes (cut at the next start)\n";
    }
    if (command == "check") {
        // A torn tail does not count as damage, because the next start cuts it off; a bad snapshot
        // does, even when the journal itself has no damage.
        const bool clean = scan.damage.empty() && snapshotOk;
        std::cout << (clean ? "ok: the service can start from this journal\n"
                            : "damaged: the service will not start; 'admin journal salvage' recovers the readable records\n");
        return clean ? 0 : 1;
    }
    if (!snapshotOk) {
        std::cerr << "quizmap-cloud admin journal: the snapshot is damaged; salvage works from a sound snapshot only\n";
        return 1;
    }
    std::string keptAs;
    if (!cloud::Journal::salvage(dataDir, keptAs, error)) {
        std::cerr << "quizmap-cloud admin journal: " << error << "\n";
        return 1;
    }
    std::size_t kept = 0;
    // Records that the snapshot already covers are not counted. With a snapshot up to record 100
    // and readable records 90 to 120, the count is 20, for 101 to 120.
    for (const auto& record : scan.records) kept += record.sequence > snapshotSequence ? 1 : 0;
    std::cout << "salvaged: " << kept << " records written to a new " << path << "; the damaged file is kept as "
              << keptAs << "\n";
    return 0;
}

// Runs one admin command from arguments to exit code. Path, value and credential are checked
// before connecting, so mistakes on the command line cost no connection. Then come two exchanges
// in order on one WebSocket: authentication as request 1 and the command as request 2. "journal"
// is recognised only as the first word, since it takes its own arguments.
int runAdmin(const std::vector<std::string>& argv) {
    if (!argv.empty() && argv[0] == "journal") return runJournalAdmin(std::vector<std::string>(argv.begin() + 1, argv.end()));
    AdminArgs args;
    std::string error;
    if (!parseAdminArgs(argv, args, error)) return usage(error);
    const auto path = cloud::Path::parse(args.path, cloud::TreeLimits{}, &error);
    if (!path) return usage("bad path: " + error);
    json value;
    if (!args.value.empty()) {
        // Parsing without exceptions, so that bad JSON ends as a usage error with exit code 2.
        value = json::parse(args.value, nullptr, false);
        if (value.is_discarded()) return usage("the value is not valid JSON");
    }
    std::string token;
    const std::string tokenFile = args.tokenFile.empty() ? args.dataDir + "/admin-token" : args.tokenFile;
    if (!cloud::SecretFile::load(tokenFile, token, error)) {
        std::cerr << "quizmap-cloud admin: " << error << "\n";
        return 1;
    }
    // Resolving, connecting, reading and writing all report failure by exception here; the one
    // handler below turns them into a message and exit code 1.
    try {
        boost::asio::io_context io;
        boost::asio::ip::tcp::resolver resolver(io);
        websocket::stream<boost::asio::ip::tcp::socket> ws(io);
        boost::asio::connect(ws.next_layer(), resolver.resolve(args.host, std::to_string(args.port)));
        ws.handshake(args.host + ":" + std::to_string(args.port), "/.ws?v=5&ns=admin");
        ws.text(true);
        ws.write(boost::asio::buffer(json{{"t", "d"}, {"d", {{"r", 1}, {"a", "gauth"}, {"b", {{"cred", token}}}}}}.dump()));
        // Waits for the verdict before the command is sent, so a refused credential is reported as
        // such and not as a failed command.
        if (const json auth = awaitReply(ws, 1); auth.value("s", "") != "ok") {
            std::cerr << "quizmap-cloud admin: the server refused the service credential\n";
            return 1;
        }
        json request = adminRequest(args, *path, value);
        // Must differ from the 1 of the authentication, since awaitReply tells replies apart by
        // this number.
        request["r"] = 2;
        ws.write(boost::asio::buffer(json{{"t", "d"}, {"d", request}}.dump()));
        const json reply = awaitReply(ws, 2);
        // The reply is already in hand, so a failure while closing must not turn a completed
        // command into an error; the overload with an error code keeps close from throwing.
        beast::error_code ignored;
        ws.close(websocket::close_code::normal, ignored);
        if (reply.value("s", "") != "ok") {
            std::cerr << "quizmap-cloud admin: " << reply.value("s", "error") << ": " << reply.value("d", json()).dump()
                      << "\n";
            return 1;
        }
        if (args.reportList) {
            printReports(args.reportLang, reply.value("d", json()));
            return 0;
        }
        std::cout << (args.command == "get" ? reply.value("d", json()).dump() : std::string("ok")) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "quizmap-cloud admin: " << args.host << ":" << args.port << ": " << e.what() << "\n";
        return 1;
    }
}

std::string defaultQuestionsDir() { return std::string(QUIZMAP_ASSETS_DIR) + "/questions/online"; }

// Takes "--name VALUE" out of `args`; false when it is not there.
bool takeFlag(std::vector<std::string>& args, const std::string& name, std::string* value) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        // A null `value` marks a plain switch: just the name is removed, and the word after it
        // stays an argument.
        if (value == nullptr) {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        // A flag without its value stays in `args` and leaves `*value` at the caller's default, so
        // the caller's later check of the remaining arguments meets it.
        if (i + 1 >= args.size()) return false;
        *value = args[i + 1];
        // Removes name and value together. Only the first occurrence goes; a repeated flag remains
        // in `args`.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return true;
    }
    return false;
}

// Call this on the main thread before starting others: new threads inherit the blocked mask. A
// thread created earlier would still have the signals open, and a SIGTERM delivered to it would
// end the process by default instead of waking sigwait and the orderly stop.
sigset_t blockStopSignals() {
    // Stop signals are taken by sigwait, on the main thread only.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the other side has closed would otherwise end the process; ignored,
    // the write returns an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file size limit (RLIMIT_FSIZE) a write fails with EFBIG, which
    // the journal treats as a full disk, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return signals;
}

cloud::matchmaker::MatchmakerOptions matchmakerOptions(std::string url, std::string token, std::string questions) {
    cloud::matchmaker::MatchmakerOptions options;
    options.url = std::move(url);
    options.serviceToken = std::move(token);
    options.poolDir = std::move(questions);
    return options;
}

// Takes its known flags out of `args` one after another; whatever is left is unknown and rejected.
// It needs no server in this process: the database is reached through the URL, and the credential
// comes from a file that must match that database.
int runMatchmaker(std::vector<std::string> args) {
    std::string url, tokenFile, dataDir = "cloud-data", questions = defaultQuestionsDir();
    if (!takeFlag(args, "--db", &url)) return usage("matchmaker needs --db ws://HOST:PORT/.ws?ns=NAME");
    takeFlag(args, "--admin-token-file", &tokenFile);
    takeFlag(args, "--data-dir", &dataDir);
    takeFlag(args, "--questions", &questions);
    if (!args.empty()) return usage("unknown matchmaker argument " + args[0]);
    std::string token, error;
    if (!cloud::SecretFile::load(tokenFile.empty() ? dataDir + "/admin-token" : tokenFile, token, error)) {
        std::cerr << "quizmap-cloud matchmaker: " << error << "\n";
        return 1;
    }
    // Before the Matchmaker is constructed and started, so that threads it may create inherit the
    // mask.
    sigset_t signals = blockStopSignals();
    cloud::matchmaker::Matchmaker matchmaker(matchmakerOptions(url, token, questions));
    if (!matchmaker.Start(&error)) {
        std::cerr << "quizmap-cloud matchmaker: " << error << "\n";
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    matchmaker.Stop();
    return 0;
}

// Runs the database server and, beside it, the matchmaker until a stop signal arrives. Start-up
// goes from the server to the matchmaker to the leases, because the later ones use the earlier. A
// matchmaker that fails to start is dropped and the server runs on without it, whereas a server
// that fails to start ends the process with 1.
int runServer(std::vector<std::string> argv) {
    // The two matchmaker flags are taken out first, so that the settings parser sees only the
    // server's own arguments.
    const bool withMatchmaker = !takeFlag(argv, "--no-matchmaker", nullptr);
    std::string questions = defaultQuestionsDir();
    takeFlag(argv, "--questions", &questions);
    cloud::ServerSettings settings;
    bool help = false;
    if (auto error = settings.parse(argv, &help)) return usage(*error);
    if (help) {
        std::cout << cloud::ServerSettings::helpText();
        return 0;
    }
    sigset_t signals = blockStopSignals();

    cloud::CloudServer server(settings);
    std::string error;
    // Must succeed before the matchmaker's options are built, since these take the port and the
    // credential from the running server.
    if (!server.start(error)) {
        std::cerr << "quizmap-cloud: " << error << "\n";
        return 1;
    }
    // The matchmaking service runs beside the database as one more client
    // holding the service credential. Gateways on a shared Redis each run
    // one; a lease per language in Redis makes one of them the active one.
    std::unique_ptr<cloud::matchmaker::Matchmaker> matchmaker;
    // Matchmaker and leases refer to each other: the lease callback looks at the `matchmaker`
    // variable, and the matchmaker's options hold a plain pointer to the lease object. Declared
    // second, the leases are destroyed first, while the variable their callback refers to still
    // exists.
    std::unique_ptr<cloud::RedisLease> leases;
    if (withMatchmaker) {
        auto options = matchmakerOptions("ws://127.0.0.1:" + std::to_string(server.port()) + "/.ws?v=5&ns=quizmap",
                                         server.adminToken(), questions);
        std::vector<cloud::RedisAddress> redis;
        if (settings.store == "redis" && cloud::parseRedisAddresses(settings.redis, redis, error)) {
            cloud::RedisLease::Options leaseOptions;
            leaseOptions.address = redis.front();
            leaseOptions.prefix = settings.redisPrefix;
            for (const auto& lang : options.languages) {
                leaseOptions.names.push_back(cloud::matchmaker::Matchmaker::LeaseName(lang));
            }
            // The callback captures the variable and not the object, which is created further
            // down; the null check covers the time before that and after a failed start.
            leases = std::make_unique<cloud::RedisLease>(leaseOptions, [&matchmaker](const std::string& name) {
                // Cuts the lease name after its first slash to get the language back, so a name
                // like "x/en" gives "en". It has to stay in step with what LeaseName builds.
                if (matchmaker) matchmaker->LeaseGained(name.substr(name.find('/') + 1));
            });
            options.lease = [lease = leases.get()](const std::string& lang) {
                return lease->held(cloud::matchmaker::Matchmaker::LeaseName(lang));
            };
        }
        matchmaker = std::make_unique<cloud::matchmaker::Matchmaker>(std::move(options));
        if (!matchmaker->Start(&error)) {
            std::cerr << "quizmap-cloud: the matchmaker did not start: " << error << "\n";
            // The matchmaker goes first because its options still point at the lease object. With
            // both gone, the checks below skip starting and stopping them.
            matchmaker.reset();
            leases.reset();
        }
        // Started only once the matchmaker runs, so that a lease gained at once is passed to a
        // matchmaker that has already started.
        if (leases) leases->start();
    }
    int received = 0;
    sigwait(&signals, &received);
    if (leases) leases->stop();  // given back: another gateway's matchmaker takes over at once
    // Stopped while the server is still up, as the matchmaker is a client of it; the reverse order
    // would take its connection away during its own shutdown.
    if (matchmaker) matchmaker->Stop();
    server.stop();
    return 0;
}

}  // namespace

// Chooses the mode by the first word alone, and the chosen function gets the words after it.
// Anything else, including no arguments or a leading flag, runs the server with the full list.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "admin") return runAdmin(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "matchmaker") {
        return runMatchmaker(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return runServer(args);
}
