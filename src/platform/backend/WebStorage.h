#pragma once
// Persistent data folder of the browser build. A page has no disk of its own: the data folder
// is a memory file system mirrored to the page's IndexedDB. Mount loads what an earlier visit
// stored before anything reads the folder; RequestSync copies the folder back after a write
// (the preference store asks after each save, and the page asks when it is hidden), so progress
// survives a reload or a closed tab.
//
// On the desktop the data folder is already on disk: Mount reports ready at once and
// RequestSync does nothing.
//
// Main thread only.
#include <cstdint>
#include <string>

namespace pw {

class WebStorage {
public:
    // Makes `dir` (created if missing) persistent and loads its stored files; `ready` runs once
    // they are there, with false when IndexedDB could not be read (private browsing, quota): the
    // folder then still works for this visit but will not outlive it. Call once, before the
    // engine that reads the folder is made.
    static void Mount(const std::string& dir, void (*ready)(bool persistent));
    static bool mounted();

    // Writes the folder to IndexedDB in the background. Requests while a write runs fold into
    // one more write after it, so the newest files always reach storage.
    static void RequestSync();

    // Figures for tests and the page's status: writes requested and not yet finished (0 when
    // idle), finished writes, and failed ones.
    static int pendingSyncs();
    static uint64_t completedSyncs();
    static uint64_t failedSyncs();
};

}  // namespace pw
