/*
 * Gives the platform layer file access over POSIX calls: whole-file reads of regular files,
 * stat-based attributes, removal, the standard folders under the home directory, and atomic
 * writes. Every write goes through writeAt. It writes a uniquely named temporary beside the
 * target, syncs it, renames it over the target and syncs the folder. After the first write to a
 * given file in the process, it also sweeps temporaries left by writers that died. Failures reach
 * an optional NSError: errno values in NSPOSIXErrorDomain, or the platform's codes in
 * NSCocoaErrorDomain.
 */
#include "platform/foundation/NSFileManager.h"

#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/SharedInstance.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <tuple>

namespace {

SharedInstance<NSFileManager>& sharedManager() {
    static SharedInstance<NSFileManager> instance([] { return std::make_shared<NSFileManager>(); });
    return instance;
}

// The platform's codes for a read that failed for no file-system reason, and for a file too
// large to read.
constexpr int kReadUnknownError = 256;
constexpr int kReadTooLargeError = 263;

// Reads errno when called, so callers call it before close or unlink can overwrite errno. It
// always answers false so that a caller can return its result.
bool failWithErrno(NSError* error, const std::string& what, const std::string& path) {
    setError(error, "NSPOSIXErrorDomain", errno, what + " " + path + ": " + std::strerror(errno));
    return false;
}

// Used with lstat's mode, so a link reports as a symbolic link rather than as its target's type.
const char* fileType(mode_t mode) {
    if (S_ISREG(mode)) {
        return "NSFileTypeRegular";
    }
    if (S_ISDIR(mode)) {
        return "NSFileTypeDirectory";
    }
    if (S_ISLNK(mode)) {
        return "NSFileTypeSymbolicLink";
    }
    return "NSFileTypeUnknown";
}

// write may take fewer bytes than asked, so the loop continues until all are written. EINTR is
// retried; any other error answers false and leaves errno set for failWithErrno.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Removes the temporaries of name in the folder that writers killed mid-write left behind:
// those named for a process that no longer exists. A live writer's temporary is its own to
// rename.
void removeTemporariesOfDeadWriters(int directoryFd, const std::string& name) {
    // The folder is reopened as "." because fdopendir takes ownership of the descriptor it is
    // given; closedir then closes this copy, not the caller's directoryFd.
    const int fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const std::string prefix = name + ".tmp-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (!entryName.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = entryName.substr(prefix.size());
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        // Names look like name.tmp-<pid>-<random>. For example, "prefs.plist.tmp-4242-17" yields
        // pid 4242 and is kept only because a '-' follows the digits.
        if (ec != std::errc() || end == rest.data() || *end != '-' || pid <= 0) {
            continue;
        }
        // Signal 0 only probes whether the process exists. ESRCH means it is gone, while EPERM
        // (alive but another user's) keeps the file.
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// The files, by folder and name, whose dead writers' temporaries this process has looked for.
// Once is enough: writers die rarely, and a look on every write would read the whole folder
// each time.
class TemporariesScan {
public:
    static TemporariesScan& instance() {
        static TemporariesScan scan;
        return scan;
    }

    // True only the first time for name in the folder.
    bool firstFor(int directoryFd, const std::string& name) {
        // Keyed by the folder's device and inode rather than its path, so two paths to one folder
        // share an entry. A failed fstat answers false and skips the sweep.
        struct stat st {};
        if (::fstat(directoryFd, &st) != 0) {
            return false;
        }
        const std::lock_guard lock(mutex_);
        // The second member of emplace's result is true only when the tuple was not already
        // present.
        return scanned_.emplace(st.st_dev, st.st_ino, name).second;
    }

    void forget() {
        const std::lock_guard lock(mutex_);
        // Clearing the set lets a test see the sweep run again.
        scanned_.clear();
    }

private:
    std::mutex mutex_;
    std::set<std::tuple<dev_t, ino_t, std::string>> scanned_;
};

// Writes name in the folder; shownFolder goes before the names in messages.
bool writeAt(int directoryFd, const std::string& shownFolder, const std::string& name,
             std::string_view bytes, NSError* error) {
    std::random_device random;
    // The pid plus a random number keeps names distinct across processes and across threads of one
    // process. O_EXCL below makes any clash fail rather than share a file.
    const std::string temporary =
        name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    // O_NOFOLLOW refuses a symbolic link planted at the temporary name; 0644 is still narrowed by
    // the umask.
    const int fd = ::openat(directoryFd, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return failWithErrno(error, "cannot create", shownFolder + temporary);
    }
    // fsync comes before the rename so that after a crash the target holds the new bytes, not an
    // empty file. On failure the temporary is removed so it does not linger.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        failWithErrno(error, "cannot write", shownFolder + temporary);
        ::close(fd);
        ::unlinkat(directoryFd, temporary.c_str(), 0);
        return false;
    }
    ::close(fd);
    // renameat replaces the target in one step, so readers see the whole old file or the whole new
    // one.
    if (::renameat(directoryFd, temporary.c_str(), directoryFd, name.c_str()) != 0) {
        failWithErrno(error, "cannot replace", shownFolder + name);
        ::unlinkat(directoryFd, temporary.c_str(), 0);
        return false;
    }
    // Make the rename itself durable.
    ::fsync(directoryFd);
    // The sweep runs only after a successful write, and once per folder and name in this process.
    if (TemporariesScan::instance().firstFor(directoryFd, name)) {
        removeTemporariesOfDeadWriters(directoryFd, name);
    }
    return true;
}

} // namespace

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
    return sharedManager().get();
}

