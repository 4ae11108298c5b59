// Checks the built pictures and sounds against what the game asks for: every
// question picture of the catalogue, the fixed sets the screens draw (icons,
// avatars, frames, map art, panels) and every named sound. Reads the sources
// under assets/ and the build's output under <build>/assets; it does not
// build anything itself (the quizmap_art and quizmap_sounds targets do).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSources = testsupport::AssetsDir();
const fs::path kBuilt = testsupport::BinaryDir() / "assets";

// A file that cannot be opened gives an empty string, which PngSize and OggVorbisSeconds turn into
// "none" and ReadJson into a parse exception.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

nlohmann::json ReadJson(const fs::path& path) {
  return nlohmann::json::parse(ReadFile(path));
}

struct Size {
  int width = 0;
  int height = 0;
};

// The width and height attributes of the root <svg> element, in pixels.
std::optional<Size> SvgSize(const std::string& text) {
  // Only the first svg tag is searched, so sizes on inner elements do not count. The \s before
  // width keeps stroke-width from matching, and the quoted digits refuse "100%", "24.5" and
  // "24px": width="64" height="48" gives 64 x 48, while width="100%" gives none.
  static const std::regex root(R"(<svg\b[^>]*>)");
  static const std::regex width(R"re(\swidth="([0-9]+)")re");
  static const std::regex height(R"re(\sheight="([0-9]+)")re");
  std::smatch tag, w, h;
  if (!std::regex_search(text, tag, root)) return std::nullopt;
  // A named copy that stays alive, because the matches below point into the string they searched.
  const std::string head = tag.str();
  if (!std::regex_search(head, w, width) || !std::regex_search(head, h, height)) return std::nullopt;
  return Size{std::stoi(w[1]), std::stoi(h[1])};
}

