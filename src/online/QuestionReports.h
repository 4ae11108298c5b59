// QuestionReports: a player's reports of wrong or unclear questions.
//
// The quiz screen's previous-question panel and the finish dialog call
// Report() when the player picks a reason; FireBaseController owns the one
// instance and calls Flush() every frame with its connection. A report is
// written once to reports/<lang>/<questionId>/<uid> as
// {"reason": 0..5, "created": the server time}; the access rules let a
// player write only its own entry and only once.
//
// A report made while the cloud is out of reach is kept, in the file
// "QuestionReports.json" of the persistent data folder, and sent at the
// first frame with an accepted connection (also after a restart). A report
// the service refuses (the entry exists already, or the rules refuse it) is
// dropped with a log line. A question counts as reported on this device
// from the moment the player picks a reason, so the flag shows "sent" at
// once and a second report of the same question is not made.
//
// The file: {"sent": ["<lang>/<questionId>", ...], "pending":
// [{"lang", "question", "reason"}, ...]}. A file that cannot be read is
// logged and set aside as "QuestionReports.json.bad"; the list starts empty.
//
// Thread: main thread (the database completions arrive there too).
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace online {

class FireBaseCore;

class QuestionReports {
public:
    // The reasons a player can give, the values stored in "reason".
    enum class Reason : int {
        WrongAnswer = 0,     // the answer marked right is wrong
        SeveralRight = 1,    // more than one answer is right
        Unclear = 2,         // the question is unclear
        Spelling = 3,        // a spelling or grammar mistake
        Outdated = 4,        // no longer true
        Other = 5,
    };
    static constexpr int kReasonCount = 6;

    struct Pending {
        std::string lang;
        std::string question;
        int reason = 0;
        bool operator==(const Pending&) const = default;
    };

    // The store's file in `folder` (the persistent data folder); read now.
    explicit QuestionReports(std::filesystem::path folder = {});

    // The player reports `question` of language `lang`. False (and logged)
    // for an empty id, a reason out of range, or a question already reported.
    bool Report(const std::string& lang, const std::string& question, int reason);
    [[nodiscard]] bool WasReported(const std::string& lang, const std::string& question) const;

    // Sends every kept report not yet under way as the signed-in `uid`
    // through `core` (nothing without a core, a uid or an accepted token).
    void Flush(FireBaseCore* core, const std::string& uid, bool tokenAccepted);

    [[nodiscard]] const std::vector<Pending>& PendingReports() const { return _pending; }
    [[nodiscard]] int InFlight() const { return _inFlight; }
    // Reads the file again (tests: a restart).
    void Reload();

private:
    static std::string Key(const std::string& lang, const std::string& question) { return lang + "/" + question; }
    void Load();
    void Save() const;
    void Finished(const Pending& report, const std::string& errorCode);

    std::filesystem::path _file;
    std::set<std::string> _reported;  // "<lang>/<question>": reported on this device
    std::vector<Pending> _pending;    // not yet accepted by the service
    std::set<std::string> _sending;   // of _pending, the writes under way
    int _inFlight = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace online