void NSFileManager::setDefaultManagerForTesting(std::shared_ptr<NSFileManager> manager) {
    sharedManager().setForTesting(std::move(manager));
}

// The domain mask is ignored: each directory maps to one folder under the home directory.
std::vector<NSURL> NSFileManager::URLsForDirectoryInDomains(NSSearchPathDirectory directory,
                                                            NSSearchPathDomainMask) {
    const std::string home = NSHomeDirectory();
    switch (directory) {
    case NSSearchPathDirectory::NSDocumentDirectory:
        return {NSURL::fileURLWithPath(home + "/Documents")};
    case NSSearchPathDirectory::NSLibraryDirectory:
        return {NSURL::fileURLWithPath(home + "/Library")};
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// stat follows links, so a dangling link counts as absent.
bool NSFileManager::fileExistsAtPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// lstat describes a link itself, not its target.
std::optional<NSDictionary> NSFileManager::attributesOfItemAtPath(const std::string& path,
                                                                  NSError* error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        failWithErrno(error, "cannot read attributes of", path);
        return std::nullopt;
    }
    return NSDictionary{
        {std::string(NSFileSize), Value(static_cast<std::int64_t>(st.st_size))},
        {std::string(NSFileType), Value(fileType(st.st_mode))},
    };
}

std::optional<std::string> NSFileManager::contentsAtPath(const std::string& path, NSError* error) {
    // Non-blocking, so that opening a FIFO returns at once; only a regular file is read, so
    // that neither a FIFO nor an endless device (/dev/zero) can hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        failWithErrno(error, "cannot open", path);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        failWithErrno(error, "cannot read attributes of", path);
        ::close(fd);
        return std::nullopt;
    }
    // A FIFO, device or folder is refused with the unknown-error code without reading.
    if (!S_ISREG(st.st_mode)) {
        setError(error, "NSCocoaErrorDomain", kReadUnknownError,
                 "cannot read " + path + ": not a regular file");
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    // Shared by both allocation failures; it closes fd, so each caller returns its result at once.
    const auto tooLarge = [&] {
        setError(error, "NSCocoaErrorDomain", kReadTooLargeError,
                 "cannot read " + path + ": too large to hold in memory");
        ::close(fd);
        return std::nullopt;
    };
    // Reserving the size stat reports avoids regrowing during the loop. A size past max_size or
    // memory throws length_error or bad_alloc, and both count as too large. The loop still reads
    // to end of file even if the file has since changed size.
    try {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    } catch (const std::exception&) {
        return tooLarge();
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read of 0 bytes is end of file.
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno(error, "cannot read", path);
            ::close(fd);
            return std::nullopt;
        }
        try {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } catch (const std::exception&) {
            return tooLarge();
        }
    }
    ::close(fd);
    return bytes;
}

bool NSFileManager::removeItemAtURL(const NSURL& url, NSError* error) {
    std::error_code ec;
    // symlink_status lets a dangling link still count as an item to remove; an error here counts
    // as no such item.
    const auto status = std::filesystem::symlink_status(url.path(), ec);
    if (ec || !std::filesystem::exists(status)) {
        setError(error, "NSCocoaErrorDomain", NSFileNoSuchFileError, "no such item " + url.path());
        return false;
    }
    // remove_all removes a link itself and never descends into what it points to.
    std::filesystem::remove_all(url.path(), ec);
    if (ec) {
        setError(error, "NSPOSIXErrorDomain", ec.value(),
                 "cannot remove " + url.path() + ": " + ec.message());
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, NSError* error) {
    const std::filesystem::path target(path);
    // A bare name such as "prefs.plist" has no parent path, so the current folder "." is used.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    // The error is ignored: if creation failed, opening the folder below fails and reports errno.
    std::filesystem::create_directories(folder, ec);
    const int directoryFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) {
        return failWithErrno(error, "cannot open the folder of", path);
    }
    // The folder plus "/" is put before names in messages, as in "cannot create
    // dir/prefs.plist.tmp-…".
    const bool written =
        writeAt(directoryFd, folder.string() + "/", target.filename().string(), bytes, error);
    ::close(directoryFd);
    return written;
}

bool writeFileAtomicallyAt(int directoryFd, const std::string& name, std::string_view bytes,
                           NSError* error) {
    // The caller keeps ownership of directoryFd; messages show bare names, since no folder path is
    // known here.
    return writeAt(directoryFd, "", name, bytes, error);
}

void forgetTemporariesScanForTesting() {
    // Lets a test make the next write to each file sweep dead writers' temporaries again.
    TemporariesScan::instance().forget();
}
