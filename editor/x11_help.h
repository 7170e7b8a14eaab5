// Help on Linux: the HTML manual, found beside the module (manualCandidates
// in x11_layer.h) and opened with xdg-open.
#pragma once

namespace panel {

// Opens the first manual that exists in a viewer of its own; nothing when none does.
void openManual();
// Reaps the viewers that have exited, waiting for none; the window's pump calls it.
void reapViewers();

}  // namespace panel
