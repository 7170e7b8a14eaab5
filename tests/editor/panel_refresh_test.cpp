// The polled refresh: what each panel state puts on the window, and what a
// refresh leaves alone.
#include "tests/editor/editor_fixture.h"

namespace editortest {
namespace {

using namespace panel;
using namespace model;

constexpr std::uint32_t kRed = 0xFF0000;

TEST_F(PanelTest, PicturesDecodeAtTheirSizes) {
    openAndPaint();
    for (int i = 0; i < kPictureCount; ++i) {
        EXPECT_TRUE(platform.pictures().loaded[i]) << kPictures[i].name;
        EXPECT_EQ(platform.pictures().images[i].width, kPictures[i].width) << kPictures[i].name;
        EXPECT_EQ(platform.pictures().images[i].height, kPictures[i].height) << kPictures[i].name;
    }
}

TEST_F(PanelTest, PaintShowsThePanelThenEveryDynamicPart) {
    effect->setParameter(kBypass, 1.0f);
    openAndPaint();
    EXPECT_TRUE(shows(0, 0, Picture::MainScreen, 0, 0, 300, 40));
    EXPECT_TRUE(shows(kHelpX, kHelpY, Picture::HelpUp, 0, 0, 60, 30));
    // Help's top row covers Config's last one.
    EXPECT_TRUE(shows(kConfigX, kConfigY, Picture::ConfigUp, 0, 0, 60, 29));
    EXPECT_TRUE(shows(kBypassX, kBypassY, Picture::BypassDown, 0, 0, 60, 30));
    EXPECT_TRUE(shows(kClipResetX, kClipResetY, Picture::ClipResetButtonUp));
    // A button picture's last column never reaches the window.
    EXPECT_TRUE(shows(kBypassX + 60, kBypassY, Picture::MainScreen, kBypassX + 60, kBypassY, 1, 30));
    EXPECT_EQ(surface().textAt(kReadoutLeft + kDbTextX, 158 + kDbTextY), "+0.0 dB");
    EXPECT_EQ(surface().textAt(kReadoutLeft + kPercentTextX, 323 + kPercentTextY), "000 %");
    // The paint reported the window, which switches on the meter feed.
    EXPECT_NE(effect->engineState().editorWindow.load(), 0);
    EXPECT_EQ(effect->getParameter(kRedrawRequest), 0.0f);
}

// Bar extents and readouts for the slider's key values, on every level row.
TEST_F(PanelTest, LevelRowsShowBarAndReadout) {
    struct Case {
        float value;
        int pos;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, 0, "-9.9 dB"},           // knob alone at the left end, columns 0..8
        {57.0f / 91.0f, 57, "+0.0 dB"},
        {1.0f, 91, "+5.9 dB"},          // filled to column 99
        {92.0f / 91.0f, 91, "+6.1 dB"}, // the bar clamps, the readout does not
        {10.0f / 91.0f, 10, "-8.2 dB"},
        {56.71f / 91.0f, 56, "-0.0 dB"},  // a host value: the readout's 0.005 lifts it to -0.0497
    };
    openAndPaint();
    for (const Case& c : cases) {
        for (int row = 0; row < kLevelRows; ++row) effect->setParameter(kSliders[row].parameter, c.value);
        fullRedraw();
        for (int row = 0; row < kLevelRows; ++row) {
            SCOPED_TRACE(testing::Message() << "value " << c.value << " row " << kSliders[row].label);
            EXPECT_TRUE(barShows(kSliders[row].barY, c.pos));
            EXPECT_EQ(surface().textAt(kReadoutLeft + kDbTextX, kSliders[row].readoutY + kDbTextY), c.text);
        }
    }
}

TEST_F(PanelTest, LevelBeyondFullScaleWaitsForAFullRedraw) {
    openAndPaint();
    hostSets(kLevelC, 1.0f);
    EXPECT_EQ(surface().textAt(kReadoutLeft + kDbTextX, kSliders[1].readoutY + kDbTextY), "+5.9 dB");
    const int draws = surface().drawCount();
    hostSets(kLevelC, 92.0f / 91.0f);
    EXPECT_EQ(surface().drawCount(), draws) << "the clamped position did not change";
    EXPECT_EQ(surface().textAt(kReadoutLeft + kDbTextX, kSliders[1].readoutY + kDbTextY), "+5.9 dB");
    fullRedraw();
    EXPECT_EQ(surface().textAt(kReadoutLeft + kDbTextX, kSliders[1].readoutY + kDbTextY), "+6.1 dB");
}

TEST_F(PanelTest, SurroundLimitRowShowsPercent) {
    struct Case {
        float value;
        int pos;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, 0, "000 %"}, {45.0f / 91.0f, 45, "049 %"}, {1.0f, 91, "100 %"}, {92.0f / 91.0f, 91, "100 %"}};
    openAndPaint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        hostSets(kSurroundLimit, c.value);
        EXPECT_TRUE(barShows(326, c.pos));
        EXPECT_EQ(surface().textAt(kReadoutLeft + kPercentTextX, 323 + kPercentTextY), c.text);
    }
}

