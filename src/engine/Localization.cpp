/*
 * Serves translated texts from JSON tables held in one process-wide Package. The first query reads
 * languages.json and then a table per listed code; later queries use memory until SetFolder clears
 * the loaded flag. Public methods that touch the package lock its mutex themselves, while Loaded
 * and FindText rely on the caller holding it. A lookup goes from Text through Translate to
 * FindText; Format works on its arguments alone and needs no lock.
 */
#include "engine/Localization.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/LocaleNames.h"
#include "engine/Log.h"

namespace engine {
namespace {

// 4 MiB, or 4,194,304 bytes; a file of exactly this size is still read. The limit holds for the
// catalogue as well as the tables.
constexpr std::uintmax_t kMaxTableBytes = 4u << 20;

struct Language {
    std::string code;
    std::string name;
    std::map<std::string, std::string, std::less<>> texts;
};

struct Package {
    std::mutex mutex;
    std::optional<std::filesystem::path> folder;
    bool loaded = false;
    std::vector<Language> languages;
    std::size_t current = 0;
    std::set<std::string, std::less<>> reportedMissing;
};

Package& ThePackage() {
    static Package package;
    return package;
}

std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        Log::Error("Localization: cannot read " + path.string() + ": " + ec.message());
        return std::nullopt;
    }
    if (size > kMaxTableBytes) {
        Log::Error("Localization: " + path.string() + " is larger than " + std::to_string(kMaxTableBytes) + " bytes");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // If the file cannot be opened, nothing is copied and the empty text fails the parse below, as
    // an empty file does.
    text << in.rdbuf();
    // The last argument turns parse exceptions off; bad input gives a discarded value instead.
    nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) {
        Log::Error("Localization: " + path.string() + " is not valid JSON");
        return std::nullopt;
    }
    return document;
}

bool ReadTable(const std::filesystem::path& folder, Language& language) {
    const std::filesystem::path path = folder / (language.code + ".json");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;  // not translated yet: not offered
    auto document = ReadJsonFile(path);
    if (!document) return false;
    if (!document->is_object()) {
        Log::Error("Localization: " + path.string() + " must hold one JSON object of key -> text");
        return false;
    }
    for (const auto& [key, value] : document->items()) {
        if (!value.is_string()) {
            Log::Error("Localization: " + path.string() + ": the text of '" + key + "' is not a string; left out");
            continue;
        }
        language.texts.emplace(key, value.get<std::string>());
    }
    return true;
}

// A code names a file: letters, digits and '_' only.
bool IsPlainCode(const std::string& code) {
    if (code.empty()) return false;
    // isalnum is undefined for negative char values, hence the cast. Refusing '/' and '.' keeps a
    // code such as "../x" from naming a file outside the folder.
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

void LoadCatalogue(Package& p) {
    // Set before reading, so a broken catalogue is logged once and not read again on each query;
    // SetFolder allows another try.
    p.loaded = true;
    p.languages.clear();
    p.current = 0;
    p.reportedMissing.clear();
    const std::filesystem::path folder = p.folder ? *p.folder : Application::AssetsPath() / "localization";
    const std::filesystem::path path = folder / "languages.json";
    auto catalogue = ReadJsonFile(path);
    if (!catalogue) return;
    // On a non-const object, [] adds a null for a missing key, which then fails is_array. The
    // is_object test comes first because [] throws on an array, a number or a string.
    if (!catalogue->is_object() || !(*catalogue)["languages"].is_array()) {
        Log::Error("Localization: " + path.string() + " must hold {\"languages\": [...]}");
        return;
    }
    for (const nlohmann::json& entry : (*catalogue)["languages"]) {
        // value() answers a null for a missing field, which is no string. The const [] used below
        // requires the field to exist, so this test has to come first.
        if (!entry.is_object() || !entry.value("code", nlohmann::json()).is_string() ||
            !entry.value("name", nlohmann::json()).is_string()) {
            Log::Error("Localization: " + path.string() + ": an entry without text fields 'code' and 'name' is left out");
            continue;
        }
        Language language{entry["code"].get<std::string>(), entry["name"].get<std::string>(), {}};
        if (!IsPlainCode(language.code)) {
            Log::Error("Localization: " + path.string() + ": code '" + language.code + "' is not a plain name; left out");
            continue;
        }
        if (ReadTable(folder, language)) p.languages.push_back(std::move(language));
    }
    // Without a fallback table current stays 0, the first language that loaded. If the code is
    // listed twice, the later entry wins.
    for (std::size_t i = 0; i < p.languages.size(); ++i)
        if (p.languages[i].code == Localization::kFallbackCode) p.current = i;
}

// The caller must hold the mutex: this may rewrite the whole package, and the mutex is not
// recursive, so it cannot be taken again here.
Package& Loaded() {
    Package& p = ThePackage();
    if (!p.loaded) LoadCatalogue(p);
    return p;
}

// The pointer leads into the package's tables and is good only while the caller holds the lock. An
// empty text counts as found and does not fall back.
const std::string* FindText(const Package& p, std::string_view key) {
    if (p.languages.empty()) return nullptr;
    const auto& current = p.languages[p.current].texts;
    if (auto it = current.find(key); it != current.end()) return &it->second;
    for (const Language& language : p.languages)
        if (language.code == Localization::kFallbackCode)
            if (auto it = language.texts.find(key); it != language.texts.end()) return &it->second;
    return nullptr;
}

// to_chars gives the shortest digits that read back to the same value of that type. Keeping float
// apart from double matters: 0.1f gives "0.1", but widened to double it would give
// "0.10000000149011612".
template <typename Number>
std::string ShortestText(Number value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "?";
    return std::string(buffer, end);
}

// Reads "{N}" or "{N:format}" at `pattern[start]`; answers the index and the
// position after '}', or none when it is not a placeholder.
std::optional<std::pair<std::size_t, std::size_t>> ReadPlaceholder(std::string_view pattern, std::size_t start) {
    const std::size_t close = pattern.find('}', start);
    if (close == std::string_view::npos) return std::nullopt;
    // For "{0:N2}" at start 0, close is 5 and inside is "0:N2", then cut to "0"; the answer is
    // index 0 and position 6. Without ':' find gives npos and substr keeps everything.
    std::string_view inside = pattern.substr(start + 1, close - start - 1);
    inside = inside.substr(0, inside.find(':'));
    std::size_t index = 0;
    auto [end, ec] = std::from_chars(inside.data(), inside.data() + inside.size(), index);
    // The whole text must be digits that fit the index: "{}", "{ 0}", "{-1}" and "{0x}" are
    // refused.
    if (ec != std::errc() || end != inside.data() + inside.size() || inside.empty()) return std::nullopt;
    return std::make_pair(index, close + 1);
}

}  // namespace

