#include "editor/surround_panner_editor.h"

#include "frame/audioeffect.h"

SurroundPannerEditor::SurroundPannerEditor(AudioEffect* effect) : AEffEditor(effect) { effect->setEditor(this); }
