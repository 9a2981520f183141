#include "platform/backend/Backend.h"

namespace pw::backend {

void Install() {
    InstallGlRenderTextures();
    InstallHttpTransport();
    InstallAudioDevice();
    InstallDeviceServices();
    InstallWebStorage();
}

namespace {
// Every hook is a plain function pointer set here, before main: the core's hooks are constant-
// initialised, so the order of static initialisation between the two libraries does not matter.
const bool gInstalled = (Install(), true);
}  // namespace

}  // namespace pw::backend
