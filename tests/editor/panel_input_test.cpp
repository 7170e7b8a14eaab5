// Presses, drags and the other window messages: what each sends to the
// effect, which of it the host hears of, and where the cursor goes.
#include <cstring>
#include <string>

#include "editor/windows_help.h"
#include "tests/editor/editor_fixture.h"

namespace editortest {
namespace {

using namespace panel;
using namespace model;

constexpr float kPadStep = 1.0f / 256.0f;
float slider(int n) { return static_cast<float>(n) / 91.0f; }

// Hit tests at the boundary points of the press regions.
TEST_F(PanelTest, PressesSendTheirTags) {
    struct Case {
        int x, y;
        bool passedOn;
        std::vector<Call> sends;
        std::vector<Call> automated;
        int cursorX = -1, cursorY = -1;
    };
    const Call padOrigin[] = {{kPadX, 0.0f}, {kPadY, 0.0f}};
    const Call padEnd[] = {{kPadX, 260 * kPadStep}, {kPadY, 260 * kPadStep}};
    // Unchanged settings are sent all the same.
    const float dither = static_cast<float>(effect->getDitherBits());
    const std::vector<Call> settings = {{kDitherBits, dither}, {kMetersDisabled, 0.0f}, {kPanCurve, 0.0f},
                                          {kQuadrature, 0.0f}};
    const std::vector<Call> bypass = {{kBypass, 2.0f}, {kRedrawRequest, 1.0f}};
    const std::vector<Call> clipReset = {{kClipReset, 1.0f}, {kRedrawRequest, 1.0f}};
    const Case cases[] = {
        {0, 3, true, {padOrigin[0], padOrigin[1]}, {padOrigin[0], padOrigin[1]}},
        {304, 348, true, {padEnd[0], padEnd[1]}, {padEnd[0], padEnd[1]}},
        {150, 200, true, {{kPadX, 123 * kPadStep}, {kPadY, 151 * kPadStep}}, {{kPadX, 123 * kPadStep}, {kPadY, 151 * kPadStep}}},
        {100, 2, true, {}, {}},
        {100, 349, true, {}, {}},
        {310, 160, true, {}, {}},  // between pad and sliders
        {311, 160, false, {{kLevelL, 0.0f}}, {{kLevelL, 0.0f}}, 332, 168},
        {482, 176, false, {{kLevelL, slider(92)}}, {{kLevelL, slider(92)}}, 424, 168},
        {483, 160, true, {}, {}},
        {400, 177, true, {}, {}},  // between rows L and C
        {400, 178, false, {{kLevelC, slider(68)}}, {{kLevelC, slider(68)}}, 400, 188},
        {400, 232, false, {{kLevelS, slider(68)}}, {{kLevelS, slider(68)}}, 400, 231},
        {400, 252, true, {}, {}},
        {400, 310, false, {{kLevelRt, slider(68)}}, {{kLevelRt, slider(68)}}, 400, 293},
        {400, 312, true, {}, {}},
        {360, 351, false, {{kSurroundLimit, slider(28)}}, {{kSurroundLimit, slider(28)}}, 360, 332},
        {450, 46, false, settings, {{kDitherBits, dither}}},  // Config wins over Help
        {450, 47, false, settings, {{kDitherBits, dither}}},
        {450, 76, true, {}, {}},  // Help
        {450, 110, true, bypass, {{kBypass, 2.0f}}},
        {479, 130, true, bypass, {{kBypass, 2.0f}}},
        {480, 130, true, {}, {}},
        {425, 16, true, clipReset, {}},
        {440, 16, true, {}, {}},
        {395, 60, true, clipReset, {}},  // over the top of the Lt column
        {419, 75, true, clipReset, {}},
        {400, 90, true, {}, {}},
    };
    openAndPaint();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at (" << c.x << ", " << c.y << ")");
        release();
        clearLogs();
        window().cursorMoves = 0;
        EXPECT_EQ(press(c.x, c.y), c.passedOn);
        EXPECT_EQ(sent(), c.sends);
        EXPECT_EQ(host.automated, c.automated);
        if (c.cursorX >= 0) {
            EXPECT_EQ(window().cursorX, c.cursorX);
            EXPECT_EQ(window().cursorY, c.cursorY);
        } else {
            EXPECT_EQ(window().cursorMoves, 0);
        }
    }
    EXPECT_EQ(window().dialogRuns, 2);
    EXPECT_EQ(window().helpRequests, 1);
}

TEST_F(PanelTest, PadDragFollowsEveryMoveUntilRelease) {
    openAndPaint();
    press(100, 100);
    EXPECT_TRUE(window().captured);
    clearLogs();
    move(100, 100);  // unchanged point: still sent
    move(-40, 500);  // a captured mouse left of and below the window
    move(200, 60);
    const std::vector<Call> expected = {{kPadX, 73 * kPadStep}, {kPadY, 51 * kPadStep}, {kPadX, 0.0f},
                                        {kPadY, 260 * kPadStep}, {kPadX, 173 * kPadStep}, {kPadY, 11 * kPadStep}};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(host.automated, expected);
    release();
    EXPECT_FALSE(window().captured);
    clearLogs();
    move(150, 150);
    EXPECT_TRUE(sent().empty()) << "no drag after the release";
}

TEST_F(PanelTest, SliderDragClampsToTheBar) {
    openAndPaint();
    press(340, 265);  // row Lt
    clearLogs();
    move(1000, 20);  // y does not matter during a drag
    move(-5, 265);
    move(389, 0);
    const std::vector<Call> expected = {{kLevelLt, slider(92)}, {kLevelLt, 0.0f}, {kLevelLt, slider(57)}};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(host.automated, expected);
    EXPECT_EQ(window().cursorMoves, 1) << "only the press moves the cursor";
}

TEST_F(PanelTest, RightButtonResetsTheDraggedSlider) {
    struct Case {
        int x, y;
        std::vector<Call> sends;
    };
    const Case cases[] = {
        {340, 190, {{kLevelC, slider(57)}}},
        {340, 330, {{kSurroundLimit, 0.0f}}},
        {100, 100, {}},  // a pad drag only ends
    };
    openAndPaint();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag from (" << c.x << ", " << c.y << ")");
        press(c.x, c.y);
        move(c.x + 30, c.y);
        clearLogs();
        rightPress();
        EXPECT_EQ(sent(), c.sends);
        EXPECT_EQ(host.automated, c.sends);
        EXPECT_FALSE(window().captured);
        clearLogs();
        move(c.x + 10, c.y);
        EXPECT_TRUE(sent().empty()) << "the reset ends the drag";
    }
    clearLogs();
    const int draws = surface().drawCount();
    rightPress();  // no drag: a refresh with nothing to draw
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(surface().drawCount(), draws);
    EXPECT_GT(window().cursorClipReleases, 0);
}

