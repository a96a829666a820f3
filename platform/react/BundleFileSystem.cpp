#include "platform/react/BundleFileSystem.h"

#include "platform/foundation/NSFileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileScheme = "file://";

[[noreturn]] void fail(std::string_view uri, const std::string& why) {
    throw BundleFileSystemError("'" + std::string(uri) + "' " + why);
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after '%': "%41" gives 4*16+1 = 65, that is 'A', while a
        // trailing "%4" makes the whole URL malformed instead of passing through.
        const auto high = i + 2 < text.size() ? hexDigit(text[i + 1]) : std::nullopt;
        const auto low = i + 2 < text.size() ? hexDigit(text[i + 2]) : std::nullopt;
        if (!high || !low) {
            return std::nullopt;
        }
        // "%00" decodes to a NUL byte, which resolve refuses after decoding.
        out += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return out;
}

bool hasFileScheme(std::string_view uri) {
    if (uri.size() < kFileScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kFileScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(uri[i])) != kFileScheme[i]) {
            return false;
        }
    }
    return true;
}

// The components of an absolute path, without empty and "." ones; none when one is "..".
std::optional<std::vector<std::string>> componentsOf(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // The loop runs while start <= size so that the text after the last '/' is read too: "/a/b/"
    // yields "", "a", "b", "" and keeps ["a", "b"].
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        // ".." is refused rather than collapsed, so no URL can climb out of the container,
        // wherever the ".." appears.
        if (component == "..") {
            return std::nullopt;
        }
        if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        start = end + 1;
    }
    return components;
}

// An open file descriptor, closed when it goes.
class Handle {
public:
    explicit Handle(int fd) : fd_(fd) {}
    Handle(Handle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The swap hands the old descriptor to the moved-from handle, whose destructor closes it.
    Handle& operator=(Handle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Handle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int get() const { return fd_; }
    // After release the destructor closes nothing; the caller owns the descriptor.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Folders are opened for reading: the write fsyncs its folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool isLink(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool isFolder(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// O_NOFOLLOW and RESOLVE_NO_SYMLINKS both report a link as ELOOP; ENOTDIR means a component on the
// way is not a folder.
[[noreturn]] void failToReach(std::string_view uri, int error) {
    if (error == ELOOP) {
        fail(uri, "passes through a symbolic link");
    }
    if (error == ENOENT || error == ENOTDIR) {
        fail(uri, "is in a folder that does not exist");
    }
    fail(uri, std::string("cannot be reached: ") + std::strerror(error));
}

// Opens the folder at relative below from in one call that follows no link and cannot leave
// from; -1 with errno set when it fails.
int openBeneath(int from, const std::string& relative) {
    open_how how{};
    how.flags = kFolderFlags;
    // RESOLVE_BENEATH refuses any resolution that escapes from, and RESOLVE_NO_SYMLINKS refuses a
    // link anywhere on the way, including a link swapped in during the call.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    // sizeof how tells the kernel which size of open_how it is given.
    return static_cast<int>(::syscall(SYS_openat2, from, relative.c_str(), &how, sizeof how));
}

// The same one folder at a time, each opened from its parent's handle without following a
// link; makes the missing ones when asked.
int openFolderByFolder(std::string_view uri, int from, std::span<const std::string> folders,
                       BundleFileSystem::Intermediates intermediates) {
    // Even with no folders on the way, this yields a fresh readable handle on the container,
    // separate from the caller's O_PATH handle, which Target can close.
    Handle current(::openat(from, ".", kFolderFlags));
    if (current.get() < 0) {
        failToReach(uri, errno);
    }
    for (const std::string& folder : folders) {
        int next = ::openat(current.get(), folder.c_str(), kFolderFlags | O_NOFOLLOW);
        if (next < 0 && errno == ENOENT &&
            intermediates == BundleFileSystem::Intermediates::Create) {
            // EEXIST is tolerated in case another process made the folder between the failed open
            // and mkdirat; the second open decides, and O_NOFOLLOW still refuses a link made in
            // that gap.
            if (::mkdirat(current.get(), folder.c_str(), 0777) != 0 && errno != EEXIST) {
                fail(uri, std::string("cannot be made: ") + std::strerror(errno));
            }
            next = ::openat(current.get(), folder.c_str(), kFolderFlags | O_NOFOLLOW);
        }
        if (next < 0) {
            // O_DIRECTORY answers ENOTDIR for a link as for a file.
            failToReach(uri, errno == ENOTDIR && isLink(current.get(), folder) ? ELOOP : errno);
        }
        // The move assignment closes the previous folder's handle, so at most two handles are open
        // at once.
        current = Handle(next);
    }
    return current.release();
}

// Removes name from folder: a file or a link itself, a folder with everything in it. It walks
// by handles and never follows a link: a link swapped in while it runs is removed or makes it
// fail, and what it points to is never touched. 0 or the errno of the first failure.
int removeItem(int folder, const char* name) {
    // The item is first tried as a file; EISDIR for a folder is the only answer that leads on to
    // emptying it.
    if (::unlinkat(folder, name, 0) == 0) {
        return 0;
    }
    if (errno != EISDIR) {
        return errno;
    }
    // If the folder was replaced by a link since unlinkat, O_NOFOLLOW makes this open fail, and
    // that errno is returned.
    const int fd = ::openat(folder, name, kFolderFlags | O_NOFOLLOW);
    if (fd < 0) {
        return errno;
    }
    // On success, closedir also closes fd, so fd is closed by hand only when fdopendir fails.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int failure = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..") {
            continue;
        }
        const int error = removeItem(fd, entry->d_name);
        // ENOENT means a child vanished meanwhile, which counts as removed; the first other
        // failure is kept while the loop goes on removing the rest.
        if (failure == 0 && error != ENOENT) {
            failure = error;
        }
    }
    ::closedir(dir);
    if (failure != 0) {
        return failure;
    }
    // The folder itself is removed only once every child went.
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

} // namespace

// Not copyable, so resolve's braced returns build it in place and its descriptor is closed exactly
// once.
struct BundleFileSystem::Target {
    Target(int folderFd, std::string lastName) : folder(folderFd), name(std::move(lastName)) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() { ::close(folder); }

