// The scene renderer draws what is active and open, where its rectangle
// is, and leaves everything else as background.
#include <unistd.h>

#include <filesystem>

#include <SDL_image.h>

#include "RenderTestSupport.h"
#include "engine/Application.h"
#include "engine/TextLabel.h"
#include "ui/UIWindow.h"

namespace render_test {
namespace {

// Rectangles are given from the screen's lower-left corner.
constexpr std::string_view kFixture = R"({
  "root": { "name": "Fixture", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
    "children": [
      { "name": "Red", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [100, 100], "position": [20, 20] },
        "image": { "color": "#FF0000" } },
      { "name": "Off", "active": false,
        "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [100, 100], "position": [200, 20] },
        "image": { "color": "#00FF00" } },
      { "name": "Label", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [400, 80], "position": [20, 300] },
        "text": { "text": "Hello", "color": "#000000", "fontSize": 32 } },
      { "name": "Rounded", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [100, 100], "position": [400, 20] },
        "image": { "color": "#0000FF", "cornerRadius": 30 } }
    ] } })";

// The window covers 20..220 x 800..900 and its child Root covers 30..80 x 810..860. The states
// switch only Root on and off; the window's own object and image stay active.
constexpr std::string_view kWindow = R"({
  "root": { "name": "Window", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [200, 100], "position": [20, 800] },
    "image": { "color": "#00FFFF" },
    "holder": { "type": "UIWindow", "defaultState": "hidden",
      "states": [ { "name": "visible", "enable": ["Root"] }, { "name": "hidden", "disable": ["Root"] } ] },
    "children": [
      { "name": "Root", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [50, 50], "position": [10, 10] },
        "image": { "color": "#FF00FF" } } ] } })";

// True when all pixels are equal, and also for an empty list, where the loop body and its front()
// never run.
bool Uniform(const std::vector<Rgba>& pixels) {
    for (const Rgba& p : pixels)
        if (!(p == pixels.front())) return false;
    return true;
}

// Red covers 20..120 both ways, so (25, 25) and (115, 115) test two opposite corners and (125, 60)
// lies just past its right edge. (250, 60) is in the middle of Off, which is inactive.
TEST_F(RenderTest, ImagesAreDrawnWhereTheirRectanglesAreAndInactiveOnesNotAtAll) {
    Build(kFixture);
    Draw();
    // The parentheses around Rgba{...} keep its commas from splitting the macro's arguments.
    EXPECT_EQ(PixelAt(25, 25), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(115, 115), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(125, 60), Background()) << "outside the red rectangle";
    EXPECT_EQ(PixelAt(250, 60), Background()) << "the inactive image is drawn";
}

TEST_F(RenderTest, RoundedCornersLeaveTheCornerEmptyAndFillTheMiddle) {
    Build(kFixture);
    Draw();
    EXPECT_EQ(PixelAt(450, 70), (Rgba{0, 0, 255, 255}));
    // Rounded covers 400..500 x 20..120 with a radius of 30, so the arc of this corner is centred
    // on (430, 50). The point (401, 21) is about 41 units away and thus outside the arc. The
    // opposite corner is tested the same way, about 40 units from (470, 90).
    EXPECT_EQ(PixelAt(401, 21), Background());
    EXPECT_EQ(PixelAt(498, 118), Background());
}

TEST_F(RenderTest, FadedImagesBlendWithWhatIsBelow) {
    engine::GameObject& fixture = Build(kFixture);
    engine::RectTransform::Of(Node(fixture, "Red"))->opacity = 0.5f;
    Draw();
    const Rgba p = PixelAt(50, 50);
    const Rgba bg = Background();
    // Half of the red image and half of the background: a background red of 200 would give 227.
    // The image has no blue, so only half of the background's blue is left. The tolerance of 2
    // allows for rounding in the blend.
    EXPECT_NEAR(p.r, (255 + bg.r) / 2, 2);
    EXPECT_NEAR(p.b, bg.b / 2, 2);
}

TEST_F(RenderTest, ScaledObjectsAreDrawnAroundTheirPivot) {
    engine::GameObject& fixture = Build(kFixture);
    engine::RectTransform::Of(Node(fixture, "Red"))->localScale = {2.0f, 2.0f, 1.0f};  // pivot at its lower-left
    Draw();
    // Scaled by 2 around its lower-left pivot, Red grows from 20..120 to 20..220 and reaches this
    // point. Scaled around its centre it would cover -30..170 and miss it.
    EXPECT_EQ(PixelAt(200, 200), (Rgba{255, 0, 0, 255}));
}

TEST_F(RenderTest, LabelsInEveryScriptPutInkInTheirRectangle) {
    engine::GameObject& fixture = Build(kFixture);
    auto* label = Node(fixture, "Label").GetComponent<engine::TextLabel>();
    for (const char* text : {"Hello", "Привет", "日本語のテキスト", "Coins: 3000 コイン", "Żółć ÃÉ"}) {
        // The same label is given each text in turn and drawn again, without stepping the engine
        // in between.
        label->text = text;
        Draw();
        const std::vector<Rgba> pixels = Pixels(20, 300, 400, 80);
        EXPECT_FALSE(Uniform(pixels)) << text;
        bool dark = false;
        // Edge pixels of smoothed glyphs are mixed with the background, so a single pixel close to
        // black is enough to count as ink.
        for (const Rgba& p : pixels) dark = dark || (p.r < 80 && p.g < 80 && p.b < 80);
        EXPECT_TRUE(dark) << "no black ink for " << text;
    }
}