// Pad marker corner and limit-line row for the pad and limit cases.
TEST_F(PanelTest, PadShowsMarkerAndLimitLine) {
    struct Case {
        float x, y, limit;
        int markerLeft, markerTop;  // window pixels
        int lineY;                  // window row, or -1 when below the pad
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 21, 44, -1},
        {1.0f, 1.0f, 0.0f, 281, 304, -1},
        {1.015625f, 1.015625f, 0.0f, 281, 304, -1},  // the pad's largest value stops at 260
        {1.0f, 1.0f, 0.5f, 281, 174, 182},            // Y capped at 130, line on pad row 139
        {0.3f, 1.0f, 1.0f, 99, 44, 43},               // limit 1.0: top row only, line on pad row 0
        {0.5f, 0.25f, 1.0f, 151, 44, 43},
    };
    openAndPaint();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " limit " << c.limit);
        effect->setParameter(kPadX, c.x);
        effect->setParameter(kPadY, c.y);
        hostSets(kSurroundLimit, c.limit);
        const Image& icon = picture(Picture::PanIcon);
        for (int j = 0; j < kMarkerSize; ++j) {
            if (c.markerTop + j == c.lineY) continue;  // the line is drawn over the marker
            for (int i = 0; i < kMarkerSize; ++i)
                ASSERT_EQ(surface().pixel(c.markerLeft + i, c.markerTop + j), icon.at(i, j)) << i << "," << j;
        }
        // Left of and above the marker the empty pad shows.
        const Image& area = picture(Picture::PanArea);
        if (c.markerLeft > kPadLeft) {
            EXPECT_EQ(surface().pixel(c.markerLeft - 1, c.markerTop + 5),
                      area.at(c.markerLeft - 1 - kPadLeft, c.markerTop + 5 - kPadTop));
        }
        if (c.markerTop - 1 > c.lineY) {
            EXPECT_EQ(surface().pixel(c.markerLeft + 5, c.markerTop - 1),
                      area.at(c.markerLeft + 5 - kPadLeft, c.markerTop - 1 - kPadTop));
        }
        int redRows = 0;
        for (int y = kPadTop; y < kPadTop + kPadSize; ++y) {
            bool all = true;
            for (int x = kPadLeft; x < kPadLeft + kPadSize && all; ++x) all = surface().pixel(x, y) == kRed;
            if (all) {
                ++redRows;
                EXPECT_EQ(y, c.lineY);
            }
        }
        EXPECT_EQ(redRows, c.lineY < 0 ? 0 : 1);
        // The line ends inside the pad: the frame beside it is untouched.
        if (c.lineY >= 0) {
            EXPECT_NE(surface().pixel(kPadLeft + kPadSize, c.lineY), kRed);
        }
    }
}

TEST_F(PanelTest, RefreshWithNothingChangedDrawsNothing) {
    openAndPaint();
    const int draws = surface().drawCount();
    for (int i = 0; i < 3; ++i) editor->idle();  // each refresh posts the next
    EXPECT_TRUE(editor->isUpdatePosted());
    hostSets(kSpareLevel, 0.3f);  // stored, shown nowhere
    hostSets(kPadX, 0.5f + 0.5f / 256.0f);  // less than one pad step
    EXPECT_EQ(surface().drawCount(), draws);
    hostSets(kPadX, 0.5f + 1.0f / 256.0f);
    EXPECT_GT(surface().drawCount(), draws);
}

