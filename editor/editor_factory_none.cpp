#include "editor/surround_panner_editor.h"

void createPlatformEditor(AudioEffect*) {}
