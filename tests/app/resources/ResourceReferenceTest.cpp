/*
 * Typed tests hold ColorResource and ImageResource to one set of rules. Names compare by canonical
 * equivalence, so a precomposed and a decomposed accent match while letter case does not. Names
 * are compared before bundles, and when they match the left bundle's isEqual decides. Equal values
 * must hash alike through hashValue, std::hash and hashInto. hashInto feeds the canonical name and
 * then the bundle's hash into a ResourceHasher.
 */
#include "app/resources/ColorResource.h"
#include "app/resources/ImageResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

using ::testing::_;
using ::testing::Ref;
using ::testing::Return;

namespace {

// A colour never compares with an image, even one made from the same parts.
static_assert(!std::equality_comparable_with<ColorResource, ImageResource>);

const std::string kPrecomposed = "caf\xC3\xA9"; // "café" with U+00E9
const std::string kDecomposed = "cafe\xCC\x81"; // "cafe" and U+0301, the combining acute accent

// Each call makes a new bundle object, so two calls with one path give the distinct-object case
// that Bundles::SameFolder needs.
std::shared_ptr<NSBundle> bundleAt(std::string path) {
    return std::make_shared<NSBundle>(std::move(path));
}

// A bundle whose equality answer is scripted, to see whether and how it is asked.
class MockBundle : public NSBundle {
public:
    MockBundle() : NSBundle("/app/Mock.bundle") {}
    // Mocked so that tests can script the answer and check whether isEqual is called, how often
    // and with which argument.
    MOCK_METHOD(bool, isEqual, (const NSBundle& other), (const, override));
};

// Shared means one bundle object for both values, SameFolder two objects for one path, and
// OtherFolder two objects for different paths.
enum class Bundles { Shared, SameFolder, OtherFolder };

struct EqualityCase {
    const char* rule;
    std::string nameA;
    std::string nameB;
    Bundles bundles;
    bool equal;
};

// Colours and images keep the same rules, each with its own operators.
template <class Resource> class ResourceReferenceTest : public ::testing::Test {};
using ResourceTypes = ::testing::Types<ColorResource, ImageResource>;
TYPED_TEST_SUITE(ResourceReferenceTest, ResourceTypes);

TYPED_TEST(ResourceReferenceTest, EqualByCanonicalNameThenByBundleAndEqualValuesHashAlike) {
    const EqualityCase cases[] = {
        {"same name, same bundle", "Logo", "Logo", Bundles::Shared, true},
        {"precomposed and decomposed accent", kPrecomposed, kDecomposed, Bundles::Shared, true},
        {"two bundle objects for one folder", "Logo", "Logo", Bundles::SameFolder, true},
        {"letter case differs", "Logo", "logo", Bundles::Shared, false},
        {"bundles of different folders", "Logo", "Logo", Bundles::OtherFolder, false},
        {"different names", "Logo", "Banner", Bundles::Shared, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto bundleA = bundleAt("/app/App.app");
        // Picks bundle B for the case: bundle A itself, a second object for the same folder, or a
        // bundle of another folder.
        const auto bundleB = c.bundles == Bundles::Shared       ? bundleA
                             : c.bundles == Bundles::SameFolder ? bundleAt("/app/App.app")
                                                                : bundleAt("/app/Other.bundle");
        const TypeParam a(c.nameA, bundleA);
        const TypeParam b(c.nameB, bundleB);

        // Both operand orders and operator!= are checked, so an asymmetric or inconsistent
        // operator fails.
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        // Equal values must hash alike; unequal values are not checked here, since a collision
        // between them is allowed.
        if (c.equal) {
            EXPECT_EQ(a.hashValue(), b.hashValue());
            EXPECT_EQ(std::hash<TypeParam>{}(a), std::hash<TypeParam>{}(b));
            // A nonzero seed shows that equal values agree for seeds other than the default one.
            ResourceHasher hasherA(7);
            ResourceHasher hasherB(7);
            a.hashInto(hasherA);
            b.hashInto(hasherB);
            EXPECT_EQ(hasherA.finalize(), hasherB.finalize());
        }
    }
}

// Names are compared first, so Times(0) proves that a name mismatch is settled without asking the
// bundle.
TYPED_TEST(ResourceReferenceTest, DifferentNamesNeverAskTheBundle) {
    const auto bundle = std::make_shared<MockBundle>();
    EXPECT_CALL(*bundle, isEqual(_)).Times(0);

    EXPECT_FALSE(TypeParam("Logo", bundle) == TypeParam("Banner", bundle));
    EXPECT_FALSE(TypeParam("Logo", bundle) == TypeParam("logo", bundle));
}

TYPED_TEST(ResourceReferenceTest, EqualNamesTakeTheAnswerOfTheLeftBundle) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        const auto left = std::make_shared<MockBundle>();
        const auto right = std::make_shared<MockBundle>();
        // The names are canonically equivalent, so only the bundle can decide: the left one is
        // asked exactly once, with the right bundle as argument, and its answer is the result.
        EXPECT_CALL(*left, isEqual(Ref(*right))).WillOnce(Return(answer));
        EXPECT_CALL(*right, isEqual(_)).Times(0);

        EXPECT_EQ(TypeParam(kPrecomposed, left) == TypeParam(kDecomposed, right), answer);
    }
}

