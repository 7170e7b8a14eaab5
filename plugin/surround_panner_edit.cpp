#include "plugin/editor_factory.h"

SurroundPannerEdit::SurroundPannerEdit(vst::audioMasterCallback audioMaster) : SurroundPanner(audioMaster) {
    setUniqueID(vst::fourCC('A', 'V', 'n', 'T'));
    createPlatformEditor(this);
}

SurroundPannerEdit::~SurroundPannerEdit() = default;
