/*
 * Tests the file manager and the atomic write helpers against a real directory tree that a fresh
 * TestContainer holds for each test. Each test builds files, folders and links with
 * std::filesystem or the container, calls the code under test, then checks what is on disk with
 * std::filesystem, contentsAtPath or namesIn. The scan for a dead writer's temporaries runs only
 * at the process's first write of a given file. Tests that inspect temporaries therefore call
 * forgetTemporariesScanForTesting first, so an earlier test's writes do not hide the scan. The
 * tests shape a writer's temporary as the target's name, then ".tmp-", the writer's pid and a
 * further number.
 */
#include "platform/foundation/NSFileManager.h"

#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::IsEmpty;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    // Joins a relative name onto the container root with a plain slash and no normalising, so
    // "a/b" becomes root + "/a/b".
    std::string path(const std::string& relative) const {
        return container.root() + "/" + relative;
    }
    NSURL url(const std::string& relative) const { return NSURL::fileURLWithPath(path(relative)); }
    // Lists only the names directly in the folder, in directory order. Checks therefore use
    // IsEmpty, UnorderedElementsAre or a one-name ElementsAre. A missing folder makes
    // directory_iterator throw.
    static std::vector<std::string> namesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Members are built in declaration order, so the container exists before the file manager is
    // constructed.
    TestContainer container;
    NSFileManager files;
};

TEST_F(FileManagerTest, DocumentsAreInTheHomeDirectory) {
    const auto urls = files.URLsForDirectoryInDomains(NSSearchPathDirectory::NSDocumentDirectory,
                                                      NSSearchPathDomainMask::NSUserDomainMask);
    // ASSERT rather than EXPECT, because front() on an empty vector would be undefined.
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls.front().path(), container.documents());
}

TEST_F(FileManagerTest, ExistenceFollowsLinks) {
    container.writeFile("file", "x");
    fs::create_directories(path("folder"));
    fs::create_symlink(path("file"), path("link"));
    // The target "gone" is never created, so this link dangles.
    fs::create_symlink(path("gone"), path("dangling"));

    EXPECT_TRUE(files.fileExistsAtPath(path("file")));
    EXPECT_TRUE(files.fileExistsAtPath(path("folder")));
    EXPECT_TRUE(files.fileExistsAtPath(path("link")));
    // Existence is judged on the link's target, so a dangling link counts as missing while a link
    // to a file counts as present.
    EXPECT_FALSE(files.fileExistsAtPath(path("dangling")));
    EXPECT_FALSE(files.fileExistsAtPath(path("missing")));
}

