// Command-line parsing of quizmap-load (see LoadSettings.h).
#include "LoadSettings.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <functional>
#include <map>

namespace load {
namespace {

// Turns the command line into the fields of LoadSettings, checking syntax and ranges on the way.
// The parser walks the arguments once, looks numeric flags up in a table and hands lists,
// addresses and process ids to the small helpers, then checks the combined result. A returned
// string is the error to show, and no value means success or a request for help. Fields are
// written as the flags are read, so an error can leave earlier ones already changed.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty items are dropped, so "a,,b," gives a and b, and "," gives an empty list.
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The whole text must be a decimal number: "", "-1", "12x" and values too large for size_t are
// refused. For "12x" out has already been set to 12, so callers pass a temporary and use it only
// on success.
bool parseSize(const std::string& text, std::size_t& out) {
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

std::optional<std::string> parseTarget(const std::string& text, Target& target) {
    // The last colon splits host from port, as an IPv6 host has colons of its own: "[::1]:8080"
    // gives "[::1]" and 8080, and the brackets come off next.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return "target " + text + " needs HOST:PORT";
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    boost::system::error_code ec;
    // Parses literal addresses only and resolves no names, so "localhost" is refused.
    boost::asio::ip::make_address(host, ec);
    if (ec) return "target " + text + ": the host must be an IP address";
    std::size_t port = 0;
    // The range is checked on the wide type, before the cast to 16 bits could wrap 65537 to 1.
    if (!parseSize(text.substr(colon + 1), port) || port == 0 || port > 65535) return "target " + text + ": bad port";
    target.host = host;
    target.port = static_cast<std::uint16_t>(port);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LoadSettings::parse(const std::vector<std::string>& args, bool* help) {
    // Each numeric flag maps to its field and the largest value accepted. Zero passes here, and
    // the fields that can't be zero are checked after the loop.
    const std::map<std::string, std::pair<std::size_t*, std::size_t>> sizes = {
        {"--players", {&players, kMaxPlayers}},       {"--think-ms", {&thinkMs, 600000}},
        {"--think-jitter-ms", {&thinkJitterMs, 600000}}, {"--question-ms", {&questionMs, 600000}},
        {"--force-after-ms", {&forceAfterMs, 600000}}, {"--duration", {&durationS, kMaxSeconds}},
        {"--ramp-timeout", {&rampTimeoutS, kMaxSeconds}}, {"--connect-rate", {&connectRate, 1000000}},
        {"--max-connecting", {&maxConnecting, 100000}}, {"--threads", {&threads, 1024}},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            if (help) *help = true;
            // Returns before the final checks, so --help works without --targets. The caller has
            // to look at *help, since the return value is the same as for success.
            return std::nullopt;
        }
        if (flag == "--quiet") {
            quiet = true;
            continue;
        }
        // Flags that take no value must be handled above this point, as everything below consumes
        // the next argument, even one that starts with dashes.
        if (i + 1 >= args.size()) return flag + " needs a value";
        const std::string& value = args[++i];
        if (const auto it = sizes.find(flag); it != sizes.end()) {
            std::size_t v = 0;
            if (!parseSize(value, v)) return flag + ": not a number: " + value;
            if (v > it->second.second) return flag + ": at most " + std::to_string(it->second.second);
            *it->second.first = v;
        } else if (flag == "--targets") {
            // A repeated flag replaces the earlier list instead of adding to it.
            targets.clear();
            for (const auto& item : splitList(value)) {
                Target target;
                if (auto error = parseTarget(item, target)) return error;
                targets.push_back(target);
            }
        } else if (flag == "--languages") {
            languages = splitList(value);
        } else if (flag == "--service-pid") {
            servicePids.clear();
            for (const auto& item : splitList(value)) {
                std::size_t pid = 0;
                if (!parseSize(item, pid) || pid == 0) return "--service-pid: not a process id: " + item;
                servicePids.push_back(static_cast<int>(pid));
            }
        } else if (flag == "--report") {
            reportFile = value;
        } else if (flag == "--ns") {
            ns = value;
        } else {
            return "unknown setting " + flag;
        }
    }
    // Checked after the loop, so the flags may come in any order. LoadRun takes player indexes
    // modulo the sizes of both lists, so neither may be empty.
    if (targets.empty()) return "--targets HOST:PORT[,HOST:PORT...] is needed";
    if (languages.empty()) return "--languages needs at least one language";
    if (players == 0) return "--players must be at least 1";
    if (questionMs == 0) return "--question-ms must be at least 1";
    // With maxConnecting at 0 the ramp would never start a player, and with connectRate at 0 it
    // would never get past the first.
    if (connectRate == 0 || maxConnecting == 0) return "--connect-rate and --max-connecting must be at least 1";
    return std::nullopt;
}

// Defaults and limits are repeated here as plain text, so a change to a field's default or to the
// table in parse() must be made here as well.
std::string LoadSettings::helpText() {
    return R"(quizmap-load: many game clients against quizmap-cloud gateways
usage: quizmap-load --targets HOST:PORT[,HOST:PORT...] [settings]
  --players N            simulated players (default 100, at most 200000)
  --languages a,b        matchmaking languages, players spread over them (en_US)
  --think-ms MS          answer this long after a question starts (1500)
  --think-jitter-ms MS   plus a random 0..MS per answer (1000)
  --question-ms MS       one question, so one answer per player, per MS (3000)
  --force-after-ms MS    an entry turns 2 when no room came in MS (15000)
  --duration S           seconds of steady state measured (10)
  --ramp-timeout S       seating every player may take S seconds (60)
  --connect-rate N       new players per second (1000)
  --max-connecting N     sign-ins under way at once (256)
  --threads N            io threads (default: one per core)
  --service-pid PID,...  the services' processes: CPU and memory from /proc
  --report FILE          write the report as JSON too
  --ns NAME              database name in the URL (quizmap)
  --quiet                no progress lines
Players are spread over the targets round robin; each signs up at its own
target. The tool talks to the given addresses only.
)";
}

}  // namespace load
