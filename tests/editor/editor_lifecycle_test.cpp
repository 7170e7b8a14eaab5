// Opening and closing: the window, its link and timer, the shared resources
// and what the host hears.
#include "tests/editor/editor_fixture.h"

namespace editortest {
namespace {

using namespace panel;
using namespace model;

TEST_F(PanelTest, RectangleIsThePanelBeforeAndAfterOpen) {
    for (int pass = 0; pass < 2; ++pass) {
        vst::ERect* rect = nullptr;
        EXPECT_EQ(editor->getRect(&rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, 362);
        EXPECT_EQ(rect->right, 493);
        editor->open(&parentWindow);
    }
}

TEST_F(PanelTest, OpenMakesALinkedWindowWithTheMeterTimer) {
    EXPECT_EQ(editor->open(&parentWindow), 1);
    EXPECT_EQ(window().parent, &parentWindow);
    EXPECT_EQ(window().editor, editor);
    ASSERT_EQ(window().timers.size(), 1u);
    EXPECT_EQ(window().timers[0], std::make_pair(1228u, 100u));
    EXPECT_TRUE(effect->calls.empty()) << "open sends nothing to the effect";
}

TEST_F(PanelTest, CloseReportsNoWindowAndUnlinks) {
    openAndPaint();
    clearLogs();
    editor->close();
    EXPECT_EQ(editor->getWindow(), nullptr);
    EXPECT_EQ(host.automated, (std::vector<Call>{{kEditorWindow, 0.0f}}));
    EXPECT_EQ(effect->engineState().editorWindow.load(), 0);
    // The editor takes its window with it, so the class can be unregistered
    // and no message can find a closed editor.
    EXPECT_EQ(window().editor, nullptr);
    EXPECT_TRUE(window().destroyed);
}

TEST_F(PanelTest, SharedResourcesLiveWhileAnyEditorIsOpen) {
    RecordingPanner second(recordingHost);
    auto* secondEditor = new SurroundPannerEditor(&second, platform);
    const int before = SurroundPannerEditor::openEditorCount();

    openAndPaint();
    secondEditor->open(&parentWindow);
    RasterWindowState& secondWindow = window();
    EXPECT_EQ(platform.creations(), 1);
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before + 2);

    editor->close();
    EXPECT_EQ(platform.releases(), 0);
    RasterWindow w(secondWindow);
    onPaint(secondEditor, w);
    EXPECT_TRUE(shows(0, 0, Picture::MainScreen, 0, 0, 300, 40)) << "the other panel is still drawn";

    secondEditor->close();
    EXPECT_EQ(platform.releases(), 1);
    EXPECT_FALSE(platform.hasSharedResources());

    // A close without an open does not unbalance the count.
    secondEditor->close();
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before);
    editor->open(&parentWindow);
    EXPECT_EQ(platform.creations(), 2);

    // Opening again without a close replaces the window, counted once.
    RasterWindowState& replaced = window();
    editor->open(&parentWindow);
    EXPECT_TRUE(replaced.destroyed);
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before + 1);
}

TEST_F(PanelTest, DestroyingTheEffectWithItsEditorOpenTakesTheWindow) {
    const int before = SurroundPannerEditor::openEditorCount();
    auto other = std::make_unique<RecordingPanner>(recordingHost);
    auto* otherEditor = new SurroundPannerEditor(other.get(), platform);
    otherEditor->open(&parentWindow);
    RasterWindowState& left = window();
    other.reset();  // no effEditClose first
    EXPECT_TRUE(left.destroyed);
    EXPECT_EQ(left.editor, nullptr);
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before);
    EXPECT_FALSE(platform.hasSharedResources());
}

TEST_F(PanelTest, IdleRefreshesOnlyAfterAChange) {
    editor->open(&parentWindow);
    editor->idle();
    EXPECT_TRUE(effect->calls.empty());
    effect->setParameter(12, 0.3f);  // does nothing but still posts
    clearLogs();
    editor->idle();
    EXPECT_EQ(effect->calls, (std::vector<Call>{{kRedrawRequest, 0.0f}, {kClipReset, 0.0f}}));
    EXPECT_TRUE(editor->isUpdatePosted()) << "the refresh posts the next one";
}

// No window could be made (no display, a bogus parent): effEditOpen says so
// and the editor stays closed, holding nothing; a close after it is harmless,
// and a later open that works is an ordinary one.
TEST_F(PanelTest, NoWindowMeansTheOpenFailsAndNothingIsDrawn) {
    const int before = SurroundPannerEditor::openEditorCount();
    platform.failWindows = true;
    EXPECT_EQ(editor->open(&parentWindow), 0);
    EXPECT_EQ(editor->getWindow(), nullptr);
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before);
    EXPECT_FALSE(platform.hasSharedResources());
    effect->setParameter(kRedrawRequest, 1.0f);
    editor->update();
    EXPECT_EQ(effect->getParameter(kRedrawRequest), 0.0f);
    editor->close();
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before);

    platform.failWindows = false;
    EXPECT_EQ(editor->open(&parentWindow), 1);
    EXPECT_NE(editor->getWindow(), nullptr);
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before + 1);
    // An open that fails while one is open leaves the editor closed too.
    platform.failWindows = true;
    EXPECT_EQ(editor->open(&parentWindow), 0);
    EXPECT_EQ(editor->getWindow(), nullptr);
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), before);
    EXPECT_FALSE(platform.hasSharedResources());
    editor->close();
}

TEST_F(PanelTest, MeterValuesAreStoredForTheNextPass) {
    effect->meters().setMeterValues(0, 1, 2, 3, 97, 98);
    const int expected[6] = {0, 1, 2, 3, 97, 98};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(effect->meters().level(k), expected[k]);
}

}  // namespace
}  // namespace editortest
