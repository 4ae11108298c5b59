// QuestionReports: the kept reports and their writes (see the header).
#include "online/QuestionReports.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cloud/client/DatabaseReference.h"
#include "engine/Log.h"
#include "online/FireBaseCore.h"

namespace online {
namespace {

// Keeps a player's question reports on disk until the service takes or refuses them. Report()
// records the question as reported and queues it, Flush() starts a write for each queued report
// not under way, and the completion passes the outcome to Finished(), which drops the report or
// leaves it for a later Flush(). The reported set outlives the queue, so a question stays reported
// after its entry has gone. Changes to the set or the queue are saved at once.
constexpr const char* kReportsFile = "QuestionReports.json";

}  // namespace

// An empty folder leaves _file empty, which makes Load and Save return at once: the reports then
// live in memory only.
QuestionReports::QuestionReports(std::filesystem::path folder)
    : _file(folder.empty() ? std::filesystem::path() : folder / kReportsFile) {
    Load();
}

bool QuestionReports::Report(const std::string& lang, const std::string& question, int reason) {
    if (lang.empty() || question.empty() || reason < 0 || reason >= kReasonCount) {
        engine::Log::Error("QuestionReports: refused a report of \"" + question + "\" (" + lang + ") with reason " +
                           std::to_string(reason));
        return false;
    }
    // The insert doubles as the duplicate test: its second result is false when the key was there
    // already, and nothing is queued or saved.
    if (!_reported.insert(Key(lang, question)).second) return false;
    _pending.push_back({lang, question, reason});
    engine::Log::Info("QuestionReports: " + Key(lang, question) + " reported, reason " + std::to_string(reason));
    Save();
    return true;
}

bool QuestionReports::WasReported(const std::string& lang, const std::string& question) const {
    return _reported.count(Key(lang, question)) != 0;
}

void QuestionReports::Flush(FireBaseCore* core, const std::string& uid, bool tokenAccepted) {
    // _sending holds keys of queued reports, so equal sizes mean that all of them are under way.
    // This keeps the call cheap on frames with nothing to send.
    if (core == nullptr || uid.empty() || !tokenAccepted || _pending.size() == _sending.size()) return;
    for (const Pending& report : _pending) {
        const std::string key = Key(report.lang, report.question);
        if (_sending.count(key)) continue;
        const FireBaseCore::Ref ref = core->QuestionReport(report.lang, report.question, uid);
        if (!ref.IsValid()) {
            // A key the tree cannot hold: it never will, so it is dropped.
            Finished(report, "invalid_path");
            return;  // _pending changed; the rest go next frame
        }
        // The mark makes the next frames skip this report until its completion arrives.
        _sending.insert(key);
        ++_inFlight;
        // Reload replaces _alive and destruction releases it. In both cases the weak copy no
        // longer locks, and a late completion returns before it touches the counters or the lists.
        std::weak_ptr<bool> alive = _alive;
        ref.SetValue({{"reason", report.reason}, {"created", cloud::client::DatabaseReference::ServerTimestamp()}},
                     [this, alive, report](const cloud::client::DatabaseError& error) {
                         if (!alive.lock()) return;
                         --_inFlight;
                         // The mark goes whatever the outcome, so a report that Finished keeps is
                         // picked up again by a later Flush.
                         _sending.erase(Key(report.lang, report.question));
                         Finished(report, error.Code());
                     });
    }
}

void QuestionReports::Finished(const Pending& report, const std::string& errorCode) {
    const std::string key = Key(report.lang, report.question);
    // Refused (the entry exists, or the rules or the client refuse it): it
    // never will be taken, so it is dropped. Anything else is a connection
    // that went away or did not answer.
    const bool refused = errorCode == "PERMISSION_DENIED" || errorCode == "invalid_path" ||
                         errorCode == "invalid_argument";
    // An empty code is success and drops the report, as does "PERMISSION_DENIED"; a code outside
    // the refused three keeps it queued.
    const bool keep = !errorCode.empty() && !refused;
    if (keep) {
        engine::Log::Warning("QuestionReports: " + key + " not sent yet (" + errorCode + "); kept");
        return;
    }
    if (errorCode.empty()) {
        engine::Log::Info("QuestionReports: " + key + " sent");
    } else {
        engine::Log::Error("QuestionReports: " + key + " refused by the service (" + errorCode + "); dropped");
    }
    // Only the queue shrinks. The key stays in _reported, so WasReported still answers true and
    // the question cannot be reported again.
    std::erase(_pending, report);
    Save();
}

void QuestionReports::Reload() {
    _reported.clear();
    _pending.clear();
    _sending.clear();
    _inFlight = 0;
    // A new flag makes the completions of earlier writes expire. Without it they would count
    // _inFlight down from the fresh 0.
    _alive = std::make_shared<bool>(true);
    Load();
}

void QuestionReports::Load() {
    if (_file.empty()) return;
    std::error_code ec;
    if (!std::filesystem::exists(_file, ec)) return;
    std::ifstream in(_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, a syntax error yields a discarded value, which is no object and
    // so fails the first check inside the try.
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    try {
        if (!doc.is_object()) throw std::runtime_error("not a JSON object");
        // Both lists are built in locals and moved in at the end, so a bad entry halfway leaves
        // the members as they were.
        std::set<std::string> reported;
        std::vector<Pending> pending;
        for (const auto& k : doc.value("sent", nlohmann::json::array())) reported.insert(k.get<std::string>());
        for (const auto& p : doc.value("pending", nlohmann::json::array())) {
            Pending r{p.at("lang").get<std::string>(), p.at("question").get<std::string>(), p.at("reason").get<int>()};
            if (r.lang.empty() || r.question.empty() || r.reason < 0 || r.reason >= kReasonCount)
                throw std::runtime_error("a malformed pending report");
            // A pending report counts as reported even if the "sent" list lacks its key.
            reported.insert(Key(r.lang, r.question));
            pending.push_back(std::move(r));
        }
        _reported = std::move(reported);
        _pending = std::move(pending);
    } catch (const std::exception& e) {
        std::filesystem::path bad = _file;
        bad += ".bad";
        // Moved aside, the unreadable file is out of the way of the next Save, which writes to the
        // same name.
        std::filesystem::rename(_file, bad, ec);
        engine::Log::Error("QuestionReports: " + _file.string() + " cannot be read (" + e.what() + "); kept as " +
                           bad.string() + ", starting with no reports");
    }
}

void QuestionReports::Save() const {
    if (_file.empty()) return;
    nlohmann::json sent = nlohmann::json::array();
    // The "sent" list holds all reported keys, those still pending included, and not just the
    // delivered ones.
    for (const std::string& k : _reported) sent.push_back(k);
    nlohmann::json pending = nlohmann::json::array();
    for (const Pending& p : _pending) pending.push_back({{"lang", p.lang}, {"question", p.question}, {"reason", p.reason}});
    const std::string text = nlohmann::json{{"sent", sent}, {"pending", pending}}.dump(1) + "\n";
    // The text goes to a side file that then replaces the real one, so a write that fails midway
    // leaves the previous file in place. The inner block closes the stream before the rename.
    std::filesystem::path temp = _file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            engine::Log::Error("QuestionReports: cannot write " + temp.string());
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, _file, ec);
    if (ec) engine::Log::Error("QuestionReports: cannot replace " + _file.string() + ": " + ec.message());
}

}  // namespace online
