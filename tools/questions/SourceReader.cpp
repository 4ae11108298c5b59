// Shape checks of an authoring source (see SourceReader.h).
#include "SourceReader.h"

#include <nlohmann/json.hpp>

#include <set>

#include "Utf8Text.h"

namespace questions {

namespace {

using nlohmann::json;

// Parses an authoring source into a SourceBank, gathering shape faults as it goes instead of
// ending at the first one. SourceReader::Read settles encoding, JSON syntax and the root object,
// then calls ReadList for each list, which passes its entries through one QuestionReader. The
// reader shares the current label and the _ok flag between its helpers: Fault clears the flag, and
// a helper that fails returns a default value so the remaining members are still looked at. One
// bad entry withholds the whole bank, though its neighbours are still checked.
class QuestionReader {
public:
    QuestionReader(const std::string& file, ProblemList& problems)
        : _file(file), _problems(problems)
    {
    }

    // Reads one entry; nothing (with problems added) when its shape is wrong.
    std::optional<SourceQuestion> Read(const json& entry, const std::string& where)
    {
        if (!entry.is_object()) {
            Fault(where, "entry is not an object");
            return std::nullopt;
        }
        SourceQuestion q;
        // The reader is reused for a whole list, so the flag must be reset here; otherwise one bad
        // entry would make the later ones fail too.
        _ok = true;
        _label = where;
        // Takes the id ahead of the other members so that their faults name the question. Without
        // a usable id the label stays the place, such as "offline[3]".
        if (entry.contains("id") && entry["id"].is_string()) {
            q.id = entry["id"].get<std::string>();
            _label = q.id;
        }
        RejectUnknownMembers(entry);
        // Reads the id again through String, which is what reports it when missing or of the wrong
        // type.
        q.id = String(entry, "id");
        q.topic = String(entry, "topic");
        q.difficulty = Integer(entry, "difficulty");
        q.fact = String(entry, "fact");
        q.answers = Answers(entry);
        ReadText(entry, q);
        // The defaults left by failed helpers never leave the reader, because a cleared flag turns
        // the whole entry into nothing.
        return _ok ? std::optional<SourceQuestion>(std::move(q)) : std::nullopt;
    }

private:
    void Fault(const std::string& label, const std::string& detail)
    {
        _problems.Add(_file, label, "source-layout", detail);
        _ok = false;
    }

    void RejectUnknownMembers(const json& entry)
    {
        static const std::set<std::string> known{"id",      "topic",   "difficulty", "question",
                                                 "picture", "answers", "fact"};
        for (const auto& item : entry.items()) {
            if (!known.contains(item.key())) {
                Fault(_label, "unknown member \"" + item.key() + "\"");
            }
        }
    }

    std::string String(const json& object, const char* name)
    {
        if (!object.contains(name)) {
            Fault(_label, std::string("missing member \"") + name + "\"");
            return {};
        }
        if (!object[name].is_string()) {
            Fault(_label, std::string("member \"") + name + "\" is not a string");
            return {};
        }
        return object[name].get<std::string>();
    }

    int Integer(const json& object, const char* name)
    {
        if (!object.contains(name)) {
            Fault(_label, std::string("missing member \"") + name + "\"");
            return 0;
        }
        // The range is tested as long long before the value is narrowed, so 3000000000 is reported
        // instead of wrapping in an int. A number written as 2.0 is a float to the parser and is
        // refused as well.
        const json& value = object[name];
        if (!value.is_number_integer() || value.get<long long>() < -1000000 ||
            value.get<long long>() > 1000000) {
            Fault(_label, std::string("member \"") + name + "\" is not a small integer");
            return 0;
        }
        return value.get<int>();
    }

    std::vector<std::string> Answers(const json& entry)
    {
        if (!entry.contains("answers") || !entry["answers"].is_array()) {
            Fault(_label, "member \"answers\" is missing or not a list");
            return {};
        }
        std::vector<std::string> answers;
        // Goes on after a bad answer so that each one is reported. The list order is kept, since
        // the first answer is the correct one; the number of answers is not tested here.
        for (const json& a : entry["answers"]) {
            if (!a.is_string()) {
                Fault(_label, "an answer is not a string");
                continue;
            }
            answers.push_back(a.get<std::string>());
        }
        return answers;
    }