TEST_F(PanelTest, LosingTheMouseEndsTheDrag) {
    openAndPaint();
    press(340, 160);
    onCaptureLost(editor);
    clearLogs();
    move(400, 160);
    EXPECT_TRUE(sent().empty());
}

// The user data word holds no editor: pictures and cursor, nothing else.
TEST_F(PanelTest, WindowWithoutEditorSendsNothing) {
    openAndPaint();
    RasterWindow w(window());
    clearLogs();
    const int paints = window().paints;
    onPaint(nullptr, w);
    EXPECT_EQ(window().paints, paints + 1);
    EXPECT_FALSE(onLeftButtonDown(nullptr, w, 400, 160));
    EXPECT_EQ(window().cursorX, 400);
    EXPECT_EQ(window().cursorY, 168);
    onMouseMove(nullptr, w, 350, 160);
    onTimer(nullptr, w);
    onLeftButtonDown(nullptr, w, 450, 110);
    onPlaced(nullptr, w);
    EXPECT_TRUE(effect->calls.empty());
    EXPECT_TRUE(host.automated.empty());
}

TEST_F(PanelTest, MeterTickIsNotReportedToTheHost) {
    openAndPaint();
    clearLogs();
    timerTick();
    timerTick();
    EXPECT_EQ(sent(), (std::vector<Call>{{kMeterTick, 1.0f}, {kMeterTick, 1.0f}}));
    EXPECT_TRUE(host.automated.empty());
}

