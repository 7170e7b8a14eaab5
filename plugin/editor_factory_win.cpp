#include <new>

#include "editor/gdi_layer.h"
#include "editor/surround_panner_editor.h"
#include "plugin/editor_factory.h"

// An editor that cannot be created leaves the effect without one.
void createPlatformEditor(AudioEffect* effect) {
    (void)new (std::nothrow) SurroundPannerEditor(effect, panel::gdiPlatform());
}
