// Build and check over an assets folder (see QuestionTool.h).
#include "QuestionTool.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "BankGenerator.h"
#include "BankValidator.h"
#include "GeneratedLayout.h"
#include "PictureCatalogue.h"
#include "SourceReader.h"
#include "Utf8Text.h"

namespace questions {

namespace fs = std::filesystem;

namespace {

// Builds and checks the generated question files, with the source bank as the starting point of
// both jobs. Build renders each selected source and writes the result; Check renders the same text
// in memory and compares it byte for byte with the file on disk, so both must go through
// BankGenerator in the same way. A fault in one language goes into the shared ProblemList and the
// work moves on to the next. The developer code has an offline file but no online pool.
const std::string kDevCode = "Dev_dev";

// Binary mode keeps the bytes as stored, so the comparison in CheckGenerated and the reported byte
// offsets hold on every platform. Nothing means the file could not be opened; an empty file gives
// an empty string, which callers go on to parse and report.
std::optional<std::string> ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes to a temporary file beside the target and renames it over the target, so a failed write
// leaves the previous file as it was. The error of create_directories is not looked at here
// because a missing folder makes the open fail, which the flush test below reports.
bool WriteText(const fs::path& path, const std::string& text, ProblemList& problems)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, since Windows may refuse to rename
        // a file that is still open.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            problems.Add(path.string(), "", "write", "cannot write " + temp.string());
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        problems.Add(path.string(), "", "write", "cannot replace the file: " + ec.message());
        return false;
    }
    return true;
}

std::optional<SourceBank> LoadSource(const fs::path& path, ProblemList& problems)
{
    const auto text = ReadText(path);
    if (!text) {
        problems.Add(path.string(), "", "source-missing", "no authoring source for this language");
        return std::nullopt;
    }
    return SourceReader::Read(*text, path.string(), problems);
}

}  // namespace

const std::vector<std::string>& QuestionTool::Codes()
{
    // The codes become file names and are compared exactly, case included, so "fr_Fr" has to stay
    // spelled this way. Their order is also the order in which languages are built and checked.
    static const std::vector<std::string> codes{"en_US", "ru_RU", "de_DE", "fr_Fr", "pt_BR",
                                                "ja_JP", "pl_PL", "tl_TL", kDevCode};
    return codes;
}

bool QuestionTool::HasOnlinePool(const std::string& code)
{
    return code != kDevCode;
}

fs::path QuestionTool::SourcePath(const std::string& code) const
{
    return _assets / "questions" / "source" / (code + ".json");
}

fs::path QuestionTool::OfflinePath(const std::string& code) const
{
    return _assets / "resources" / ("Question_" + code + ".json");
}

fs::path QuestionTool::OnlinePath(const std::string& code) const
{
    return _assets / "questions" / "online" / (code + ".json");
}

fs::path QuestionTool::CataloguePath() const
{
    return _assets / "questions" / "pictures.json";
}

// An unknown code gives a problem and an empty list, which callers take as nothing to do.
std::vector<std::string> QuestionTool::Selected(const std::optional<std::string>& only,
                                                ProblemList& problems) const
{
    if (!only) {
        return Codes();
    }
    if (std::find(Codes().begin(), Codes().end(), *only) == Codes().end()) {
        problems.Add(*only, "", "unknown-language", "not a language code of the game");
        return {};
    }
    return {*only};
}

void QuestionTool::Build(const std::optional<std::string>& only, ProblemList& problems,
                         std::ostream& log) const
{
    for (const std::string& code : Selected(only, problems)) {
        const fs::path source = SourcePath(code);
        // A language without a source is only logged here, while Check reports it as
        // "source-missing".
        if (!fs::exists(source)) {
            log << "skipped " << code << ": no source yet\n";
            continue;
        }
        const auto bank = LoadSource(source, problems);
        if (!bank) {
            continue;
        }
        // The two files are written independently: a failed offline write is reported but does not
        // hold back the online pool.
        if (WriteText(OfflinePath(code), BankGenerator::Render(BankGenerator::OfflineFile(*bank)), problems)) {
            log << "wrote " << OfflinePath(code).string() << "\n";
        }
        if (HasOnlinePool(code) &&
            WriteText(OnlinePath(code), BankGenerator::Render(BankGenerator::OnlineFile(*bank)), problems)) {
            log << "wrote " << OnlinePath(code).string() << "\n";
        }
    }
}