TEST_F(PanelTest, PlacingTheWindowReportsItAndAsksForARedraw) {
    editor->open(&parentWindow);
    clearLogs();
    RasterWindow w(window());
    onPlaced(editor, w);
    EXPECT_EQ(sent(), (std::vector<Call>{{kEditorWindow, static_cast<float>(window().handle)}, {kRedrawRequest, 1.0f}}));
    EXPECT_TRUE(host.automated.empty());
    EXPECT_EQ(window().invalidations, 1);
}

TEST(HelpPath, TheManualSitsBesideTheModule) {
    struct Case {
        std::string module;
        unsigned capacity;
        bool fits;
        std::string path;
    };
    const Case cases[] = {
        {"C:\\Program Files\\VST\\Vantrel64.dll", kPathCapacity, true, "C:\\Program Files\\VST\\vantrel.html"},
        {"Z:\\tmp/plug-ins/Vantrel.dll", kPathCapacity, true, "Z:\\tmp/plug-ins/vantrel.html"},
        {"Vantrel.dll", kPathCapacity, true, "vantrel.html"},
        {"C:\\" + std::string(10, 'd') + "\\V.dll", 27, true, "C:\\dddddddddd\\vantrel.html"},  // 26 + terminator
        {"C:\\" + std::string(11, 'd') + "\\V.dll", 27, false, ""},
        {std::string(300, 'x'), kPathCapacity, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        char path[kPathCapacity];
        std::memset(path, 'x', sizeof path);
        EXPECT_EQ(buildManualPath(c.module.c_str(), path, c.capacity), c.fits);
        EXPECT_EQ(std::string(path), c.path);
    }
}

TEST(HelpPath, CutsTheWindowsDirectoryBeforeItsLastBackslash) {
    const std::string tail = "\\Program Files\\Brennick\\Vantrel VST\\Vantrel.hlp";
    struct Case {
        std::string directory;
        bool opens;
        std::string path;
    };
    const std::string longRoot = "C:\\" + std::string(210, 'd');  // cut to 213 characters: 260 in all
    const Case cases[] = {
        {"C:\\WINDOWS", true, "C:" + tail},
        {"E:\\OS\\WINDOWS", true, "E:\\OS" + tail},
        {"C:\\", true, "C:" + tail},
        {"AB", true, "A" + tail},
        {longRoot + "\\WINDOWS", true, longRoot + tail},
        {longRoot + "d\\WINDOWS", false, ""},
        {std::string(300, 'x'), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        char path[kPathCapacity];
        EXPECT_EQ(buildHelpPath(c.directory.c_str(), path, sizeof path), c.opens);
        EXPECT_EQ(std::string(path), c.path);
        if (c.opens) {
            EXPECT_LE(std::string(path).size(), 260u);
        }
    }
}

TEST(HelpPath, NoHelpFileWithoutAWindowsDirectoryThatFits) {
    struct Case {
        std::string directory;
        unsigned length;  // what GetWindowsDirectory answered
        bool opens;
    };
    const std::string tooLong = "C:\\" + std::string(211, 'd') + "\\WINDOWS";  // the path would pass 260
    const Case cases[] = {
        {"C:\\WINDOWS", 10, true},
        {"", 0, false},                                     // the call failed
        {std::string(400, 'd'), 401, false},                // does not even fit the buffer
        {tooLong, static_cast<unsigned>(tooLong.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        char path[kPathCapacity];
        EXPECT_EQ(helpPathFromWindowsDirectory(c.directory.c_str(), c.length, path), c.opens);
        if (!c.opens) {
            EXPECT_STREQ(path, "");
        }
    }
}

}  // namespace
}  // namespace editortest
