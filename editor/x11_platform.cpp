/*
 * Constructs the shared platform on first call; later calls return that object.
 */
#include "editor/x11_layer.h"
#include "resources/panel_pictures.h"

namespace panel {

X11Platform& x11Platform() {
    static X11Platform platform(embeddedPicture);
    return platform;
}

}  // namespace panel
