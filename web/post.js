// JavaScript appended to printworks.js (emcc --post-js), run as the script loads, while the code
// still compiles and the data still downloads.
//
// The saved game's folder starts loading from IndexedDB here instead of once main runs, so that
// its reads overlap the compile instead of following it. main waits for it (a run dependency),
// and platform/backend/WebStorage.cpp finds it loaded (Module.pwStorage) instead of mounting it
// again. The folder is the one WebMain.cpp gives the game (kDataDir).
(function() {
  var storage = { path: "/data", ok: null, then: null };
  Module["pwStorage"] = storage;
  function loaded(ok) {
    storage.ok = ok;
    removeRunDependency("pw-storage");
    if (storage.then) storage.then(ok);
  }
  addRunDependency("pw-storage");
  try {
    FS.mkdirTree(storage.path);
    FS.mount(IDBFS, {}, storage.path);
  } catch (e) {
    console.error("printworks: cannot mount " + storage.path + ": " + e);
    loaded(0);
    return;
  }
  FS.syncfs(true, function(err) {
    if (err) console.error("printworks: cannot load " + storage.path + " from IndexedDB: " + err);
    loaded(err ? 0 : 1);
  });
})();
