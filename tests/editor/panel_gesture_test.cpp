// The gestures plug-in users expect, on the platform-free logic: the wheel,
// Shift for fine adjustment, double-click to the default, the descriptions
// a tooltip shows; and the panel at 1.5x and 2x: its conversions and what
// a window at that scale shows.
#include <cmath>
#include <string>

#include "editor/panel_scale.h"
#include "tests/editor/editor_fixture.h"

namespace editortest {
namespace {

using namespace panel;
using namespace model;

float steps(float v) { return v * 91.0f; }

class GestureTest : public PanelTest {
protected:
    bool wheel(int x, int y, int notches, bool horizontal = false, bool fine = false) {
        panel::RasterWindow w(window());
        return panel::onWheel(editor, w, x, y, notches, horizontal, fine);
    }
    bool doubleClick(int x, int y) {
        panel::RasterWindow w(window());
        return panel::onDoubleClick(editor, w, x, y);
    }
    void fineMove(int x, int y, bool fine) {
        panel::RasterWindow w(window());
        panel::onMouseMove(editor, w, x, y, fine);
    }
    float value(int id) { return effect->getParameter(id); }
};

// A notch is one step of the bar from the step it shows, at both ends held
// to the bar; Shift makes it an eighth; the pad moves four units a notch.
TEST_F(GestureTest, WheelMovesOneStepANotch) {
    openAndPaint();
    struct Case {
        int x, y, notches;
        bool horizontal, fine;
        int parameter;
        float from, to;
    };
    const float unity = kUnityLevel;  // 57 steps
    const Case cases[] = {
        {400, 165, 1, false, false, kLevelL, unity, 58.0f / 91.0f},
        {400, 165, -3, false, false, kLevelL, unity, 54.0f / 91.0f},
        {311, 190, 1, false, false, kLevelC, 92.0f / 91.0f, 92.0f / 91.0f},  // held at the press's top step
        {482, 260, -1, false, false, kLevelLt, 0.0f, 0.0f},
        {400, 340, 2, false, false, kSurroundLimit, 0.0f, 2.0f / 91.0f},
        {400, 165, 1, false, true, kLevelL, unity, (57.0f + 0.125f) / 91.0f},
        {150, 200, 1, false, false, kPadY, 100.0f / 256.0f, 96.0f / 256.0f},  // away from the user: to the front
        {150, 200, -1, false, false, kPadY, 100.0f / 256.0f, 104.0f / 256.0f},
        {150, 200, 1, true, false, kPadX, 100.0f / 256.0f, 104.0f / 256.0f},
        {150, 200, 1, false, true, kPadX, 100.0f / 256.0f, 104.0f / 256.0f},  // Shift: sideways
        {0, 3, -1, true, false, kPadX, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wheel at (" << c.x << ", " << c.y << ") by " << c.notches);
        effect->setParameter(c.parameter, c.from);
        clearLogs();
        EXPECT_FALSE(wheel(c.x, c.y, c.notches, c.horizontal, c.fine));
        EXPECT_FLOAT_EQ(value(c.parameter), c.to);
        ASSERT_FALSE(host.automated.empty()) << "the host hears of a wheel change";
        EXPECT_EQ(host.automated.back().index, c.parameter);
    }
    // Nothing under the wheel, nothing sent.
    for (const auto& [x, y] : {std::pair{450, 30}, std::pair{310, 160}, std::pair{400, 252}}) {
        clearLogs();
        EXPECT_TRUE(wheel(x, y, 1));
        EXPECT_TRUE(host.automated.empty());
    }
    // The bar shows the step the wheel made.
    effect->setParameter(kLevelR, kUnityLevel);
    wheel(400, 210, 2);
    EXPECT_TRUE(barShows(kSliders[2].barY, 59));
}

// With Shift a drag moves eight panel pixels to a step from where the value
// was when Shift went down; when it comes up the cursor goes to the value.
TEST_F(GestureTest, ShiftDragAdjustsFinely) {
    openAndPaint();
    EXPECT_FALSE(press(400, 165));  // L to step 68
    ASSERT_FLOAT_EQ(steps(value(kLevelL)), 68.0f);
    fineMove(410, 170, true);  // Shift goes down here: nothing moves yet
    EXPECT_FLOAT_EQ(steps(value(kLevelL)), 68.0f);
    fineMove(414, 170, true);
    EXPECT_FLOAT_EQ(steps(value(kLevelL)), 68.5f);
    fineMove(402, 300, true);  // left of the anchor, any height
    EXPECT_FLOAT_EQ(steps(value(kLevelL)), 67.0f);
    ASSERT_FALSE(host.automated.empty());
    EXPECT_EQ(host.automated.back(), (Call{kLevelL, 67.0f / 91.0f}));
    // Far past the end the value holds at the bar's ends.
    fineMove(-4000, 170, true);
    EXPECT_FLOAT_EQ(value(kLevelL), 0.0f);
    fineMove(410 + 8 * 60, 170, true);  // back from the anchor: 68 + 60 is past the top
    EXPECT_FLOAT_EQ(steps(value(kLevelL)), 92.0f);
    fineMove(410 + 8 * 10 + 3, 170, true);
    const float fine = steps(value(kLevelL));
    EXPECT_FLOAT_EQ(fine, 68.0f + 83.0f / 8.0f);
    // Shift up: the cursor goes to where the value stands, nothing is sent.
    clearLogs();
    fineMove(600, 170, false);
    EXPECT_EQ(window().cursorX, kSliderClampLeft + static_cast<int>(std::lround(fine)));
    EXPECT_EQ(window().cursorY, kSliders[0].cursorY);
    EXPECT_TRUE(sent().empty());
    // And the plain drag goes on from there.
    move(window().cursorX + 2, 170);
    EXPECT_FLOAT_EQ(steps(value(kLevelL)), std::lround(fine) + 2.0f);
    release();

    // The pad in both directions, and Shift without a drag moves nothing.
    press(150, 200);
    const float x0 = value(kPadX) * 256.0f, y0 = value(kPadY) * 256.0f;
    fineMove(150, 200, true);
    fineMove(166, 192, true);
    EXPECT_FLOAT_EQ(value(kPadX) * 256.0f, x0 + 2.0f);
    EXPECT_FLOAT_EQ(value(kPadY) * 256.0f, y0 - 1.0f);
    release();
    clearLogs();
    fineMove(200, 100, true);
    EXPECT_TRUE(sent().empty());

    // A value halfway between steps sends the cursor to the upper one,
    // whatever side of 68.5 the float it reads back as falls.
    press(400, 165);
    fineMove(400, 165, true);
    fineMove(404, 165, true);
    ASSERT_NEAR(value(kLevelL) * 91.0f, 68.5f, 1e-4f);
    fineMove(404, 165, false);
    EXPECT_EQ(window().cursorX, kSliderClampLeft + 69);
    release();
}

// Double-click: sliders to 0 dB (the limit to 0 %), the pad to C at the
// front, as program 0 has them; buttons take it as a press.
TEST_F(GestureTest, DoubleClickResetsToTheDefault) {
    openAndPaint();
    struct Case {
        int x, y;
        std::vector<int> parameters;
        std::vector<float> defaults;
    };
    const Case cases[] = {
        {400, 165, {kLevelL}, {57.0f / 91.0f}},
        {350, 300, {kLevelRt}, {57.0f / 91.0f}},
        {450, 340, {kSurroundLimit}, {0.0f}},
        {50, 300, {kPadX, kPadY}, {0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "double-click at (" << c.x << ", " << c.y << ")");
        // The first click of the two moves the control, as a press does.
        press(c.x, c.y);
        release();
        clearLogs();
        EXPECT_FALSE(doubleClick(c.x, c.y));
        for (std::size_t i = 0; i < c.parameters.size(); ++i) {
            EXPECT_FLOAT_EQ(value(c.parameters[i]), c.defaults[i]);
            EXPECT_EQ(host.automated[i].index, c.parameters[i]) << "the host hears of the reset";
        }
        EXPECT_FALSE(window().captured) << "no drag goes on from a reset";
        move(c.x + 30, c.y + 5);
        EXPECT_FLOAT_EQ(value(c.parameters[0]), c.defaults[0]);
    }
    clearLogs();
    EXPECT_TRUE(doubleClick(450, 110));  // Bypass
    EXPECT_EQ(sent(), (std::vector<Call>{{kBypass, 2.0f}, {kRedrawRequest, 1.0f}}));
}

TEST(ClickCounter, TellsADoubleClickFromTwoClicks) {
    struct Case {
        long long ms;
        int x, y;
        bool second;
    };
    const Case presses[] = {
        {1000, 10, 10, false}, {1400, 13, 7, true},     // in time and within the slop
        {1500, 13, 7, false},  {1700, 13, 7, true},     // a third starts again
        {2000, 10, 10, false}, {2401, 10, 10, false},   // too late
        {2500, 10, 10, true},  {3000, 10, 10, false},   // ...and that one is a first again
        {3100, 14, 10, false}, {3200, 50, 50, false},   // too far
        {5000, 0, 0, false},   {4999, 0, 0, false},     // a clock that went back
    };
    ClickCounter c;
    for (const Case& p : presses) EXPECT_EQ(c.press(p.ms, p.x, p.y), p.second) << "press at " << p.ms;
}

// Every control says what it does, from the parameter table where it sets
// a parameter; the gaps between them say nothing.
TEST(Descriptions, EachControlHasOne) {
    struct Case {
        int x, y;
        const char* expected;
    };
    const std::string pad = std::string(kParameters[kPadX].description) + " " + kParameters[kPadY].description;
    const Case cases[] = {
        {150, 200, pad.c_str()},
        {400, 165, kParameters[kLevelL].description},
        {400, 232, kParameters[kLevelS].description},
        {400, 300, kParameters[kLevelRt].description},
        {400, 340, kParameters[kSurroundLimit].description},
        {450, 30, kConfigDescription},
        {450, 60, kHelpDescription},
        {450, 110, kParameters[kBypass].description},
        {380, 20, kParameters[kClipReset].description},
        {330, 100, kMeterDescription},
        {310, 160, ""},
        {400, 252, ""},
        {490, 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(describeControlAt(c.x, c.y), c.expected) << c.x << ", " << c.y;
    // Each region a window system is given has its text.
    for (const Box& b : kTooltipBoxes) EXPECT_FALSE(describeControlAt(b.left, b.top).empty());
    // Every user control has a sentence for hosts and tooltips.
    for (const UserControl& c : kUserControls) {
        ASSERT_NE(kParameters[c.id].description, nullptr) << c.symbol;
        EXPECT_GT(std::string(kParameters[c.id].description).size(), 20u) << c.symbol;
    }
}

TEST(PanelScale, ConvertsPanelAndScreenPixels) {
    struct Case {
        Scale scale;
        int panel, screen;  // where the panel pixel's cell starts
    };
    const Case cases[] = {
        {Scale::k100, 0, 0},   {Scale::k100, 493, 493}, {Scale::k100, -7, -7}, {Scale::k150, 1, 1},
        {Scale::k150, 2, 3},   {Scale::k150, 3, 4},     {Scale::k150, 493, 739}, {Scale::k150, -1, -2},
        {Scale::k200, 1, 2},   {Scale::k200, 362, 724}, {Scale::k200, -3, -6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toScreen(c.scale, c.panel), c.screen) << c.panel;
        EXPECT_EQ(toPanel(c.scale, c.screen), c.panel) << c.screen;
    }
    EXPECT_EQ(toPanel(Scale::k150, 2), 1) << "the second pixel of cell 1";
    EXPECT_EQ(toPanel(Scale::k200, 725), 362);
    // Every screen pixel lies in the panel pixel whose cell holds it.
    for (Scale s : kScales)
        for (int x = -20; x < 1000; ++x) {
            const int p = toPanel(s, x);
            EXPECT_LE(toScreen(s, p), x);
            EXPECT_GT(toScreen(s, p + 1), x);
        }
}

TEST(PanelScale, ChoosesFromTheUserTheHostAndTheScreen) {
    using C = ScaleChoice;
    struct Case {
        C user;
        double host, screen;
        Scale expected;
    };
    const Case cases[] = {
        {C::kAuto, 0.0, 1.0, Scale::k100},   {C::kAuto, 0.0, 1.24, Scale::k100}, {C::kAuto, 0.0, 1.25, Scale::k150},
        {C::kAuto, 0.0, 1.74, Scale::k150},  {C::kAuto, 0.0, 2.0, Scale::k200},  {C::kAuto, 0.0, 3.0, Scale::k200},
        {C::kAuto, 2.0, 1.0, Scale::k200},   {C::kAuto, 1.0, 2.0, Scale::k100},  {C::kAuto, 0.0, 0.5, Scale::k100},
        {C::k150, 2.0, 2.0, Scale::k150},    {C::k100, 0.0, 2.0, Scale::k100},   {C::k200, 1.0, 1.0, Scale::k200},
        {C::kAuto, 0.0, std::nan(""), Scale::k100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveScale(c.user, c.host, c.screen), c.expected) << static_cast<int>(c.user) << " " << c.host << " " << c.screen;

    struct Text {
        const char* text;
        C choice;
    };
    const Text texts[] = {{"scale=200\n", C::k200}, {"scale=150", C::k150}, {"scale=100\r\n", C::k100},
                          {"scale=auto\n", C::kAuto}, {"scale=175\n", C::kAuto}, {"", C::kAuto},
                          {"size=200\n", C::kAuto}, {"scale=2000\n", C::kAuto}};
    for (const Text& t : texts) EXPECT_EQ(parseScaleChoice(t.text), t.choice) << t.text;
    for (C c : {C::kAuto, C::k100, C::k150, C::k200}) EXPECT_EQ(parseScaleChoice(formatScaleChoice(c)), c);

    const std::string file = ::testing::TempDir() + "vantrel-scale-test/a/b/panel.conf";
    std::remove(file.c_str());
    EXPECT_EQ(readScaleChoice(file), C::kAuto) << "no file";
    ASSERT_TRUE(writeScaleChoice(file, C::k150)) << "folders on the way are made";
    EXPECT_EQ(readScaleChoice(file), C::k150);
    ASSERT_TRUE(writeScaleChoice(file, C::k200));
    EXPECT_EQ(readScaleChoice(file), C::k200);
    EXPECT_FALSE(writeScaleChoice("", C::k200));
}

// A window at 1.5x and 2x: the host is given its size, and every picture
// lands at its panel position times the scale, drawn at that scale (its
// own pictures, not the 1x ones enlarged).
TEST_F(GestureTest, PanelAtEachScale) {
    for (const auto& [factor, scale] : {std::pair{1.5, Scale::k150}, std::pair{2.0, Scale::k200}}) {
        SCOPED_TRACE(factor);
        editor->close();
        platform.screenFactor = factor;
        vst::ERect* rect = nullptr;
        ASSERT_EQ(editor->getRect(&rect), 1);
        EXPECT_EQ(rect->right, toScreen(scale, kPanelWidth));
        EXPECT_EQ(rect->bottom, toScreen(scale, kPanelHeight));
        openAndPaint();
        ASSERT_EQ(surface().scale(), scale);
        const Image& shown = surface().image();
        ASSERT_EQ(shown.width, toScreen(scale, kPanelWidth));
        const Image& config = picture(Picture::ConfigUp);
        ASSERT_EQ(config.width, toScreen(scale, info(Picture::ConfigUp).width));
        for (int j = 0; j < toScreen(scale, 29); ++j)
            for (int i = 0; i < toScreen(scale, 60); ++i)
                ASSERT_EQ(shown.at(toScreen(scale, kConfigX) + i, toScreen(scale, kConfigY) + j), config.at(i, j));
        // A slider step and the limit line, at their scaled places.
        press(400, 165);
        const Image& amount = picture(Picture::VolumeSliderAmount);
        const int bar = toScreen(scale, kBarLeft), row = toScreen(scale, kSliders[0].barY);
        for (int i = 0; i < toScreen(scale, 68 + 9); ++i)
            ASSERT_EQ(shown.at(bar + i, row + 3), amount.at(toScreen(scale, 92 - 68) + i, 3)) << i;
        release();
        hostSets(kSurroundLimit, 0.5f);
        const int lineY = kPadTop + kPadSize - static_cast<int>(45.0 / 91.0 * kPadSize);
        for (int r = toScreen(scale, lineY); r < toScreen(scale, lineY + 1); ++r)
            EXPECT_EQ(shown.at(toScreen(scale, kPadLeft + 100), r), 0xFF0000u) << "a panel pixel thick";
        EXPECT_NE(shown.at(toScreen(scale, kPadLeft + 100), toScreen(scale, lineY + 1)), 0xFF0000u);
        // The readouts keep their panel positions, for every layer to place.
        EXPECT_EQ(surface().textAt(kReadoutLeft + kDbTextX, kSliders[0].readoutY + kDbTextY), "+1.9 dB");
    }
    // Not the 1x pictures enlarged: the 2x panel has detail a 1x pixel does not.
    const Image& big = picture(Picture::MainScreen);
    int differing = 0;
    for (int y = 0; y < big.height; y += 2)
        for (int x = 0; x < big.width; x += 2)
            differing += big.at(x, y) != big.at(x + 1, y) || big.at(x, y) != big.at(x, y + 1);
    EXPECT_GT(differing, big.width * big.height / 4 / 20) << "2x2 blocks of one colour throughout";
}

}  // namespace
}  // namespace editortest