TEST_F(FileManagerTest, AttributesDescribeTheItemItself) {
    // Uses 5000 bytes so the link check below can tell a followed link (5000) from an unfollowed
    // one (the length of the target path).
    container.writeFile("file", std::string(5000, 'x'));
    container.writeFile("empty", "");
    fs::create_symlink(path("file"), path("link"));

    const auto file = files.attributesOfItemAtPath(path("file"));
    ASSERT_TRUE(file);
    EXPECT_EQ(valueForKey(*file, NSFileSize)->unsignedIntegerValue(), 5000u);
    EXPECT_EQ(*valueForKey(*file, NSFileType), Value("NSFileTypeRegular"));

    // An empty file still carries NSFileSize, with the value 0. The dereference assumes the
    // attributes are present.
    EXPECT_EQ(valueForKey(*files.attributesOfItemAtPath(path("empty")), NSFileSize)
                  ->unsignedIntegerValue(),
              0u);

    // A link is not followed: its size is the length of the target path, not 5000.
    const auto link = files.attributesOfItemAtPath(path("link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(*valueForKey(*link, NSFileType), Value("NSFileTypeSymbolicLink"));
    EXPECT_EQ(valueForKey(*link, NSFileSize)->unsignedIntegerValue(), path("file").size());

    // The container root itself reports the directory type.
    EXPECT_EQ(*valueForKey(*files.attributesOfItemAtPath(container.root()), NSFileType),
              Value("NSFileTypeDirectory"));
}

TEST_F(FileManagerTest, AttributesOfAMissingItemFail) {
    // On failure the error is filled in the POSIX domain, with the errno of the failed lookup as
    // its code, here ENOENT.
    NSError error;
    EXPECT_EQ(files.attributesOfItemAtPath(path("missing"), &error), std::nullopt);
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileManagerTest, ContentsAreReadWhole) {
    // Starts with a NUL and a 0xFF byte and runs past 100000 bytes. A read that stopped at NUL,
    // rejected non-UTF-8 or returned a partial buffer would not match.
    const std::string bytes = std::string("\0\xFF", 2) + std::string(100000, 'z');
    container.writeFile("file", bytes);
    EXPECT_EQ(files.contentsAtPath(path("file")), bytes);
    // A missing file gives nullopt, not an empty string.
    EXPECT_EQ(files.contentsAtPath(path("missing")), std::nullopt);
}

TEST_F(FileManagerTest, RemovesAFolderWithAllItsContent) {
    // Nested folders and a link inside the folder to be removed, plus a sibling file outside it
    // that must survive.
    container.writeFile("ota/active/index.bundle", "x");
    container.writeFile("ota/active/assets/deep/logo.png", "png");
    fs::create_symlink(path("ota/active/index.bundle"), path("ota/active/link"));
    container.writeFile("ota/keep.txt", "keep");

    NSError error;
    // localizedDescription is streamed into the message only when the expectation fails.
    EXPECT_TRUE(files.removeItemAtURL(url("ota/active"), &error)) << error.localizedDescription;

    EXPECT_FALSE(container.exists("ota/active"));
    EXPECT_TRUE(container.exists("ota/keep.txt"));
}

TEST_F(FileManagerTest, RemovingALinkLeavesItsTargetAlone) {
    container.writeFile("target/index.bundle", "x");
    fs::create_directories(path("links"));
    // A link to a directory. Removal must unlink the link itself rather than descend into the
    // target.
    fs::create_directory_symlink(path("target"), path("links/folder"));
    fs::create_symlink(path("target/index.bundle"), path("links/file"));
    fs::create_symlink(path("nowhere"), path("links/dangling"));

    // Each kind of link (to a folder, to a file, dangling) is removed as the link itself.
    // SCOPED_TRACE names the one that failed.
    for (const char* link : {"links/folder", "links/file", "links/dangling"}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(files.removeItemAtURL(url(link)));
        EXPECT_FALSE(container.exists(link));
    }
    EXPECT_THAT(namesIn(path("links")), IsEmpty());
    // The target file behind the removed link still holds "x".
    EXPECT_EQ(files.contentsAtPath(path("target/index.bundle")), "x");
}

TEST_F(FileManagerTest, RemovingAMissingItemFails) {
    NSError error;
    EXPECT_FALSE(files.removeItemAtURL(url("missing"), &error));
    // A missing item is reported in the Cocoa domain with code 4, unlike attributesOfItemAtPath,
    // which reports in the POSIX domain.
    EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
    EXPECT_EQ(error.code, 4);
    // Without an error pointer the call still just returns false.
    EXPECT_FALSE(files.removeItemAtURL(url("missing")));
}

TEST_F(FileManagerTest, AtomicWriteReplacesTheContentAndLeavesNoTemporaryFile) {
    // The old content is longer than the new, so a write that did not truncate would leave a tail
    // behind.
    container.writeFile("prefs/store.plist", "old content that is longer than the new one");

    NSError error;
    ASSERT_TRUE(writeFileAtomically(path("prefs/store.plist"), "new", &error))
        << error.localizedDescription;

    EXPECT_EQ(files.contentsAtPath(path("prefs/store.plist")), "new");
    // Only the target remains in the folder; no temporary is left beside it.
    EXPECT_THAT(namesIn(path("prefs")), ::testing::ElementsAre("store.plist"));
}

// The process id of a process that has ended.
pid_t deadProcess() {
    // The child exits at once and waitpid reaps it, so the returned pid names no running process.
    // The system may still hand that pid out again later.
    const pid_t pid = ::fork();
    // _exit skips the parent's atexit handlers and stdio flushing in the forked child.
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A writer killed mid-write leaves its temporary; the process's first write of the file
// removes it, but never the temporary of a writer that still runs, nor anything of another
// file.
TEST_F(FileManagerTest, AtomicWriteRemovesTheTemporariesOfWritersThatNoLongerRun) {
    // Resets the once-per-process scan, so the write below counts as this process's first write of
    // store.plist.
    forgetTemporariesScanForTesting();
    const pid_t dead = deadProcess();
    // A failed fork yields a negative pid, which would make the names built from it meaningless.
    ASSERT_GT(dead, 0);
    const std::string deadWriter = "store.plist.tmp-" + std::to_string(dead) + "-12345";
    const std::string liveWriter = "store.plist.tmp-" + std::to_string(::getpid()) + "-678";
    // Must survive: this process's own temporary, a dead writer's temporary of another file, and
    // names whose pid part is not a number or is empty.
    const std::string kept[] = {liveWriter, "other.plist.tmp-" + std::to_string(dead) + "-1",
                                "store.plist.tmp-notapid", "store.plist.tmp-"};
    container.writeFile("prefs/" + deadWriter, std::string(1000, 'x'));
    for (const auto& name : kept) {
        container.writeFile("prefs/" + name, "x");
    }

    ASSERT_TRUE(writeFileAtomically(path("prefs/store.plist"), "new"));

    // Only the 1000-byte temporary of the dead writer of store.plist is gone.
    EXPECT_THAT(namesIn(path("prefs")),
                ::testing::UnorderedElementsAre("store.plist", kept[0], kept[1], kept[2], kept[3]));
}

// A dead writer's temporary that turns up after the process's first write of the file stays
// until the next process.
TEST_F(FileManagerTest, AtomicWriteLooksForDeadWritersTemporariesOncePerProcess) {
    forgetTemporariesScanForTesting();
    ASSERT_TRUE(writeFileAtomically(path("prefs/store.plist"), "first"));
    // Created after the first write of store.plist, so that file's scan has already run.
    const std::string deadWriter = "store.plist.tmp-" + std::to_string(deadProcess()) + "-1";
    container.writeFile("prefs/" + deadWriter, "x");

    ASSERT_TRUE(writeFileAtomically(path("prefs/store.plist"), "second"));
    // The second write does not scan again, so the dead writer's temporary stays.
    EXPECT_THAT(namesIn(path("prefs")), ::testing::UnorderedElementsAre("store.plist", deadWriter));

    // The first write of another file looks for its own.
    const std::string otherDeadWriter = "other.plist.tmp-" + std::to_string(deadProcess()) + "-1";
    container.writeFile("prefs/" + otherDeadWriter, "x");
    // The first write of other.plist scans for other.plist's temporaries only. store.plist's
    // leftover stays.
    ASSERT_TRUE(writeFileAtomically(path("prefs/other.plist"), "other"));
    EXPECT_THAT(namesIn(path("prefs")),
                ::testing::UnorderedElementsAre("store.plist", "other.plist", deadWriter));

    forgetTemporariesScanForTesting(); // as in the next process
    ASSERT_TRUE(writeFileAtomically(path("prefs/store.plist"), "third"));
    EXPECT_THAT(namesIn(path("prefs")),
                ::testing::UnorderedElementsAre("store.plist", "other.plist"));
}

// The write goes where the handle leads, whatever the path names by then, and replaces a link
// at the name instead of writing through it.
TEST_F(FileManagerTest, AtomicWriteInAFolderHandleActsRelativeToTheHandle) {
    fs::create_directories(path("folder"));
    container.writeFile("elsewhere/target", "kept");
    // The descriptor keeps naming this folder after the rename to "moved". A link to elsewhere
    // then takes the old name, so a path-based write would land in elsewhere.
    const int folder = ::open(path("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    fs::rename(path("folder"), path("moved"));
    fs::create_directory_symlink(path("elsewhere"), path("folder"));
    // A link inside the folder to a file that must stay untouched.
    fs::create_symlink(path("elsewhere/target"), path("moved/link"));

    NSError error;
    // Takes a directory descriptor and a name relative to it rather than a full path.
    EXPECT_TRUE(writeFileAtomicallyAt(folder, "new", "new", &error)) << error.localizedDescription;
    EXPECT_TRUE(writeFileAtomicallyAt(folder, "link", "replaced", &error))
        << error.localizedDescription;
    ::close(folder);

    EXPECT_EQ(files.contentsAtPath(path("moved/new")), "new");
    EXPECT_EQ(files.contentsAtPath(path("moved/link")), "replaced");
    // The link was replaced by a regular file, not written through.
    EXPECT_FALSE(fs::is_symlink(path("moved/link")));
    // Nothing was created in elsewhere, not even a temporary.
    EXPECT_THAT(namesIn(path("elsewhere")), ::testing::ElementsAre("target"));
    EXPECT_EQ(files.contentsAtPath(path("elsewhere/target")), "kept");
}

TEST_F(FileManagerTest, AtomicWriteCreatesMissingFolders) {
    // Six bytes starting with NUL, written to a path whose parents a/b do not exist yet.
    ASSERT_TRUE(writeFileAtomically(path("a/b/c.txt"), std::string("\0bytes", 6)));
    EXPECT_EQ(files.contentsAtPath(path("a/b/c.txt")), std::string("\0bytes", 6));
}

TEST_F(FileManagerTest, AtomicWriteIntoAFileFailsAndCleansUp) {
    // The parent of the target is a regular file, so nothing can be created below it.
    container.writeFile("plain", "x");
    NSError error;
    // Creating a folder below a regular file fails, and the failure is reported in the POSIX
    // domain.
    EXPECT_FALSE(writeFileAtomically(path("plain/store.plist"), "bytes", &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");

    // A folder in the way of the rename: the temporary file must not be left behind.
    fs::create_directories(path("dir/store.plist/inner"));
    EXPECT_FALSE(writeFileAtomically(path("dir/store.plist"), "bytes", &error));
    // The rename onto a non-empty folder fails. Only that folder is left in dir, so the temporary
    // was removed.
    EXPECT_THAT(namesIn(path("dir")), ::testing::ElementsAre("store.plist"));
}

} // namespace
