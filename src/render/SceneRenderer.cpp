/*
 * Walks the object tree once per frame, painting each object before its children and noting in the
 * same pass which rectangles can be pressed. Draw and DrawTree start with Begin, which empties the
 * hit and fill lists, then recurse through DrawObject, whose Walk carries the viewport, clip,
 * nearest button and nearest scroll view downwards. Hits are appended in painting order, so
 * ButtonAt and ScrollAt search from the back to find what lies on top. Their answers describe the
 * latest drawn frame until the next Begin. Pictures come from the picture library and label
 * textures from the text cache, which is told of the frame's end only after the last label is
 * drawn.
 */
#include "render/SceneRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/ScrollView.h"
#include "engine/TextLabel.h"
#include "ui/UIProgressBar.h"
#include "ui/UIWindow.h"

namespace render {
namespace {

// Labels from this design size up are set in the bold face (titles,
// counters, button captions); smaller ones in the regular face.
constexpr float kBoldFromSize = 30.0f;
// Images this transparent or more do not catch presses.
constexpr float kInvisibleAlpha = 0.01f;

// Clamps before scaling, so colours outside 0 to 1 cannot wrap around in eight bits; 0.5 gives
// 127.5, rounded to 128.
Uint8 Channel(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Opacity scales the alpha alone: a colour alpha of 0.8 at opacity 0.5 becomes 0.4, stored as 102.
SDL_Color ToSdl(const engine::Color& color, float opacity) {
    return SDL_Color{Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a * opacity)};
}

// The object's rectangle in window pixels.
SDL_FRect PixelRect(const engine::RectTransform& rect, const Viewport& viewport) {
    // Only two opposite corners are transformed. A negative scale can swap them, so the minimum
    // and the absolute difference keep the width and height from turning negative.
    const engine::RectTransform::Rect local = rect.LocalRect();
    const engine::Vector3 a = rect.TransformPoint({local.min.x, local.min.y, 0.0f});
    const engine::Vector3 b = rect.TransformPoint({local.min.x + local.size.x, local.min.y + local.size.y, 0.0f});
    return viewport.ToPixels(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// The picture of an inline icon tag: "rewardFiftyFifty" -> "fifty_fifty".
std::string IconPicture(const std::string& tag) {
    static const std::pair<const char*, const char*> kIcons[] = {
        {"rewardCoin", "coin"},         {"rewardStar", "star"},       {"rewardKey", "key"},
        {"rewardImmunity", "immunity"}, {"rewardFiftyFifty", "fifty_fifty"}, {"rewardExtraTry", "extra_try"},
        {"rewardEnergy", "energy"},     {"rewardTrophy", "trophy"},   {"coin_1", "coin"}};
    for (const auto& [name, picture] : kIcons)
        if (tag == name) return picture;
    // A tag missing from the table is taken as the picture's name itself.
    return tag;
}

// Strict comparisons: rectangles that merely touch do not overlap. A row from y 100 to 150 is
// outside a clip that starts at 150.
bool Overlaps(const SDL_FRect& r, const SDL_Rect& clip) {
    return r.x < static_cast<float>(clip.x + clip.w) && r.x + r.w > static_cast<float>(clip.x) &&
           r.y < static_cast<float>(clip.y + clip.h) && r.y + r.h > static_cast<float>(clip.y);
}

// The right and bottom edges are exclusive, so a point on the border of two adjoining rectangles
// belongs to just one of them.
bool Contains(const SDL_FRect& r, SDL_FPoint p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// 0 / 1 / 2: left, centre, right (columns) or top, middle, bottom (rows).
int ColumnOf(engine::TextAlignment a) {
    using A = engine::TextAlignment;
    if (a == A::TopLeft || a == A::Left || a == A::BottomLeft) return 0;
    if (a == A::TopRight || a == A::Right || a == A::BottomRight) return 2;
    return 1;
}
int RowOf(engine::TextAlignment a) {
    using A = engine::TextAlignment;
    if (a == A::TopLeft || a == A::Top || a == A::TopRight) return 0;
    if (a == A::BottomLeft || a == A::Bottom || a == A::BottomRight) return 2;
    return 1;
}

// Disjoint rectangles give a zero-sized result at a's corner.
SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{0, 0, 0, 0};
    if (SDL_IntersectRect(&a, &b, &out) == SDL_FALSE) return SDL_Rect{a.x, a.y, 0, 0};
    return out;
}

// An object without a UIWindow never counts as closed; a window without children does.
bool WindowClosed(const engine::GameObject& object) {
    if (object.GetComponent<ui::UIWindow>() == nullptr) return false;
    return object.ChildCount() == 0 || !object.Child(0).ActiveSelf();
}

}  // namespace

// The text cache keeps references to the renderer and the fonts, so both must outlive this object.
SceneRenderer::SceneRenderer(SDL_Renderer& renderer, FontSet& fonts, const std::filesystem::path& artFolder)
    : _renderer(renderer), _texts(renderer, fonts), _pictures(renderer, artFolder) {}

// Must run before anything is drawn: it drops the last frame's hits and the fill entries, which
// hold plain object pointers. The clip goes first because it would also cut the background fill.
void SceneRenderer::Begin(const Viewport& viewport) {
    _hits.clear();
    _fills.clear();
    SDL_RenderSetClipRect(&_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(&_renderer, SDL_BLENDMODE_NONE);
    // Black covers the whole target, then the background colour covers only the screen area, which
    // leaves the letterbox bars black.
    SDL_SetRenderDrawColor(&_renderer, 0, 0, 0, 255);
    SDL_RenderClear(&_renderer);
    const SDL_FRect screen = viewport.ScreenPixels();
    SDL_SetRenderDrawColor(&_renderer, background.r, background.g, background.b, 255);
    SDL_RenderFillRectF(&_renderer, &screen);
}

void SceneRenderer::Draw(const engine::Engine& engine, const Viewport& viewport) {
    Begin(viewport);
    // The clip starts at window size but with clipped off, so it has no effect until a scroll view
    // replaces it.
    const Walk walk{viewport, SDL_Rect{0, 0, viewport.PixelWidth(), viewport.PixelHeight()}, false, nullptr};
    for (engine::Scene* scene : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (engine::GameObject* root : scene->Roots())
            if (root != nullptr && !root->IsDestroyed()) DrawObject(*root, walk);
    SDL_RenderSetClipRect(&_renderer, nullptr);
    // Comes after all drawing, because it may drop entries that DrawLabel holds by reference.
    _texts.EndFrame();
}

// Goes through Begin as well, so it replaces the hits of an earlier Draw.
void SceneRenderer::DrawTree(const engine::GameObject& root, const Viewport& viewport) {
    Begin(viewport);
    DrawObject(root, Walk{viewport, SDL_Rect{0, 0, viewport.PixelWidth(), viewport.PixelHeight()}, false, nullptr});
    SDL_RenderSetClipRect(&_renderer, nullptr);
    _texts.EndFrame();
}

// The walk is passed by value: what an object changes in it reaches its descendants but not its
// siblings. The order inside matters: own image, button hit, label, then the scroll view's clip,
// then the children.
void SceneRenderer::DrawObject(const engine::GameObject& object, Walk walk) {
    // Leaving here skips the whole subtree, so hidden objects and closed windows leave no hits
    // either.
    if (!object.ActiveSelf() || object.IsDestroyed() || WindowClosed(object)) return;
    // Noted before the children are visited, so that DrawImage finds the entry when it reaches the
    // fill picture below the bar.
    if (const auto* bar = object.GetComponent<ui::UIProgressBar>(); bar != nullptr && bar->_progress)
        _fills.push_back({&bar->_progress->GetGameObject(), bar->Max});
    // Set before the image is drawn, so that the object's own image, and images further down, pass
    // their presses to this button.
    if (auto* button = object.GetComponent<engine::Button>()) walk.button = button;
    // An object without a RectTransform paints nothing itself, yet its children are still visited.
    if (const engine::RectTransform* rect = engine::RectTransform::Of(object)) {
        // The check below looks only at direct children of the content, and leaving there drops
        // the row's descendants too, even one that reaches beyond the row's rectangle.
        const SDL_FRect dst = PixelRect(*rect, walk.viewport);
        // A row of a scroll view's content that lies wholly outside the view
        // is neither drawn nor hit (the map's locations out of sight).
        if (walk.clipped && object.Parent() == walk.rows && !Overlaps(dst, walk.clip)) return;
        if (const auto* image = object.GetComponent<engine::Image>(); image != nullptr && image->Enabled())
            DrawImage(object, *image, *rect, dst, walk);
        // Added whether or not there is an image, so a button without a picture can still be
        // pressed. Children add their hits later and therefore lie above this one.
        if (auto* button = object.GetComponent<engine::Button>())
            _hits.push_back({dst, engine::Ref<engine::Button>(button), walk.scroll});
        if (const auto* label = object.GetComponent<engine::TextLabel>(); label != nullptr && label->Enabled())
            DrawLabel(*label, *rect, dst, walk);
        // Handled after the object's own image and label, so the view clips its descendants and
        // not itself.
        if (auto* scroll = object.GetComponent<engine::ScrollView>()) {
            walk.scroll = scroll;
            walk.rows = scroll->content ? &scroll->content->GetGameObject() : nullptr;
            const SDL_Rect area{static_cast<int>(std::floor(dst.x)), static_cast<int>(std::floor(dst.y)),
                                static_cast<int>(std::ceil(dst.w)), static_cast<int>(std::ceil(dst.h))};
            // A nested view can only narrow the area: its clip is cut to the one already in force.
            walk.clip = walk.clipped ? Intersect(walk.clip, area) : area;
            walk.clipped = true;
        }
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) {
        // Set again for each child, because a clipped child's DrawObject ends by removing the clip
        // from the renderer.
        if (walk.clipped) SDL_RenderSetClipRect(&_renderer, &walk.clip);
        DrawObject(object.Child(i), walk);
    }
    if (walk.clipped) SDL_RenderSetClipRect(&_renderer, nullptr);
}

// Matches by address and answers null for any image that is not a progress bar's fill.
const SceneRenderer::Fill* SceneRenderer::FillOf(const engine::GameObject& object) const {
    for (const Fill& fill : _fills)
        if (fill.object == &object) return &fill;
    return nullptr;
}

// Records the hit first, then paints in one of three ways: the picture if a sprite is named, a
// rounded shape if the radius is visible, otherwise a plain rectangle.
void SceneRenderer::DrawImage(const engine::GameObject& object, const engine::Image& image,
                              const engine::RectTransform& rect, SDL_FRect dst, const Walk& walk) {
    const SDL_Color color = ToSdl(image.color, rect.EffectiveOpacity());
    // The limit applies to the final alpha, opacity included: 3 of 255 (0.0118) catches a press, 2
    // of 255 (0.0078) lets it through to what lies below.
    if (image.catchesPresses && static_cast<float>(color.a) / 255.0f >= kInvisibleAlpha)
        _hits.push_back({dst, engine::Ref<engine::Button>(walk.button), walk.scroll});
    if (color.a == 0 || dst.w <= 0.0f || dst.h <= 0.0f) return;
    if (!image.sprite.empty()) {
        const PictureLibrary::Picture picture = _pictures.Get(image.sprite);
        SDL_Texture* texture = picture.texture;
        // A picture without a texture paints nothing, with no fallback to the plain colour; a hit
        // recorded above remains.
        if (texture == nullptr) return;
        // SDL keeps these settings on the texture between draws, so all three are set each time.
        SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(texture, color.a);
        // Blending is skipped only when neither the picture nor the tint lets anything show
        // through.
        SDL_SetTextureBlendMode(texture, picture.opaque && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const Fill* fill = FillOf(object);
        if (fill != nullptr && fill->max > 0.0f) {
            int w = 0;
            int h = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
            // The fill's own width is measured against the bar's maximum. At width 150 of 300 the
            // part is 0.5, so the left 100 pixels of a 200 pixel picture are drawn into the
            // rectangle instead of all of it squeezed. The check above keeps the division from a
            // zero maximum.
            const float part = std::clamp(rect.Size().x / fill->max, 0.0f, 1.0f);
            const SDL_Rect source{0, 0, std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * part))), h};
            SDL_RenderCopyF(&_renderer, texture, &source, &dst);
            return;
        }
        SDL_RenderCopyF(&_renderer, texture, nullptr, &dst);
        return;
    }
    // Converts design units to pixels: a radius of 12 at viewport scale 1.5 and object scale 0.5
    // is 9 pixels. Below half a pixel the rounding would not show.
    const float radius = image.cornerRadius * walk.viewport.Scale() * std::fabs(rect.LossyScale().x);
    if (radius >= 0.5f) {
        FillRounded(dst, radius, color);
        return;
    }
    // Begin switches blending off; without this a translucent colour would overwrite what lies
    // beneath it.
    SDL_SetRenderDrawBlendMode(&_renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(&_renderer, color.r, color.g, color.b, color.a);
    SDL_RenderFillRectF(&_renderer, &dst);
}

// Builds a fan of triangles around the centre, which covers the shape because it is convex.
void SceneRenderer::FillRounded(SDL_FRect dst, float radius, SDL_Color color) {
    // Opposite corners must not cross: a radius of 40 on a 100 by 50 rectangle becomes 25, giving
    // half-round ends.
    radius = std::min({radius, dst.w * 0.5f, dst.h * 0.5f});
    // About one segment per two pixels of radius: 25 gives 12. The bounds keep small corners round
    // and large ones cheap.
    const int steps = std::clamp(static_cast<int>(radius / 2.0f), 3, 16);
    _vertices.clear();
    _indices.clear();
    _vertices.push_back({{dst.x + dst.w * 0.5f, dst.y + dst.h * 0.5f}, color, {0.0f, 0.0f}});
    // Corner centres clockwise from the top-right, each with its start angle.
    const SDL_FPoint centres[4] = {{dst.x + dst.w - radius, dst.y + radius},
                                   {dst.x + dst.w - radius, dst.y + dst.h - radius},
                                   {dst.x + radius, dst.y + dst.h - radius},
                                   {dst.x + radius, dst.y + radius}};
    for (int corner = 0; corner < 4; ++corner) {
        // With y pointing down, minus 90 degrees is straight up, so the first corner runs from up
        // to right and each later one starts a quarter turn further on.
        const float start = -std::numbers::pi_v<float> * 0.5f + static_cast<float>(corner) * std::numbers::pi_v<float> * 0.5f;
        for (int i = 0; i <= steps; ++i) {
            const float angle = start + std::numbers::pi_v<float> * 0.5f * static_cast<float>(i) / static_cast<float>(steps);
            _vertices.push_back({{centres[corner].x + radius * std::cos(angle), centres[corner].y + radius * std::sin(angle)},
                                 color, {0.0f, 0.0f}});
        }
    }
    const int rim = static_cast<int>(_vertices.size()) - 1;
    for (int i = 0; i < rim; ++i) {
        _indices.push_back(0);
        _indices.push_back(1 + i);
        // The remainder closes the ring. With 12 steps the rim has 52 points, and the last
        // triangle joins point 52 back to point 1.
        _indices.push_back(1 + (i + 1) % rim);
    }
    SDL_RenderGeometry(&_renderer, nullptr, _vertices.data(), static_cast<int>(_vertices.size()), _indices.data(),
                       static_cast<int>(_indices.size()));
}

// Splits off a leading icon, fetches the text's texture, then places icon and text as one block by
// the label's alignment. Object scale and opacity are applied while copying, not while rendering
// the text, so an animated label keeps using one cached texture.
void SceneRenderer::DrawLabel(const engine::TextLabel& label, const engine::RectTransform& rect, SDL_FRect dst,
                              const Walk& walk) {
    const engine::Vector3 lossy = rect.LossyScale();
    const float sx = std::fabs(lossy.x);
    const float sy = std::fabs(lossy.y);
    const float opacity = rect.EffectiveOpacity();
    // The scale limit also protects the division by sx in the wrap width.
    if (label.text.empty() || sx < 1e-4f || sy < 1e-4f || opacity <= 0.0f) return;
    // A leading "<sprite name=X>" tag draws the icon X (the picture named
    // after it: rewardCoin -> coin, rewardFiftyFifty -> fifty_fifty) in front
    // of the rest of the text, the two aligned together.
    std::string body = label.text;
    std::string icon;
    static constexpr std::string_view kTag = "<sprite name=";
    // Searching backwards from position 0 tests only the start of the text. "<sprite
    // name=rewardKey> 3" gives the icon "key" and the body "3"; a tag without ">" stays as text.
    if (body.rfind(kTag, 0) == 0) {
        const std::size_t end = body.find('>');
        if (end != std::string::npos) {
            icon = IconPicture(body.substr(kTag.size(), end - kTag.size()));
            body = body.substr(end + 1);
            const std::size_t first = body.find_first_not_of(' ');
            body = first == std::string::npos ? std::string() : body.substr(first);
        }
    }
    // The counters' font draws three of its signs as icons: a leading "@",
    // "*" or "#" before a number is the coin, the star or the key ("@ 40",
    // "* 5", "# 1/3").
    if (icon.empty() && body.size() >= 2 && (body[0] == '@' || body[0] == '*' || body[0] == '#')) {
        const std::size_t first = body.find_first_not_of(' ', 1);
        // The digit check leaves texts such as "*new" alone. The cast is needed because isdigit is
        // undefined for negative values, which bytes of UTF-8 text can be.
        if (first != std::string::npos && std::isdigit(static_cast<unsigned char>(body[first])) != 0) {
            icon = body[0] == '@' ? "coin" : (body[0] == '*' ? "star" : "key");
            body = body.substr(first);
        }
    }
    SDL_Texture* iconTexture = icon.empty() ? nullptr : _pictures.Get(icon).texture;
    if (body.empty() && iconTexture == nullptr) return;
    TextCache::Request request;
    request.text = body.empty() ? std::string(" ") : body;
    request.pixelSize = std::max(1, static_cast<int>(std::lround(label.fontSize * walk.viewport.Scale())));
    // Full opacity here: the fade is applied to the texture below, otherwise each step of it would
    // create a new cache entry.
    request.color = ToSdl(label.color, 1.0f);
    // The rectangle is already scaled but the text is not, so the scale is divided out: 300 pixels
    // at scale 0.5 wrap at 600, which is drawn 300 wide.
    request.wrapWidth = label.wrap ? std::max(1, static_cast<int>(std::lround(dst.w / sx))) : 0;
    request.alignment = label.alignment;
    request.bold = label.fontSize >= kBoldFromSize;
    const TextCache::Entry& text = _texts.Get(request);
    if (!text.texture) return;
    const float textW = static_cast<float>(text.width) * sx;
    const float h = static_cast<float>(text.height) * sy;
    // Both follow the height of the text block: at 40 the icon is 44 and the gap 6, so the block
    // is 50 wider than the text.
    const float iconSize = iconTexture != nullptr ? h * 1.1f : 0.0f;
    const float gap = iconTexture != nullptr ? h * 0.15f : 0.0f;
    const float w = textW + iconSize + gap;
    const int column = ColumnOf(label.alignment);
    const int row = RowOf(label.alignment);
    // Centring 200 in 300 starts 50 in; a block wider than the rectangle gets a negative offset
    // and sticks out equally on both sides.
    const SDL_FRect to{dst.x + (column == 0 ? 0.0f : (column == 1 ? (dst.w - w) * 0.5f : dst.w - w)),
                       dst.y + (row == 0 ? 0.0f : (row == 1 ? (dst.h - h) * 0.5f : dst.h - h)), w, h};
    if (iconTexture != nullptr) {
        const SDL_FRect place{to.x, to.y + (h - iconSize) * 0.5f, iconSize, iconSize};
        // DrawImage may have tinted this same picture, so the tint is reset to white.
        SDL_SetTextureColorMod(iconTexture, 255, 255, 255);
        SDL_SetTextureAlphaMod(iconTexture, Channel(opacity));
        SDL_SetTextureBlendMode(iconTexture, SDL_BLENDMODE_BLEND);
        SDL_RenderCopyF(&_renderer, iconTexture, nullptr, &place);
    }
    const SDL_FRect textTo{to.x + iconSize + gap, to.y, textW, h};
    SDL_SetTextureAlphaMod(text.texture.get(), Channel(opacity));
    SDL_RenderCopyF(&_renderer, text.texture.get(), nullptr, &textTo);
}

// The topmost hit decides even when it has no scroll view; the search does not go on to things
// beneath it.
engine::ScrollView* SceneRenderer::ScrollAt(SDL_FPoint pixel) const {
    for (auto it = _hits.rbegin(); it != _hits.rend(); ++it)
        if (Contains(it->rect, pixel)) return it->scroll.Get();
    return nullptr;
}

engine::Button* SceneRenderer::ButtonAt(SDL_FPoint pixel) const {
    for (auto it = _hits.rbegin(); it != _hits.rend(); ++it) {
        if (!Contains(it->rect, pixel)) continue;
        engine::Button* button = it->button.Get();
        // The state is asked now, not when the frame was drawn, since the button may have changed
        // since. Null ends the search, so the press does not fall through.
        if (button == nullptr || !button->Interactable() || !button->IsActiveAndEnabled()) return nullptr;
        return button;
    }
    return nullptr;
}

// Searches from the front: an object's own hits precede its children's, so this is the button's
// own rectangle and not that of a picture inside it. If the button was not drawn, rect is left
// untouched.
bool SceneRenderer::RectOf(const engine::Button& button, SDL_FRect& rect) const {
    for (const Hit& hit : _hits) {
        if (hit.button.Get() != &button) continue;
        rect = hit.rect;
        return true;
    }
    return false;
}

}  // namespace render