// Reads four bytes, most significant first: 00 00 02 1C gives 2 * 256 + 28 = 540. The cast to
// unsigned char keeps bytes from 80 hex up from being sign-extended where char is signed. The
// caller must make sure that all four bytes exist.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Takes the last byte first, so 44 AC 00 00 gives AC44 hex, which is 44100. The result has room
// for at most 8 bytes, and the caller checks the range.
std::uint64_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t count) {
  std::uint64_t v = 0;
  for (std::size_t i = count; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The pixel size in a PNG's header, or none when the file is not a PNG.
std::optional<Size> PngSize(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  // 24 bytes reach to the end of the height: signature 8, chunk length 4, IHDR 4, width 4, height
  // 4, hence the offsets 12, 16 and 20. The length is tested first so that the later accesses stay
  // in range. Damaged pixel data would pass, as only the header is looked at.
  if (bytes.size() < 24 || bytes.compare(0, signature.size(), signature) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  return Size{static_cast<int>(BigEndian32(bytes, 16)), static_cast<int>(BigEndian32(bytes, 20))};
}

// Length in seconds of an Ogg Vorbis file: the last page's granule position
// (samples) over the rate of the identification header; none when not Vorbis.
std::optional<double> OggVorbisSeconds(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.compare(0, 4, "OggS") != 0) return std::nullopt;
  // The identification header opens with byte 1 and "vorbis" (7 bytes), then version (4) and
  // channels (1), so the rate fills bytes 12 to 15. In a page header the granule position fills
  // bytes 6 to 13. Hence the bounds 16 and 14 below. A position of 88200 at a rate of 44100 gives
  // 2.0 seconds.
  const std::size_t id = bytes.find("\x01vorbis");
  const std::size_t last = bytes.rfind("OggS");
  if (id == std::string::npos || id + 16 > bytes.size() || last + 14 > bytes.size()) return std::nullopt;
  const std::uint64_t rate = LittleEndian(bytes, id + 12, 4);
  const std::uint64_t samples = LittleEndian(bytes, last + 6, 8);
  if (rate == 0) return std::nullopt;
  return static_cast<double>(samples) / static_cast<double>(rate);
}

std::vector<fs::path> AllSvgs() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(kSources / "art")) {
    if (entry.is_regular_file() && entry.path().extension() == ".svg") out.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes failures come out in the same order on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the path below the sources: art/icons/coin.svg becomes art/icons/coin.png under the built
// assets.
fs::path BuiltPng(const fs::path& svg) {
  fs::path rel = fs::relative(svg, kSources);
  rel.replace_extension(".png");
  return kBuilt / rel;
}

std::set<std::string> NamesIn(const std::string& group) {
  std::set<std::string> names;
  const fs::path dir = kSources / "art" / group;
  // A missing folder gives an empty set, so the callers report absent names instead of stopping on
  // a filesystem exception.
  if (!fs::is_directory(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".svg") names.insert(entry.path().stem().string());
  }
  return names;
}

}  // namespace

TEST(AssetPictures, EveryQuestionPictureHasAnIllustration) {
  const auto catalogue = ReadJson(kSources / "questions" / "pictures.json");
  // Must come before the lookups below: catalogue is const, and operator[] on a const json object
  // has no defined result for a missing key.
  ASSERT_TRUE(catalogue.contains("pictures") && catalogue["pictures"].is_object());
  ASSERT_FALSE(catalogue["pictures"].empty());
  const auto drawn = NamesIn("questions");
  for (const auto& [id, description] : catalogue["pictures"].items()) {
    EXPECT_TRUE(drawn.count(id)) << "no art/questions/" << id << ".svg for: " << description;
  }
  // An illustration nobody can ask for is a misspelt id.
  for (const auto& name : drawn) {
    EXPECT_TRUE(catalogue["pictures"].contains(name)) << "art/questions/" << name << ".svg is not in the catalogue";
  }
}

TEST(AssetPictures, TheFixedSetsTheScreensDrawExist) {
  struct Need {
    std::string group;
    std::vector<std::string> names;
  };
  const std::vector<Need> needs = {
      {"icons", {"coin", "star", "key", "energy", "trophy", "fifty_fifty", "immunity", "extra_try", "energy_ticket"}},
      {"frames", {"frame_crown", "frame_halloween", "frame_gold", "frame_flowers", "frame_ice", "frame_plain"}},
      {"map", {"MapLocation_1", "MapLocation_2", "MapLocation_3", "MapLocation_4", "MapLocation_5", "MapLocation_6",
               "cell_locked", "cell_open", "cell_complete", "chest_open", "gateway_open",
               "chest", "gateway", "cloud_1", "cloud_2", "cloud_3"}},
      {"panels", {"dialog", "panel", "button_primary", "button_secondary", "button_close", "progress_back",
                  "progress_fill"}},
  };
  for (const auto& need : needs) {
    const auto have = NamesIn(need.group);
    for (const auto& name : need.names) EXPECT_TRUE(have.count(name)) << "missing art/" << need.group << "/" << name << ".svg";
  }
}

TEST(AssetPictures, AvatarSetsAreNumberedWithoutGaps) {
  // The game picks avatars by index, so index i must be file <prefix><i>.
  struct Set {
    std::string group;
    std::string prefix;
    int atLeast;
  };
  for (const auto& set : {Set{"avatars", "avatar_", 12}, Set{"bot_avatars", "bot_", 20}, Set{"bot_avatars_ja", "bot_ja_", 10}}) {
    const auto have = NamesIn(set.group);
    EXPECT_GE(static_cast<int>(have.size()), set.atLeast) << set.group;
    // With n files the names 0 to n - 1 must exist, which uses up all n, so gaps and stray names
    // both fail. If avatar_05 is gone but avatar_12 is there, 12 files are counted and index 5 is
    // reported.
    for (std::size_t i = 0; i < have.size(); ++i) {
      // At least two digits: 9 becomes 09, while 10 stays 10.
      const std::string name = set.prefix + (i < 10 ? "0" : "") + std::to_string(i);
      EXPECT_TRUE(have.count(name)) << set.group << " has no " << name << ".svg";
    }
  }
}

TEST(AssetPictures, EverySvgDeclaresItsSizeAndRasterisesToIt) {
  const auto svgs = AllSvgs();
  ASSERT_FALSE(svgs.empty());
  for (const auto& svg : svgs) {
    const auto declared = SvgSize(ReadFile(svg));
    // ASSERT rather than EXPECT, here and for the picture, because the values are dereferenced
    // below; the first file that lacks one ends the test.
    ASSERT_TRUE(declared) << svg << ": the <svg> element needs pixel width and height";
    const auto png = BuiltPng(svg);
    const auto built = PngSize(png);
    ASSERT_TRUE(built) << png << " is missing or not a PNG (build the quizmap_art target)";
    EXPECT_EQ(built->width, declared->width) << png;
    EXPECT_EQ(built->height, declared->height) << png;
  }
}

// Templates name pictures without their group, so a name must be unique.
TEST(AssetPictures, PictureNamesAreUniqueAcrossGroups) {
  std::set<std::string> seen;
  for (const auto& svg : AllSvgs()) {
    // insert reports false for a stem already seen, so icons/key.svg and map/key.svg would clash
    // on "key". The message names the later path in sorted order.
    EXPECT_TRUE(seen.insert(svg.stem().string()).second) << svg << " repeats a name used in another group";
  }
}

// Walks objects and arrays to any depth and adds a (file, name) pair for each non-empty string
// under a "sprite" key. It only appends to out, so one list can gather the names of many
// templates, repeats included.
static void CollectSprites(const nlohmann::json& node, const std::string& file, std::vector<std::pair<std::string, std::string>>& out) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (key == "sprite" && value.is_string() && !value.get<std::string>().empty()) out.emplace_back(file, value);
      CollectSprites(value, file, out);
    }
  } else if (node.is_array()) {
    for (const auto& item : node) CollectSprites(item, file, out);
  }
}

