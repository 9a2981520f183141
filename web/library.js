// JavaScript linked into printworks.js (emcc --js-library).
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas's drawing buffer as its CSS size times this ratio, and re-reads it on
  // every resize. The page caps the device's ratio by the quality level (Module.pwPixelRatio in
  // shell.html), so a phone at 3 device pixels per CSS pixel does not draw nine times the pixels.
  emscripten_get_device_pixel_ratio__sig: "d",
  emscripten_get_device_pixel_ratio: function() {
    if (Module["pwPixelRatio"]) return Module["pwPixelRatio"]();
    return (typeof devicePixelRatio == "number" && devicePixelRatio) || 1.0;
  },
});
