// What each module supplies to the shared entry point (module_entry.cpp):
// its effect, for a host that has passed the entry point's checks.
#pragma once

#include "frame/aeffect.h"

vst::AEffect* createEffect(vst::audioMasterCallback audioMaster);