    const int folder;
    const std::string name;
};

// container_ is normalised so that its components compare with the URL's; containerFd_ relies on
// container_ being declared first. A failed open leaves -1, and every later resolve fails.
BundleFileSystem::BundleFileSystem(const std::string& containerPath)
    : container_(fs::path(containerPath).lexically_normal()),
      containerFd_(::open(container_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

BundleFileSystem::~BundleFileSystem() {
    if (containerFd_ >= 0) {
        ::close(containerFd_);
    }
}

BundleFileSystem::Target BundleFileSystem::resolve(std::string_view uri,
                                                   Intermediates intermediates) const {
    if (!hasFileScheme(uri)) {
        fail(uri, "is not a file:// URL");
    }
    const std::string_view rest = uri.substr(kFileScheme.size());
    if (!rest.starts_with('/')) {
        fail(uri, "names a host; only file:///absolute/path URLs are accepted");
    }
    if (rest.find_first_of("?#") != std::string_view::npos) {
        fail(uri, "has a query or a fragment");
    }
    const auto path = percentDecoded(rest);
    if (!path || path->find('\0') != std::string::npos) {
        fail(uri, "is not a well-formed file URL");
    }
    const auto components = componentsOf(*path);
    if (!components) {
        fail(uri, "contains a '..' component");
    }
    const auto container = componentsOf(container_.string());
    const bool inside = container && components->size() > container->size() &&
                        std::equal(container->begin(), container->end(), components->begin());
    if (!inside) {
        fail(uri, "is outside the app's data container");
    }
    if (containerFd_ < 0) {
        fail(uri, "cannot be reached: the app's data container cannot be opened");
    }
    const std::span<const std::string> folders(components->begin() + container->size(),
                                               components->end() - 1);
    if (road_ == Road::Openat2) {
        // Starting at "." makes an empty folder list open the container itself; the example gives
        // "./Documents".
        std::string relative = ".";
        for (const std::string& folder : folders) {
            relative += "/" + folder;
        }
        const int fd = openBeneath(containerFd_, relative);
        if (fd >= 0) {
            return {fd, components->back()};
        }
        // A kernel without openat2 (or a filter that refuses it) takes the other road, as does
        // a missing folder that is to be made.
        const bool otherRoad = errno == ENOSYS || errno == EPERM ||
                               (errno == ENOENT && intermediates == Intermediates::Create);
        if (!otherRoad) {
            failToReach(uri, errno);
        }
    }
    return {openFolderByFolder(uri, containerFd_, folders, intermediates), components->back()};
}

void BundleFileSystem::writeFile(std::string_view uri, std::string_view text) const {
    const Target target = resolve(uri, Intermediates::MustExist);
    NSError error;
    if (!writeFileAtomicallyAt(target.folder, target.name, text, &error)) {
        fail(uri, "cannot be written: " + error.localizedDescription);
    }
}

void BundleFileSystem::makeDirectory(std::string_view uri, Intermediates intermediates) const {
    const Target target = resolve(uri, intermediates);
    // The process umask reduces 0777.
    if (::mkdirat(target.folder, target.name.c_str(), 0777) == 0) {
        return;
    }
    const int error = errno;
    // isFolder does not follow links, so an existing file or link in that place fails even under
    // Create.
    if (error == EEXIST && isFolder(target.folder, target.name)) {
        if (intermediates == Intermediates::Create) {
            return;
        }
        fail(uri, "already exists");
    }
    fail(uri, std::string("cannot be made: ") + std::strerror(error));
}

void BundleFileSystem::deleteItem(std::string_view uri) const {
    const Target target = resolve(uri, Intermediates::MustExist);
    if (const int error = removeItem(target.folder, target.name.c_str()); error != 0) {
        // ENOENT from the first unlinkat means the named item was not there.
        fail(uri, error == ENOENT ? std::string("does not exist")
                                  : std::string("cannot be deleted: ") + std::strerror(error));
    }
}
