// Generated offline and online question files (see BankGenerator.h).
#include "BankGenerator.h"

namespace questions {

namespace {

// Maps a source bank to two JSON layouts, one record per question in source order. Both record
// builders take their text from Title, so a picture question carries its description in either
// file. Members come out in the order they are assigned, because ordered_json keeps insertion
// order; moving an assignment changes the generated text.
constexpr const char* kPictureTag = "Picture";

nlohmann::ordered_json OfflineRecord(const SourceQuestion& q, const std::string& language)
{
    nlohmann::ordered_json r;
    r["id"] = q.id;
    r["question"] = BankGenerator::Title(q);
    r["language"] = language;
    r["difficulty"] = q.difficulty;
    // A record has answer1 to answer4 whatever the source holds: with two answers, answer3 and
    // answer4 are empty strings, and a fifth answer is left out.
    for (std::size_t i = 0; i < 4; ++i) {
        r["answer" + std::to_string(i + 1)] = i < q.answers.size() ? q.answers[i] : std::string();
    }
    r["usedata"] = q.IsPicture() ? 1 : 0;
    return r;
}

nlohmann::ordered_json OnlineRecord(const SourceQuestion& q)
{
    nlohmann::ordered_json r;
    r["id"] = q.id;
    r["title"] = BankGenerator::Title(q);
    r["hard_level"] = q.difficulty;
    r["tags"] = nlohmann::ordered_json::array({q.topic});
    if (q.IsPicture()) {
        r["tags"].push_back(kPictureTag);
    }
    r["answers"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < q.answers.size(); ++i) {
        // The right answer is the first one in the source, so only index 0 is marked true.
        r["answers"].push_back({{"text", q.answers[i]}, {"true_answer", i == 0 ? 1 : 0}});
    }
    return r;
}

}  // namespace

std::string BankGenerator::PictureDescription(const SourcePicture& picture)
{
    return "TagImageID," + picture.imageId + ";text," + picture.text + ";color," + picture.color;
}

std::string BankGenerator::Title(const SourceQuestion& q)
{
    return q.IsPicture() ? PictureDescription(*q.picture) : q.question;
}

nlohmann::ordered_json BankGenerator::OfflineFile(const SourceBank& bank)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SourceQuestion& q : bank.offline) {
        list.push_back(OfflineRecord(q, bank.language));
    }
    nlohmann::ordered_json file;
    file["Question"] = std::move(list);
    return file;
}

nlohmann::ordered_json BankGenerator::OnlineFile(const SourceBank& bank)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SourceQuestion& q : bank.online) {
        list.push_back(OnlineRecord(q));
    }
    nlohmann::ordered_json file;
    file["language"] = bank.language;
    file["questions"] = std::move(list);
    return file;
}

std::string BankGenerator::Render(const nlohmann::ordered_json& file)
{
    // Non-ASCII text is written as it is, not as escapes, and strict makes dump throw on invalid
    // UTF-8 instead of replacing it.
    return file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict) + "\n";
}

}  // namespace questions