TEST_F(PanelTest, MeterPassLightsRowsAndLatchesClips) {
    openAndPaint();
    const int values[kMeterCount] = {95, 96, 98, 0, 50, 97};
    effect->meters().setMeterValues(values[0], values[1], values[2], values[3], values[4], values[5]);
    // A pending redraw and clip reset wait for the refresh after the meters.
    effect->setParameter(kRedrawRequest, 1.0f);
    effect->setParameter(kClipReset, 1.0f);
    timerTick();
    for (int k = 0; k < kMeterCount; ++k) {
        SCOPED_TRACE(k);
        const int v = values[k];
        EXPECT_TRUE(shows(kMeterX[k], kMeterTop + kMeterRows - v, Picture::LedOn, 0, kMeterRows - v, kMeterWidth, v));
        EXPECT_TRUE(shows(kMeterX[k], kMeterTop, Picture::LedOff, 0, 0, kMeterWidth, kMeterRows - v));
        EXPECT_EQ(editor->isClipLit(k), v >= 96);
        EXPECT_TRUE(shows(kMeterX[k], kClipTop, v >= 96 ? Picture::ClipOn : Picture::ClipOff));
    }
    EXPECT_EQ(effect->getParameter(kMeterTick), 0.0f);
    EXPECT_EQ(effect->getParameter(kRedrawRequest), 1.0f);
    EXPECT_EQ(effect->getParameter(kClipReset), 1.0f);

    // The meters fall; the latched lights stay.
    effect->meters().setMeterValues(0, 0, 0, 0, 0, 0);
    timerTick();
    for (int k = 0; k < kMeterCount; ++k) {
        EXPECT_TRUE(shows(kMeterX[k], kMeterTop, Picture::LedOff));
        EXPECT_TRUE(shows(kMeterX[k], kClipTop, values[k] >= 96 ? Picture::ClipOn : Picture::ClipOff));
    }
}

TEST_F(PanelTest, ClipResetActsOnlyWithAFullRedraw) {
    openAndPaint();
    effect->meters().setMeterValues(98, 98, 98, 98, 98, 98);
    timerTick();
    effect->setParameter(kClipReset, 1.0f);
    editor->update();
    EXPECT_EQ(effect->getParameter(kClipReset), 0.0f) << "cleared unused";
    for (int k = 0; k < kMeterCount; ++k) EXPECT_TRUE(editor->isClipLit(k));

    // A repaint keeps the latched lights on.
    paint();
    for (int k = 0; k < kMeterCount; ++k) EXPECT_TRUE(shows(kMeterX[k], kClipTop, Picture::ClipOn));

    effect->setParameter(kClipReset, 1.0f);
    fullRedraw();
    for (int k = 0; k < kMeterCount; ++k) {
        EXPECT_FALSE(editor->isClipLit(k));
        EXPECT_TRUE(shows(kMeterX[k], kClipTop, Picture::ClipOff));
    }
    EXPECT_EQ(effect->getParameter(kRedrawRequest), 0.0f);
    EXPECT_EQ(effect->getParameter(kClipReset), 0.0f);
}

TEST_F(PanelTest, TickWithMetersDisabledRunsAControlPass) {
    openAndPaint();
    effect->setMetersDisabled(1);
    effect->meters().setMeterValues(98, 98, 98, 98, 98, 98);
    const int draws = surface().drawCount();
    timerTick();
    EXPECT_EQ(surface().drawCount(), draws);
    EXPECT_TRUE(shows(kMeterX[0], kMeterTop, Picture::LedOff));
    EXPECT_FALSE(editor->isClipLit(0));
    EXPECT_EQ(effect->getParameter(kMeterTick), 1.0f) << "waits for a meter pass";
}

TEST_F(PanelTest, FullRedrawShowsButtonStates) {
    openAndPaint();
    editor->setSettingsDialogOpen(true);
    effect->setParameter(kBypass, 2.0f);
    fullRedraw();
    EXPECT_TRUE(shows(kConfigX, kConfigY, Picture::ConfigDown, 0, 0, 60, 30));
    EXPECT_TRUE(shows(kBypassX, kBypassY, Picture::BypassDown, 0, 0, 60, 30));
    paint();
    EXPECT_TRUE(shows(kConfigX, kConfigY, Picture::ConfigDown, 0, 0, 60, 29));
    editor->setSettingsDialogOpen(false);
    effect->setParameter(kBypass, 2.0f);
    fullRedraw();
    EXPECT_TRUE(shows(kConfigX, kConfigY, Picture::ConfigUp, 0, 0, 60, 30));
    EXPECT_TRUE(shows(kBypassX, kBypassY, Picture::BypassUp, 0, 0, 60, 30));
}

TEST_F(PanelTest, RefreshAfterCloseDrawsNothingAndClearsRequests) {
    openAndPaint();
    editor->close();
    EXPECT_EQ(editor->getWindow(), nullptr);
    const int draws = surface().drawCount();
    effect->setParameter(kRedrawRequest, 1.0f);
    effect->setParameter(kClipReset, 1.0f);
    effect->setParameter(kMeterTick, 1.0f);
    editor->update();
    EXPECT_EQ(surface().drawCount(), draws);
    EXPECT_EQ(effect->getParameter(kRedrawRequest), 0.0f);
    EXPECT_EQ(effect->getParameter(kClipReset), 0.0f);
    EXPECT_EQ(effect->getParameter(kMeterTick), 1.0f);
}

}  // namespace
}  // namespace editortest
