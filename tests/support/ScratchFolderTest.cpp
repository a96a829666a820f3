#include "tests/support/ScratchFolder.h"

#include "tests/support/TestContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

TEST(ScratchFolder, ContainersAreMadeInsideIt) {
    TestContainer container;
    EXPECT_EQ(std::filesystem::path(container.root()).parent_path(), testScratchFolder());
    EXPECT_EQ(std::filesystem::path(testScratchFolder()).filename().string().rfind("app-test-", 0),
              0u);
}

// A child that dies skips every destructor; its container must still be where the parent's
// clean-up at exit finds it.
TEST(ScratchFolderDeathTest, ChildrenMakeTheirContainersInTheParentsFolder) {
    for (const char* style : {"threadsafe", "fast"}) {
        SCOPED_TRACE(style);
        GTEST_FLAG_SET(death_test_style, style);
        EXPECT_DEATH(
            {
                TestContainer container;
                std::cerr << "container " << container.root() << "\n";
                std::abort();
            },
            "container " + testScratchFolder() + "/container-");
    }
}

} // namespace