void QuestionTool::Check(const std::optional<std::string>& only, ProblemList& problems) const
{
    const auto codes = Selected(only, problems);
    if (codes.empty()) {
        return;
    }
    // A run narrowed to one code leaves out faults about other files in the folders.
    if (!only) {
        CheckStrayFiles(problems);
    }
    const PictureCatalogue pictures = LoadCatalogue(problems);
    for (const std::string& code : codes) {
        CheckLanguage(code, pictures, problems);
    }
}

PictureCatalogue QuestionTool::LoadCatalogue(ProblemList& problems) const
{
    const fs::path path = CataloguePath();
    const auto text = ReadText(path);
    if (!text) {
        problems.Add(path.string(), "", "catalogue", "the picture catalogue is missing");
        return {};
    }
    return PictureCatalogue::Read(*text, path.string(), problems);
}

// The generated files are examined even when the source gave no bank. The expected text is then
// empty, which switches off only the comparison in CheckGenerated, so layout faults still come
// out.
void QuestionTool::CheckLanguage(const std::string& code, const PictureCatalogue& pictures,
                                 ProblemList& problems) const
{
    const fs::path source = SourcePath(code);
    const auto bank = LoadSource(source, problems);
    const bool online = HasOnlinePool(code);
    if (bank) {
        BankValidator::Check(*bank, code, online, pictures, source.string(), problems);
    }
    const auto expectedOffline =
        bank ? std::optional(BankGenerator::Render(BankGenerator::OfflineFile(*bank))) : std::nullopt;
    CheckGenerated(OfflinePath(code), expectedOffline.value_or(""), code, false, problems);
    if (online) {
        const auto expectedOnline =
            bank ? std::optional(BankGenerator::Render(BankGenerator::OnlineFile(*bank))) : std::nullopt;
        CheckGenerated(OnlinePath(code), expectedOnline.value_or(""), code, true, problems);
    } else if (fs::exists(OnlinePath(code))) {
        problems.Add(OnlinePath(code).string(), "", "unexpected-file", "this code has no online pool");
    }
}

// `expected` is empty when the source could not be read (nothing to compare).
void QuestionTool::CheckGenerated(const fs::path& path, const std::string& expected,
                                  const std::string& code, bool online, ProblemList& problems) const
{
    const std::string label = path.string();
    const auto text = ReadText(path);
    if (!text) {
        problems.Add(label, "", "generated-missing", "not generated yet: run quizmap-questions build");
        return;
    }
    // The stages run from bytes to JSON to layout, and each of the first ones returns on failure
    // because the next needs its result. A file with invalid UTF-8 therefore gets one problem, not
    // a trail of follow-on faults.
    if (const auto bad = Utf8Text::FirstInvalidByte(*text)) {
        problems.Add(label, "", "generated-utf8", "invalid UTF-8 at byte " + std::to_string(*bad));
        return;
    }
    nlohmann::json file;
    try {
        file = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::parse_error& e) {
        problems.Add(label, "", "generated-json", e.what());
        return;
    }
    if (online) {
        GeneratedLayout::CheckOnline(file, code, label, problems);
    } else {
        GeneratedLayout::CheckOffline(file, code, label, problems);
    }
    // Compares raw text, not parsed JSON, so a change in spacing or member order alone also counts
    // as stale.
    if (!expected.empty() && *text != expected) {
        problems.Add(label, "", "generated-stale",
                     "differs from what build makes of the source (hand-edited or out of date): "
                     "run quizmap-questions build");
    }
}

// Sources and pools under a name the game does not know are mistakes too.
void QuestionTool::CheckStrayFiles(ProblemList& problems) const
{
    for (const fs::path& folder : {_assets / "questions" / "source", _assets / "questions" / "online"}) {
        std::error_code ec;
        // With the error code overload a folder that does not exist gives an empty iteration, so
        // it adds no problem.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            // stem drops only the last extension: "fr_FR.json" gives "fr_FR", which differs from
            // "fr_Fr" and is reported, and a leftover "en_US.json.tmp" gives "en_US.json" and is
            // reported too.
            const std::string code = entry.path().stem().string();
            if (std::find(Codes().begin(), Codes().end(), code) == Codes().end()) {
                problems.Add(entry.path().string(), "", "unknown-language",
                             "\"" + code + "\" is not a language code of the game");
            }
        }
    }
}

}  // namespace questions