TEST_F(RenderTest, MalformedTextDrawsWhatIsValidAndGoesOn) {
    engine::GameObject& fixture = Build(kFixture);
    // Three kinds of broken UTF-8: C3 opens a two-byte character but 28 cannot continue it, FF
    // occurs in no valid text, and E3 81 is a three-byte character cut off by the end of the
    // string. The "ok" parts are valid and have to show.
    Node(fixture, "Label").GetComponent<engine::TextLabel>()->text = std::string("ok\xC3\x28\xFF ok\xE3\x81");
    Draw();
    EXPECT_FALSE(Uniform(Pixels(20, 300, 400, 80)));
}

TEST_F(RenderTest, PicturesAreDrawnByNameAndUnknownNamesLeaveTheBackground) {
    constexpr std::string_view kPictures = R"({
      "root": { "name": "Pictures", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
        "children": [
          { "name": "Map", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [200, 300], "position": [0, 0] },
            "image": { "sprite": "MapLocation_1" } },
          { "name": "Missing", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [200, 300], "position": [300, 0] },
            "image": { "sprite": "no_such_picture" } } ] } })";
    Build(kPictures);
    Draw();
    const std::vector<Rgba> map = Pixels(0, 0, 200, 300);
    EXPECT_FALSE(Uniform(map)) << "the location picture is not drawn";
    EXPECT_TRUE(Uniform(Pixels(300, 0, 200, 300)));
    // Being uniform is not enough, as a solid filler colour would pass too. This pins the colour
    // to the background.
    EXPECT_EQ(PixelAt(350, 50), Background());
}

// A profile picture kept at run time is drawn by its name like the art.
TEST_F(RenderTest, PicturesKeptAtRunTimeAreDrawnByName) {
    // The process id in the folder name keeps test runs at the same time from sharing files.
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("render_kept_" + std::to_string(getpid()));
    engine::Application::SetPersistentDataPath(data);
    std::filesystem::create_directories(engine::Application::KeptPicturesPath());
    // The sprite name used below is the copied file's name without its extension. Overwriting lets
    // the copy succeed even if an earlier run left a file there.
    std::filesystem::copy_file(testsupport::BinaryDir() / "assets" / "art" / "avatars" / "avatar_03.png",
                               engine::Application::KeptPicturesPath() / "photo_kept.png",
                               std::filesystem::copy_options::overwrite_existing);
    Build(R"({ "root": { "name": "Kept", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
               "size": [200, 200], "position": [0, 0] }, "image": { "sprite": "photo_kept" } } })");
    Draw();
    EXPECT_FALSE(Uniform(Pixels(0, 0, 200, 200)));
    std::filesystem::remove_all(data);
}

TEST_F(RenderTest, AWindowIsDrawnOnlyWhileItsFirstChildIsActive) {
    engine::GameObject& object = Build(kWindow);
    auto* window = object.GetComponent<ui::UIWindow>();
    ASSERT_NE(window, nullptr);
    window->Show("visible", false);
    Draw();
    // (25, 805) is on the window's own image but outside Root, and (40, 830) is inside Root, so
    // the two layers are checked apart.
    EXPECT_EQ(PixelAt(25, 805), (Rgba{0, 255, 255, 255})) << "window backdrop";
    EXPECT_EQ(PixelAt(40, 830), (Rgba{255, 0, 255, 255})) << "window content";
    window->Show("hidden", false);
    Draw();
    // Hiding switches off only Root, so the backdrop disappears because the renderer skips a
    // window whose first child is inactive.
    EXPECT_EQ(PixelAt(25, 805), Background()) << "a hidden window's own image is drawn";
    EXPECT_EQ(PixelAt(40, 830), Background());
}

TEST_F(RenderTest, ScreenshotWritesTheFrameAsPng) {
    Build(kFixture);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("render_shot_" + std::to_string(getpid()) + ".png");
    std::string error;
    // Draw() is not called before this, so Screenshot() has to render the frame itself.
    ASSERT_TRUE(window->Screenshot(*engine, file, error)) << error;
    render::SurfacePtr shot(IMG_Load(file.string().c_str()));
    ASSERT_TRUE(shot) << IMG_GetError();
    EXPECT_EQ(shot->w, 540);
    EXPECT_EQ(shot->h, 960);
    // The loaded PNG may come in another pixel layout. Converting it gives the four bytes per
    // pixel that the read below relies on.
    render::SurfacePtr rgba(SDL_ConvertSurfaceFormat(shot.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    // Picture rows run from the top, so design y 50 is row 910. The pitch is in bytes, and
    // dividing by 4 turns it into pixels: with 2160 bytes per row the index is 910 * 540 + 50. The
    // mask below then drops the alpha byte.
    const Uint32 pixel = static_cast<const Uint32*>(rgba->pixels)[(960 - 50) * rgba->pitch / 4 + 50];
    EXPECT_EQ(pixel & 0xFFFFFFu, 0xFF0000u) << "the red square in the saved picture";
    std::filesystem::remove(file);
    // A folder that does not exist must give false and an error that names the path, not a crash
    // or silence.
    EXPECT_FALSE(window->Screenshot(*engine, "/nonexistent-folder/shot.png", error));
    EXPECT_NE(error.find("nonexistent-folder"), std::string::npos);
}

}  // namespace
}  // namespace render_test