    void ReadText(const json& entry, SourceQuestion& q)
    {
        const bool hasQuestion = entry.contains("question");
        const bool hasPicture = entry.contains("picture");
        // Equal flags mean both members or neither, and both cases are faults. Past this test,
        // exactly one of them is present.
        if (hasQuestion == hasPicture) {
            Fault(_label, "needs exactly one of \"question\" and \"picture\"");
            return;
        }
        if (hasQuestion) {
            q.question = String(entry, "question");
            return;
        }
        const json& picture = entry["picture"];
        if (!picture.is_object()) {
            Fault(_label, "member \"picture\" is not an object");
            return;
        }
        for (const auto& item : picture.items()) {
            if (item.key() != "TagImageID" && item.key() != "text" && item.key() != "color") {
                Fault(_label, "unknown picture member \"" + item.key() + "\"");
            }
        }
        SourcePicture p;
        p.imageId = String(picture, "TagImageID");
        p.text = String(picture, "text");
        p.color = String(picture, "color");
        // Setting the optional is what makes IsPicture true; the question text stays empty in this
        // case.
        q.picture = std::move(p);
    }

    // Held by reference, so the file name and the problem list must outlive the reader. ReadList
    // keeps it as a local for that reason.
    const std::string& _file;
    ProblemList& _problems;
    std::string _label;
    bool _ok = true;
};

// Reads one list of the root. `ok` is only ever set to false here, so the caller can pass the same
// flag through several calls and test it once at the end. An absent optional list is simply empty,
// whereas a list of the wrong type is a fault even when optional.
std::vector<SourceQuestion> ReadList(const json& root, const char* name, bool required,
                                     const std::string& file, ProblemList& problems, bool& ok)
{
    std::vector<SourceQuestion> list;
    if (!root.contains(name)) {
        if (required) {
            problems.Add(file, "", "source-layout", std::string("missing list \"") + name + "\"");
            ok = false;
        }
        return list;
    }
    if (!root[name].is_array()) {
        problems.Add(file, "", "source-layout", std::string("\"") + name + "\" is not a list");
        ok = false;
        return list;
    }
    QuestionReader reader(file, problems);
    std::size_t index = 0;
    for (const json& entry : root[name]) {
        // The index counts from 0 and also advances past rejected entries, so the reported place
        // matches the position in the source.
        auto q = reader.Read(entry, std::string(name) + "[" + std::to_string(index++) + "]");
        if (q) {
            list.push_back(std::move(*q));
        } else {
            ok = false;
        }
    }
    return list;
}

}  // namespace

std::optional<SourceBank> SourceReader::Read(std::string_view text, const std::string& file,
                                             ProblemList& problems)
{
    // Runs before the parser so that bad bytes get their own rule and an exact offset.
    if (const auto bad = Utf8Text::FirstInvalidByte(text)) {
        problems.Add(file, "", "source-utf8", "invalid UTF-8 at byte " + std::to_string(*bad));
        return std::nullopt;
    }
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        problems.Add(file, "", "source-json", e.what());
        return std::nullopt;
    }
    if (!root.is_object()) {
        problems.Add(file, "", "source-layout", "the source is not a JSON object");
        return std::nullopt;
    }
    bool ok = true;
    SourceBank bank;
    // Faults from here on only clear `ok`, so one run reports the unknown members, the language
    // and both lists together.
    for (const auto& item : root.items()) {
        if (item.key() != "language" && item.key() != "offline" && item.key() != "online") {
            problems.Add(file, "", "source-layout", "unknown member \"" + item.key() + "\"");
            ok = false;
        }
    }
    if (root.contains("language") && root["language"].is_string()) {
        bank.language = root["language"].get<std::string>();
    } else {
        problems.Add(file, "", "source-layout", "member \"language\" is missing or not a string");
        ok = false;
    }
    bank.offline = ReadList(root, "offline", true, file, problems, ok);
    // The online list is optional at this stage; a source without it, such as one for a code with
    // no online pool, still yields a bank.
    bank.online = ReadList(root, "online", false, file, problems, ok);
    return ok ? std::optional<SourceBank>(std::move(bank)) : std::nullopt;
}

}  // namespace questions
