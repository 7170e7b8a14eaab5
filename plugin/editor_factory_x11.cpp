#include <new>

#include "editor/surround_panner_editor.h"
#include "editor/x11_layer.h"
#include "plugin/editor_factory.h"

// An editor that cannot be created leaves the effect without one. Nothing
// here touches X: that waits for the host's open.
void createPlatformEditor(AudioEffect* effect) {
    (void)new (std::nothrow) SurroundPannerEditor(effect, panel::x11Platform());
}
