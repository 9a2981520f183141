#pragma once
// Plain file access for the engine and the game: whole-file reads, crash-safe whole-file writes,
// folders, and a UTC timestamp that is safe inside file names. POSIX underneath (the browser
// build has the same calls over its virtual file system).
//
// Errors come back as `false` / an empty optional, with a one-line reason (naming the path) in
// `*error` when the caller passes one. Nothing here logs: the caller decides how to report.
// The functions are safe to call from any thread, but two writers must not target one path at
// the same time (they would share its ".tmp" file).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pw {

// Replaces the file at `path` with `bytes` so that a crash or power cut at any moment leaves
// either the old file or the new one whole: writes "<path>.tmp", fsyncs it, renames it over
// `path`, then fsyncs the folder so the rename itself is durable. On failure the old file is left
// untouched and the temporary file is removed.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The most ReadFile takes in one go: a hundred times the shipped scene, far beyond any file the
// game reads, and still small enough that a wrong path never eats the memory.
constexpr size_t kMaxReadBytes = size_t(128) << 20;
// Wall-clock seconds a read may take before it is given up (a stalled network folder).
constexpr double kMaxReadSeconds = 10.0;

// The whole file, or nothing when it is missing or cannot be read. Only regular files (or links
// to them) are read: a folder, a FIFO, a device such as /dev/zero or a socket is refused at once,
// without blocking (the open does not wait for a FIFO's writer). A file larger than `maxBytes`,
// or one still growing past it while being read, is refused, and so is a read that takes longer
// than kMaxReadSeconds.
std::optional<std::string> ReadFile(const std::string& path, std::string* error = nullptr,
                                    size_t maxBytes = kMaxReadBytes);

// Creates the folder and its missing parents (mkdir -p). True when it exists as a folder after.
bool EnsureDirectory(const std::string& path, std::string* error = nullptr);

// True when something other than a folder exists at `path`.
bool FileExists(const std::string& path);

// True when a folder exists at `path`.
bool DirectoryExists(const std::string& path);

// True when anything at all is at `path`: a file, a folder, a device, a link (also one that
// points nowhere). What a new name must not be taken by.
bool PathExists(const std::string& path);

// Removes the file. True when nothing is left at `path` afterwards (also when it never existed).
bool RemoveFile(const std::string& path, std::string* error = nullptr);

// Renames `from` to `to`, replacing `to` atomically, and fsyncs the target folder.
bool RenameFile(const std::string& from, const std::string& to, std::string* error = nullptr);

// Current UTC time as "20261223T004500Z" (basic ISO 8601: no colons, so fine in file names).
std::string UtcTimestamp();

// Fault injection for tests of crash safety. While set, every WriteFileAtomic whose target path
// ends with `pathSuffix` (all paths when empty) stops at the chosen point and returns false,
// leaving "<path>.tmp" behind as a killed process would:
//   ShortWrite   - half of the bytes reached the temporary file;
//   BeforeRename - the temporary file is complete and synced, but was never renamed.
enum class WriteFault { None, ShortWrite, BeforeRename };
void SetWriteFaultForTests(WriteFault fault, std::string_view pathSuffix = {});

}  // namespace pw
