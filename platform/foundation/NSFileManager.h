#pragma once

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class NSSearchPathDirectory { NSLibraryDirectory = 5, NSDocumentDirectory = 9 };
enum class NSSearchPathDomainMask { NSUserDomainMask = 1 };

// The error code of an operation on an item that does not exist.
inline constexpr int NSFileNoSuchFileError = 4;

// Attribute keys of attributesOfItemAtPath.
inline constexpr std::string_view NSFileSize = "NSFileSize";
inline constexpr std::string_view NSFileType = "NSFileType";

// The file system, as the application sees it. Any thread. The default manager can be
// replaced by tests with a subclass that injects faults.
class NSFileManager {
public:
    static std::shared_ptr<NSFileManager> defaultManager();
    static void setDefaultManagerForTesting(std::shared_ptr<NSFileManager> manager);

    virtual ~NSFileManager() = default;

    // Directories of the data container (NSHomeDirectory()); the user domain only.
    virtual std::vector<NSURL> URLsForDirectoryInDomains(NSSearchPathDirectory directory,
                                                         NSSearchPathDomainMask domains);
    // True when a file-system object exists at the path (a link counts when its target exists).
    virtual bool fileExistsAtPath(const std::string& path);
    // Attributes of the object itself (a link is not followed): NSFileSize, NSFileType.
    virtual std::optional<NSDictionary> attributesOfItemAtPath(const std::string& path,
                                                               NSError* error = nullptr);
    // The whole content of a regular file (a link is followed). Anything else fails at once,
    // without blocking: a FIFO, a device, a folder.
    virtual std::optional<std::string> contentsAtPath(const std::string& path,
                                                      NSError* error = nullptr);
    // Removes a file, a link (never its target) or a folder with all its content.
    virtual bool removeItemAtURL(const NSURL& url, NSError* error = nullptr);
};

// Replaces the file at path with bytes so that a reader sees either the old or the new
// content, never a torn one; the new content is on disk when this returns. The folders on the
// way are made when missing. The temporary is path.tmp-<pid>-<random>; the first successful
// write of a file in a process also removes those that writers which no longer run left
// behind (a later write in the same process does not look again).
bool writeFileAtomically(const std::string& path, std::string_view bytes, NSError* error = nullptr);
// The same for the file name in the folder that directoryFd holds open for reading: everything
// happens relative to that handle, and neither name nor the temporary is followed if it is a
// link (a link at name is replaced). Messages name the file relative to the folder.
bool writeFileAtomicallyAt(int directoryFd, const std::string& name, std::string_view bytes,
                           NSError* error = nullptr);
// Makes the next write of every file look for dead writers' temporaries again, as in a new
// process.
void forgetTemporariesScanForTesting();
