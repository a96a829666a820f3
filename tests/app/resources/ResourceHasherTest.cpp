/*
 * Tests that ResourceHasher keeps the boundaries between combined texts and lets feeding continue
 * after a finalize, which leaves its state unchanged.
 */
#include "app/resources/ResourceHasher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace {

// Feeds the parts in order into a hasher seeded with 0, so the tests below compare like with like.
std::uint64_t hashOf(std::initializer_list<std::string_view> parts) {
    ResourceHasher hasher(0);
    for (const auto part : parts) {
        hasher.combine(part);
    }
    return hasher.finalize();
}

TEST(ResourceHasherTest, AdjacentTextsDoNotRunTogether) {
    EXPECT_NE(hashOf({"ab", "c"}), hashOf({"a", "bc"}));
    // An empty part still counts, so moving it from last to first must change the hash.
    EXPECT_NE(hashOf({"abc", ""}), hashOf({"", "abc"}));
}

TEST(ResourceHasherTest, FeedingGoesOnAfterFinalize) {
    ResourceHasher hasher(0);
    hasher.combine("a");
    const auto first = hasher.finalize();
    EXPECT_EQ(hasher.finalize(), first);

    hasher.combine("b");
    EXPECT_EQ(hasher.finalize(), hashOf({"a", "b"}));
}

} // namespace