// hashValue() with no argument must give the same result as seed 0.
TYPED_TEST(ResourceReferenceTest, PlainHashIsTheHashWithSeedZero) {
    const TypeParam value("Logo", bundleAt("/app/App.app"));
    EXPECT_EQ(value.hashValue(0), value.hashValue());
}

// The value is built from the decomposed name, but the expected hash is fed the precomposed name,
// so the name that gets hashed is its canonical form, followed by the bundle hash widened to 64
// bits.
TYPED_TEST(ResourceReferenceTest, HashFeedsTheCanonicalNameThenTheBundleHash) {
    const auto bundle = bundleAt("/app/App.app");
    const TypeParam value(kDecomposed, bundle);
    for (const std::uint64_t seed : {0ull, 42ull}) {
        SCOPED_TRACE(seed);
        ResourceHasher byHand(seed);
        byHand.combine(kPrecomposed);
        byHand.combine(static_cast<std::uint64_t>(bundle->hash()));
        ResourceHasher fed(seed);
        value.hashInto(fed);

        EXPECT_EQ(fed.finalize(), byHand.finalize());
        EXPECT_EQ(value.hashValue(seed), byHand.finalize());
    }
}

TYPED_TEST(ResourceReferenceTest, SeedChangesTheHash) {
    const TypeParam value("Logo", bundleAt("/app/App.app"));
    // Different seeds must give different hashes for the same value, and so must the default seed.
    EXPECT_NE(value.hashValue(1), value.hashValue(2));
    EXPECT_NE(value.hashValue(1), value.hashValue());
}

TYPED_TEST(ResourceReferenceTest, HashCoversNameAndBundle) {
    const auto bundle = bundleAt("/app/App.app");
    const TypeParam value("Logo", bundle);
    EXPECT_NE(value.hashValue(), TypeParam("Banner", bundle).hashValue());
    EXPECT_NE(value.hashValue(), TypeParam("Logo", bundleAt("/app/Other.bundle")).hashValue());
}

TYPED_TEST(ResourceReferenceTest, CanonicallyEquivalentNamesFindEachOtherInASet) {
    const auto bundle = bundleAt("/app/App.app");
    // The set relies on std::hash and operator== agreeing, so an equivalent name must land in the
    // same bucket.
    std::unordered_set<TypeParam> set{TypeParam(kPrecomposed, bundle)};

    EXPECT_TRUE(set.contains(TypeParam(kDecomposed, bundle)));
    // insert returns false as its second member because an equivalent element is already present.
    EXPECT_FALSE(set.insert(TypeParam(kDecomposed, bundle)).second);
    EXPECT_FALSE(set.contains(TypeParam(kPrecomposed, bundleAt("/app/Other.bundle"))));
    EXPECT_FALSE(set.contains(TypeParam("CAF\xC3\x89", bundle)));
}

// The static_assert above rules out comparing a colour with an image, yet built from the same
// parts they must hash alike, so the hash does not depend on the resource type.
TEST(ResourceReferenceTest, ColorAndImageFromTheSamePartsHashAlike) {
    const auto bundle = bundleAt("/app/App.app");
    const ColorResource color(kPrecomposed, bundle);
    const ImageResource image(kDecomposed, bundle);

    EXPECT_EQ(color.hashValue(), image.hashValue());
    EXPECT_EQ(color.hashValue(42), image.hashValue(42));
    EXPECT_EQ(std::hash<ColorResource>{}(color), std::hash<ImageResource>{}(image));
}

} // namespace