TEST(AssetPictures, EverySpriteATemplateNamesIsDrawn) {
  std::set<std::string> drawn;
  for (const auto& svg : AllSvgs()) drawn.insert(svg.stem().string());
  std::vector<std::pair<std::string, std::string>> sprites;
  // Only files directly in this folder are read; one that is not valid JSON fails the test through
  // the parse exception.
  for (const auto& entry : fs::directory_iterator(kSources / "templates")) {
    if (entry.path().extension() == ".json") CollectSprites(ReadJson(entry.path()), entry.path().filename().string(), sprites);
  }
  for (const auto& [file, sprite] : sprites) EXPECT_TRUE(drawn.count(sprite)) << file << " names the picture '" << sprite << "', which has no SVG";
}

TEST(AssetSounds, EveryListedSoundIsBuiltAndShort) {
  const auto list = ReadJson(kSources / "sounds" / "sounds.json");
  struct Kind {
    std::string key;
    double maxSeconds;
  };
  // Effects are one-shots; a music loop stays short to keep the build fast.
  for (const auto& kind : {Kind{"effects", 3.0}, Kind{"music", 20.0}}) {
    ASSERT_TRUE(list.contains(kind.key) && list[kind.key].is_object()) << kind.key;
    for (const auto& [name, description] : list[kind.key].items()) {
      EXPECT_TRUE(description.is_string() && !description.get<std::string>().empty()) << name << " needs a description";
      const fs::path file = kBuilt / "sounds" / (name + ".ogg");
      const auto seconds = OggVorbisSeconds(file);
      ASSERT_TRUE(seconds) << file << " is missing or not Ogg Vorbis (build the quizmap_sounds target)";
      // The lower limit catches files with next to nothing in them: 1000 samples at 44100 Hz last
      // about 0.023 s and fail. The upper limit is inclusive, so an effect of exactly 3.0 s
      // passes.
      EXPECT_GT(*seconds, 0.03) << name;
      EXPECT_LE(*seconds, kind.maxSeconds) << name;
    }
  }
}

TEST(AssetSounds, TheNamedSoundsOfTheGameAreListed) {
  const auto list = ReadJson(kSources / "sounds" / "sounds.json");
  const std::vector<std::string> effects = {
      "ClickDefault_1",       "ClickMapCell_1",      "CorrectAnswer_Player_1", "WrongAnswer_Player_1",
      "WrongAnswer_Enemy_1",  "QuizBank_1",          "UseImmunity_Enemy_1",    "UseFiftyFifty_Player_1",
      "QuestionSwitch_1"};
  // Only the listing is checked here; EveryListedSoundIsBuiltAndShort looks at the built files of
  // the listed names.
  for (const auto& name : effects) EXPECT_TRUE(list["effects"].contains(name)) << name;
  for (const auto& name : {"MobileScene", "Quiz", "Quiz2"}) EXPECT_TRUE(list["music"].contains(name)) << name;
}

// The avatar lists of the catalogue name pictures by sprite name: a name
// without a drawing shows an empty seat in every match.
TEST(AssetPictures, EveryAvatarTheCatalogueNamesIsDrawn) {
  std::set<std::string> drawn;
  for (const auto& svg : AllSvgs()) drawn.insert(svg.stem().string());
  const auto catalogue = ReadJson(kSources / "resources" / "Collections.json");
  for (const char* list : {"_botAvatars", "_botJapanAvatars", "GetDefaultIcons"}) {
    ASSERT_TRUE(catalogue.contains(list) && catalogue[list].is_array()) << list;
    EXPECT_FALSE(catalogue[list].empty()) << list;
    // is_string is tested first because reading a string out of another json type throws; dump can
    // print a value of whatever type in the message.
    for (const auto& name : catalogue[list])
      EXPECT_TRUE(name.is_string() && drawn.count(name.get<std::string>())) << list << " names '" << name.dump() << "', which has no SVG";
  }
}
