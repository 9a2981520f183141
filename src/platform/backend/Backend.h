#pragma once
// The device backends of the headless core: what a program that has a window, a sound card, a
// network and (in the browser build) a page gets by linking this library. Each core module that
// needs a device keeps a small hook for it (RenderTexture::SetBackend, Http::SetTransport,
// Audio::SetDeviceBackend, Device::SetBackend, Prefs::SetFolderWrittenHook); Install fills them
// all in. Linking the backend library installs it before main runs (a static object in
// Backend.cpp), so a program or test never has to call it; calling it again does no harm.
namespace pw::backend {

void Install();

// One service each (Install calls them all).
void InstallGlRenderTextures();  // GlRenderer.cpp: render textures on GL framebuffers
void InstallHttpTransport();     // HttpCurl.cpp: the web GET through curl (none in the browser)
void InstallAudioDevice();       // AudioDevice.cpp: the SDL audio device
void InstallDeviceServices();    // DeviceServices.cpp: battery, processors, locale, page vibrator
void InstallWebStorage();        // WebStorage.cpp: the page's IndexedDB sync after a save

}  // namespace pw::backend
