#include "platform/react/BundleFileSystem.h"

#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Intermediates = BundleFileSystem::Intermediates;

class BundleFileSystemTest : public ::testing::Test {
protected:
    // A location in the container, as the bundle would name it.
    std::string url(const std::string& relative) const {
        return "file://" + container.home() + "/" + relative;
    }

    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const BundleFileSystemError& error) {
            return error.what();
        }
        return "(no error)";
    }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestContainer container;
    const BundleFileSystem files{container.home()};
    // Beside the container, where nothing may reach.
    const fs::path outside = fs::path(container.root()) / "outside";
};

TEST_F(BundleFileSystemTest, LocationsOutsideTheContainerAreRefusedByEveryOperation) {
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, container.documents() + "/link");
    const std::string home = container.home();
    const struct {
        std::string uri;
        const char* why;
    } cases[] = {
        {"file://" + outside.string() + "/x", "is outside the app's data container"},
        {"file://" + home, "is outside the app's data container"},
        {"file://" + home + "-sibling/x", "is outside the app's data container"},
        {url("Documents/../../outside/x"), "contains a '..' component"},
        {url("Documents/%2E%2E/%2E%2E/outside/x"), "contains a '..' component"},
        {url("Documents/link/x"), "passes through a symbolic link"},
        {url("Documents/link/deeper/x"), "passes through a symbolic link"},
        {home + "/Documents/x", "is not a file:// URL"},
        {"https://example.com" + home + "/Documents/x", "is not a file:// URL"},
        {"file://host" + home + "/Documents/x", "names a host"},
        {url("Documents/x?y"), "has a query or a fragment"},
        {url("Documents/x%zz"), "is not a well-formed file URL"},
        {url("Documents/x%00y"), "is not a well-formed file URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_THAT(errorOf([&] { files.writeFile(c.uri, "text"); }), HasSubstr(c.why));
        EXPECT_THAT(errorOf([&] { files.makeDirectory(c.uri, Intermediates::Create); }),
                    HasSubstr(c.why));
        EXPECT_THAT(errorOf([&] { files.deleteItem(c.uri); }), HasSubstr(c.why));
    }
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(BundleFileSystemTest, DeletingALinkRemovesTheLinkNotWhatItPointsTo) {
    fs::create_directories(outside);
    std::ofstream(outside / "keep") << "kept";
    fs::create_directory_symlink(outside, container.documents() + "/link");

    files.deleteItem(url("Documents/link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(container.documents() + "/link")));
    EXPECT_EQ(contents(outside / "keep"), "kept");
}

TEST_F(BundleFileSystemTest, WriteReplacesTheFileInAnExistingFolder) {
    files.writeFile(url("Documents/a%20b.txt"), "first");
    files.writeFile(url("Documents/a%20b.txt"), "second");
    EXPECT_EQ(contents(container.documents() + "/a b.txt"), "second");

    EXPECT_THAT(errorOf([&] { files.writeFile(url("Documents/ota/active/x"), "text"); }),
                HasSubstr("is in a folder that does not exist"));
    EXPECT_FALSE(fs::exists(container.documents() + "/ota"));
}

TEST_F(BundleFileSystemTest, MakeDirectoryMakesIntermediatesOnlyWhenAsked) {
    const std::string ota = url("Documents/ota/active");
    EXPECT_THAT(errorOf([&] { files.makeDirectory(ota, Intermediates::MustExist); }),
                HasSubstr("is in a folder that does not exist"));

    files.makeDirectory(ota, Intermediates::Create);
    EXPECT_TRUE(fs::is_directory(container.documents() + "/ota/active"));
    files.makeDirectory(ota, Intermediates::Create); // already there: fine
    EXPECT_THAT(errorOf([&] { files.makeDirectory(ota, Intermediates::MustExist); }),
                HasSubstr("already exists"));

    files.makeDirectory(url("Documents/ota/next"), Intermediates::MustExist);
    EXPECT_TRUE(fs::is_directory(container.documents() + "/ota/next"));
}

TEST_F(BundleFileSystemTest, DeleteRemovesAFolderWithItsContent) {
    files.makeDirectory(url("Documents/ota/active"), Intermediates::Create);
    files.writeFile(url("Documents/ota/active/index.bundle"), "x");

    files.deleteItem(url("Documents/ota"));
    EXPECT_FALSE(fs::exists(container.documents() + "/ota"));
    EXPECT_TRUE(fs::is_directory(container.documents()));
    EXPECT_THAT(errorOf([&] { files.deleteItem(url("Documents/ota")); }),
                HasSubstr("does not exist"));
}

} // namespace
