// Small enumerations shared by the user-interface toolkit and the window
// templates: label alignment and the tween of an animation clip.
//
// Each has a text form used in authored files; the parse functions answer
// none for unknown text so that loaders can report it.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Where a label places its text inside its rectangle.
enum class TextAlignment {
    TopLeft, Top, TopRight,
    Left, Center, Right,
    BottomLeft, Bottom, BottomRight,
};

// "top-left", "top", "top-right", "left", "center", "right",
// "bottom-left", "bottom", "bottom-right".
std::optional<TextAlignment> ParseTextAlignment(std::string_view text);
std::string_view TextAlignmentName(TextAlignment alignment);

// What an animation clip changes on its target while it runs.
//   None   nothing (the clip only takes time)
//   Fade   the target's opacity, from -> to
//   Scale  the target's local scale (x and y), from -> to
//   Slide  the target's anchored position, offset by fromOffset -> toOffset
enum class Tween { None, Fade, Scale, Slide };

// "none", "fade", "scale", "slide".
std::optional<Tween> ParseTween(std::string_view text);
std::string_view TweenName(Tween tween);

}  // namespace engine
