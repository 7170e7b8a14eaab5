// The X11 implementation of the panel layer. The panel is drawn into the
// raster layer's pixels and copied to the window with XPutImage; readout text
// goes on top in an X core font.
//
// Each window opens a Display connection of its own and makes every X call on
// the thread that calls into it; nothing here starts a thread. A host-side
// shell drives it like this:
//   open   (VST effEditOpen with the parent Window id in ptr, or an LV2 UI's
//          instantiate with its parent feature): SurroundPannerEditor::open,
//          which calls Platform::createEditorWindow(parent id as void*);
//   idle   (effEditIdle, or the LV2 idle interface, about every 40 ms):
//          SurroundPannerEditor::idle, which calls Window::pump, where events
//          are read, the panel repainted and the meter timer run by elapsed
//          time. Nothing is drawn or answered between pumps;
//   close  (effEditClose, or cleanup, before the host destroys the parent):
//          SurroundPannerEditor::close.
// X errors on our connections (a parent the host destroyed first) are caught
// by a handler installed only while our calls run; the host's is put back.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/panel_layer.h"
#include "editor/raster_layer.h"

namespace panel {

class X11Platform : public Platform {
public:
    // Pictures come from `source` when the first editor of a scale opens.
    explicit X11Platform(PictureSource source);

    void createSharedResources() override;
    void releaseSharedResources() override;
    // The user's choice, the host's factor, or the X server's Xft.dpi.
    Scale preferredScale(double hostFactor) override;
    // `parent` is an X Window id. Null when no display can be opened or the
    // parent does not exist.
    std::unique_ptr<Window> createEditorWindow(void* parent, Scale scale) override;
    // $XDG_CONFIG_HOME/vantrel/panel.conf, ~/.config/... without it.
    std::string userSettingsPath() override;

    const RasterPictures& pictures(Scale s = Scale::k100) const { return sets[scaleIndex(s)]; }

private:
    PictureSource source;
    RasterPictures sets[kScaleCount];
    bool live = false;
};

// Xft.dpi from an X resource string, as a factor of 96; 0 if it holds none.
double xftScaleFactor(const char* resources);

// The module's platform, with the pictures built into the module.
X11Platform& x11Platform();

// X errors our handler caught on our connections, since the module loaded.
long x11ErrorsCaught();

// Where Help looks for the manual, in order: beside an installed module
// (<prefix>/lib/lxvst/ -> <prefix>/share/doc/vantrel/), the build folder's
// manual/, then /usr/share/doc/vantrel/. `moduleDir` is the folder of
// the loaded module.
std::vector<std::string> manualCandidates(const std::string& moduleDir);

}  // namespace panel
