/*
 * Converts the toolkit's enumerations to and from their authored text. One constant table per
 * enumeration serves both directions through the two templates, so parsing and naming cannot
 * disagree.
 */
#include "engine/UiEnums.h"

#include <array>
#include <utility>

namespace engine {
namespace {

// A new enumerator needs a row here and a larger array size; without a row its name comes back
// empty and its text does not parse.
constexpr std::array<std::pair<TextAlignment, std::string_view>, 9> kAlignments{{
    {TextAlignment::TopLeft, "top-left"},       {TextAlignment::Top, "top"},
    {TextAlignment::TopRight, "top-right"},     {TextAlignment::Left, "left"},
    {TextAlignment::Center, "center"},          {TextAlignment::Right, "right"},
    {TextAlignment::BottomLeft, "bottom-left"}, {TextAlignment::Bottom, "bottom"},
    {TextAlignment::BottomRight, "bottom-right"},
}};

constexpr std::array<std::pair<Tween, std::string_view>, 4> kTweens{{
    {Tween::None, "none"}, {Tween::Fade, "fade"}, {Tween::Scale, "scale"}, {Tween::Slide, "slide"},
}};

// Compares whole text, case included: "top" matches Top, while "Top" gives none.
template <typename Enum, std::size_t N>
std::optional<Enum> Parse(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view text) {
    for (const auto& [value, name] : table)
        if (name == text) return value;
    return std::nullopt;
}

// The returned view points at a string literal, so it stays valid for the whole run. A value
// without a row gives an empty view.
template <typename Enum, std::size_t N>
std::string_view Name(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
    for (const auto& [entry, name] : table)
        if (entry == value) return name;
    return {};
}

}  // namespace

std::optional<TextAlignment> ParseTextAlignment(std::string_view text) { return Parse(kAlignments, text); }
std::string_view TextAlignmentName(TextAlignment alignment) { return Name(kAlignments, alignment); }
std::optional<Tween> ParseTween(std::string_view text) { return Parse(kTweens, text); }
std::string_view TweenName(Tween tween) { return Name(kTweens, tween); }

}  // namespace engine
