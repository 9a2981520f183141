/*
 * Handles whole files through POSIX calls and turns each failure into a false or empty result with
 * an optional reason. A replacing write passes through a sibling temporary file in a fixed order:
 * write, sync, close, rename, then sync the folder. Reading opens first and then judges the open
 * descriptor, with limits on size and time. The fault settings are shared between threads under a
 * mutex, while the path buffers of a save belong to the calling thread.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace pw {
namespace {

// Guards the two variables below, since FaultFor reads them on whichever thread is saving.
std::mutex gFaultMutex;
WriteFault gFault = WriteFault::None;
std::string gFaultSuffix;

// The length test must come before the compare: without it the subtraction would wrap around for a
// short path and compare would throw. With the suffix ".json" and the path "a/b.json" the compare
// starts at 8 - 5 = 3.
WriteFault FaultFor(const std::string& path) {
    std::lock_guard lock(gFaultMutex);
    if (gFault == WriteFault::None) return WriteFault::None;
    if (gFaultSuffix.size() > path.size()) return WriteFault::None;
    if (path.compare(path.size() - gFaultSuffix.size(), gFaultSuffix.size(), gFaultSuffix) != 0)
        return WriteFault::None;
    return gFault;
}

// Takes the errno value as an argument because a close or unlink in the caller may overwrite errno
// before the message is built. The false result lets bool functions return this call directly;
// ReadFile uses it for the message alone.
bool Fail(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
    return false;
}

// The result can be opened as a folder in each case: "a.json" gives ".", "/a.json" gives "/", and
// "saves/a.json" gives "saves".
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The folder of `path` in a buffer of the calling thread: a save repeated all through play (the
// preference writer) then builds its paths without allocating once the buffer has grown.
const std::string& ParentInto(const std::string& path, std::string& out) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        out.assign(".");
    else if (slash == 0)
        out.assign("/");
    else
        out.assign(path, 0, slash);
    return out;
}

// Makes a finished rename durable. File systems that cannot sync a folder (EINVAL) have nothing
// to flush, so that is not a failure.
bool SyncDirectory(const std::string& dir, std::string* error) {
#ifdef __EMSCRIPTEN__
    (void)dir;
    (void)error;
    // Reported as success so that WriteFileAtomic and RenameFile can succeed in the browser build.
    return true;
#else
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot open folder", dir, errno);
    int rc;
    // A signal can interrupt fsync, so EINTR starts it again; any other error ends the loop.
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    // Saved before close can change it. The value means something only when rc is nonzero, so the
    // test below looks at rc first.
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL && err != EROFS) return Fail(error, "cannot sync folder", dir, err);
    return true;
#endif
}

// write may take fewer bytes than asked, so the loop moves on by what was taken: of 10000 bytes
// with 4096 taken, 5904 remain for the next call. After a false, errno still holds the reason and
// part of the data may already be in the file.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

void SetWriteFaultForTests(WriteFault fault, std::string_view pathSuffix) {
    std::lock_guard lock(gFaultMutex);
    gFault = fault;
    gFaultSuffix.assign(pathSuffix);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    if (path.empty()) {
        if (error) *error = "cannot write a file with an empty path";
        return false;
    }
    // The temporary name stays in the target's folder because rename cannot move a file between
    // file systems.
    thread_local std::string tmp, parent;
    tmp.assign(path);
    tmp += ".tmp";
    // Looked up once, so a fault set or cleared during the save does not affect this call.
    const WriteFault fault = FaultFor(path);

    // O_TRUNC discards whatever an interrupted earlier save left under the temporary name.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, "cannot create", tmp, errno);

    // Returns without the unlink that real errors perform, because the leftover file is the point.
    // For 7 bytes, 3 are written.
    if (fault == WriteFault::ShortWrite) {
        WriteAll(fd, bytes.data(), bytes.size() / 2);
        ::close(fd);
        if (error) *error = "simulated fault: short write to " + tmp;
        return false;
    }
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(error, "cannot write", tmp, err);
    }
    // The contents must reach storage before the rename. Otherwise a crash could leave the target
    // name on a file whose data was never flushed, with the old contents already gone.
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(error, "cannot sync", tmp, err);
    }
    // close() can report a deferred write error (NFS, quota); the data is not safe then.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Fail(error, "cannot close", tmp, err);
    }
    if (fault == WriteFault::BeforeRename) {
        if (error) *error = "simulated fault: stopped before renaming " + tmp;
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Fail(error, "cannot rename " + tmp + " to", path, err);
    }
    // The rename has taken effect by now, so a false from this step means that its durability is
    // unconfirmed, while `path` already names the new contents.
    return SyncDirectory(ParentInto(path, parent), error);
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error, size_t maxBytes) {
    // For refusals with no errno behind them.
    auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = "cannot read " + path + ": " + why;
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOCTTY: a terminal never becomes
    // ours. Neither changes how a regular file reads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Fail(error, "cannot open", path, errno);
        return std::nullopt;
    }
    // Closes the descriptor on every return below, and also if growing the string throws.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    // Checked on what was opened, not on the name, so a swap between a check and the open
    // cannot slip a device in.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Fail(error, "cannot read", path, errno);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) return refuse("it is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
    // The limit is shown in MiB only when it is a whole number of them: 128 << 20 prints as "128
    // MiB", 1500 as "1500 bytes".
    auto tooLarge = [&] {
        const bool mib = maxBytes >= (size_t(1) << 20) && maxBytes % (size_t(1) << 20) == 0;
        return refuse("it is larger than " + std::to_string(mib ? maxBytes >> 20 : maxBytes) +
                      (mib ? " MiB" : " bytes") + ", the most the game reads from one file");
    };
    // A file of exactly maxBytes is accepted. The size only sets the reservation afterwards; the
    // loop reads to the actual end of the file.
    if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes) return tooLarge();

    std::string out;
    out.reserve(size_t(st.st_size));
    // A monotonic clock, so a change of the system time neither shortens nor extends the limit.
    const auto started = std::chrono::steady_clock::now();
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(error, "cannot read", path, errno);
            return std::nullopt;
        }
        // Tested before the append, so `out` never holds more than maxBytes.
        if (out.size() + size_t(n) > maxBytes) return tooLarge();  // grew while being read
        out.append(buf, size_t(n));
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > kMaxReadSeconds)
            return refuse("reading it took longer than " + std::to_string(int(kMaxReadSeconds)) + " seconds");
    }
    return out;
}

bool EnsureDirectory(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "cannot create a folder with an empty path";
        return false;
    }
    // Walk the path and create each missing level; a level that already exists is fine as long as
    // it is a folder.
    size_t pos = 0;
    for (;;) {
        // Searching from pos + 1 steps over a leading slash. For "a/b/c" the parts are "a", "a/b"
        // and "a/b/c"; on the last pass pos is npos and substr returns the whole path.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (!part.empty() && part != "/") {
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return Fail(error, "cannot create folder", part, errno);
            // EEXIST says only that the name is taken, perhaps by a file, so stat decides. It
            // follows links, which lets a link to a folder serve as a level.
            struct stat st {};
            if (::stat(part.c_str(), &st) != 0) return Fail(error, "cannot create folder", part, errno);
            if (!S_ISDIR(st.st_mode)) return Fail(error, "cannot create folder", part, ENOTDIR);
        }
        if (pos == std::string::npos) break;
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow a final link, which is why a dangling link counts here but not in
// FileExists.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// On a link, unlink removes the link itself and leaves its target alone.
bool RemoveFile(const std::string& path, std::string* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    return Fail(error, "cannot remove", path, errno);
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(error, "cannot rename " + from + " to", to, errno);
    return SyncDirectory(ParentOf(to), error);
}

// gmtime_r fills the local struct, so threads do not share gmtime's static buffer. The text takes
// 16 characters and a terminator.
std::string UtcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

}  // namespace pw
