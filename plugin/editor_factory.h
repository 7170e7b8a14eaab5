// Which editor the encoder module attaches: the GDI panel on Windows, the X11
// one on Linux (editor_factory_win.cpp, editor_factory_x11.cpp).
#pragma once

#include "model/surround_panner.h"

class AudioEffect;

// Creates and attaches the editor of this platform's module.
void createPlatformEditor(AudioEffect* effect);

// The encoder as the module makes it: its own unique ID and the platform's
// editor attached.
class SurroundPannerEdit : public SurroundPanner {
public:
    explicit SurroundPannerEdit(vst::audioMasterCallback audioMaster);
    ~SurroundPannerEdit() override;
};
