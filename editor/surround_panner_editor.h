// The effect's editor object.
#pragma once

#include "editor/aeffeditor.h"

class SurroundPannerEditor : public AEffEditor {
public:
    explicit SurroundPannerEditor(AudioEffect* effect);
    ~SurroundPannerEditor() override = default;
};

// Creates and attaches the editor of this platform's module; the Linux module
// has none yet, so its record reads no editor flag.
void createPlatformEditor(AudioEffect* effect);