FormatArg::FormatArg(int value) : _text(std::to_string(value)) {}
FormatArg::FormatArg(long long value) : _text(std::to_string(value)) {}
FormatArg::FormatArg(float value) : _text(ShortestText(value)) {}
FormatArg::FormatArg(double value) : _text(ShortestText(value)) {}

void Localization::SetFolder(std::filesystem::path folder) {
    Package& p = ThePackage();
    std::lock_guard lock(p.mutex);
    p.folder = std::move(folder);
    // Only marks the tables stale; the next query loads the new folder and resets the current
    // language, so a SetLanguage made before SetFolder is lost.
    p.loaded = false;
}

std::vector<std::string> Localization::Languages() {
    Package& p = ThePackage();
    std::lock_guard lock(p.mutex);
    std::vector<std::string> names;
    for (const Language& language : Loaded().languages) names.push_back(language.name);
    return names;
}

bool Localization::HasLanguage(std::string_view name) {
    Package& p = ThePackage();
    std::lock_guard lock(p.mutex);
    for (const Language& language : Loaded().languages)
        if (language.name == name) return true;
    return false;
}

bool Localization::SetLanguage(std::string_view name) {
    Package& p = ThePackage();
    std::lock_guard lock(p.mutex);
    Loaded();
    for (std::size_t i = 0; i < p.languages.size(); ++i)
        if (p.languages[i].name == name) {
            p.current = i;
            return true;
        }
    return false;
}

std::string Localization::CurrentLanguage() {
    Package& p = ThePackage();
    std::lock_guard lock(p.mutex);
    Loaded();
    // current is 0 even when no language loaded, so the list must be tested before it is indexed.
    return p.languages.empty() ? std::string() : p.languages[p.current].name;
}

std::string Localization::CurrentCode() {
    Package& p = ThePackage();
    std::lock_guard lock(p.mutex);
    Loaded();
    return p.languages.empty() ? std::string() : p.languages[p.current].code;
}

std::optional<std::string> Localization::Translate(std::string_view key) {
    Package& p = ThePackage();
    std::lock_guard lock(p.mutex);
    // The text is copied into the result before the lock is released, since another thread may
    // reload the tables afterwards.
    if (const std::string* text = FindText(Loaded(), key)) return *text;
    return std::nullopt;
}

std::string Localization::Text(std::string_view key) {
    if (auto text = Translate(key)) return *text;
    Package& p = ThePackage();
    bool first = false;
    {
        std::lock_guard lock(p.mutex);
        first = p.reportedMissing.emplace(key).second;
    }
    // Logged after the lock is released, so a subscriber can ask for texts here without deadlock.
    if (first) Log::Warning("Localization: no text for the key '" + std::string(key) + "'");
    return std::string(key);
}

std::string Localization::Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        // Doubled braces are tested first, so "{{0}}" gives the literal "{0}" rather than an
        // argument.
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            out += c;
            i += 2;
            continue;
        }
        if (c == '{') {
            if (auto placeholder = ReadPlaceholder(pattern, i)) {
                const auto [index, next] = *placeholder;
                if (index < args.size()) {
                    out += (args.begin() + index)->Text();
                } else {
                    out.append(pattern.substr(i, next - i));
                    Log::Warning("Localization: no argument " + std::to_string(index) + " for \"" + std::string(pattern) + "\"");
                }
                i = next;
                continue;
            }
        }
        // A lone brace or a malformed placeholder lands here and is copied one character at a
        // time.
        out += c;
        ++i;
    }
    return out;
}

std::string Localization::TextFormat(std::string_view key, std::initializer_list<FormatArg> args) {
    // The string from Text lives until the end of this full expression, long enough for Format's
    // view of it. For a missing key the key itself becomes the pattern.
    return Format(Text(key), args);
}

std::string Localization::DeviceLanguage() { return LanguageNameFromLocale(EnvironmentLocale()); }

}  // namespace engine
