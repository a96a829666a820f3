#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

// A file operation that the bundle asked for and that failed or was refused; the message is
// meant for the bundle and holds the URL as given, NUL bytes included.
class BundleFileSystemError : public std::exception {
public:
    explicit BundleFileSystemError(std::string message) : message_(std::move(message)) {}

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The file operations that the bundle can use, confined to the application's data container.
// The bundle names a location with a file:// URL (percent-encoded, no host, query or fragment);
// it must lie strictly inside the container, with no ".." component and no symbolic link among
// the folders on the way. The last component is never followed: a write replaces a link there,
// a delete removes the link. Every operation starts from a handle on the container opened once
// and acts relative to the handle of the folder it reached, never by the path: a link swapped
// in on the way while it runs makes it fail, never leads it out. Any thread.
class BundleFileSystem {
public:
    explicit BundleFileSystem(const std::string& containerPath);
    ~BundleFileSystem();
    BundleFileSystem(const BundleFileSystem&) = delete;
    BundleFileSystem& operator=(const BundleFileSystem&) = delete;

    enum class Intermediates { MustExist, Create };

    // Each throws BundleFileSystemError.
    // Replaces the file with the text; readers see the old or the new content, never a mix. The
    // folder must exist.
    void writeFile(std::string_view uri, std::string_view text) const;
    // Makes the folder. MustExist: its parent must exist and the folder must not. Create: makes
    // the missing folders on the way, and an existing folder is fine.
    void makeDirectory(std::string_view uri, Intermediates intermediates) const;
    // Removes a file, a link or a folder with everything in it.
    void deleteItem(std::string_view uri) const;

    // How the folders on the way are reached: in one openat2 call where the kernel has it, or
    // one folder at a time, as where it does not. Set before any operation.
    enum class Road { Openat2, OneFolderAtATime };
    void setRoadForTesting(Road road) { road_ = road; }

private:
    struct Target;
    // The folder that holds what uri names, opened from the container without following a
    // link, and the name in it; once uri has passed the checks above.
    Target resolve(std::string_view uri, Intermediates intermediates) const;

    const std::filesystem::path container_;
    const int containerFd_; // -1 when the container cannot be opened
    Road road_ = Road::Openat2;
};
