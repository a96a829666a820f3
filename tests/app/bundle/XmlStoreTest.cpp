/*
 * Checks that a pick rewrites a defaults store written as XML into a binary property list without
 * losing any value. The fixture store holds dates with fractional seconds far from the present and
 * integers at both ends of the 64-bit range, next to a counter of 1. After chooseBundleURL raises
 * the counter to 2, the test decodes the file's bytes and reloads the defaults, and expects
 * exactly the same values both ways.
 */
#include "app/bundle/BundleChooser.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using ::testing::StartsWith;

namespace {

const std::string kStore = "home/Library/Preferences/dev.example.app.plist";

// A store that another tool wrote as XML, with the values that a 32-bit date or a signed-only
// integer would change.
constexpr const char* kXmlStore = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>dates</key>
	<array>
		<date>0001-01-01T00:00:00.125Z</date>
		<date>1900-02-28T12:30:15.25Z</date>
		<date>2100-12-31T23:59:59.5Z</date>
		<date>9999-12-31T23:59:59.875Z</date>
	</array>
	<key>largest</key>
	<integer>18446744073709551615</integer>
	<key>ota_consecutive_crashes</key>
	<integer>1</integer>
	<key>smallest</key>
	<integer>-9223372036854775808</integer>
</dict>
</plist>
)";

// The pick writes the counter back: the store is then binary and holds every value exactly.
TEST(XmlStoreTest, PickKeepsEveryValueOfAnXmlStoreAndWritesItBinary) {
    TestContainer container;
    TaskEnvironment tasks;
    container.writeFile(kStore, kXmlStore);
    container.reloadDefaults();
    // The stamp fits the app version, so the request picks the OTA bundle and writes the counter
    // back.
    container.installOTA();

    ASSERT_TRUE(chooseBundleURL().has_value());

    const auto bytes = NSFileManager().contentsAtPath(container.root() + "/" + kStore);
    ASSERT_TRUE(bytes.has_value());
    // bplist00 opens a binary property list, so the store was not written back as XML.
    EXPECT_THAT(*bytes, StartsWith("bplist00"));
    // NSDate values are seconds held as doubles. A time .125 s past a whole second before the
    // reference becomes a negative value ending in .875, so every fraction must match exactly.
    const NSDictionary expected{
        {"dates", Value(NSArray{Value(NSDate{-63113903999.875}), Value(NSDate{-3182239784.75}),
                                Value(NSDate{3155673599.5}), Value(NSDate{252423993599.875})})},
        {"largest", Value(std::numeric_limits<std::uint64_t>::max())},
        {"ota_consecutive_crashes", Value(2)},
        {"smallest", Value(std::numeric_limits<std::int64_t>::min())},
    };
    EXPECT_EQ(propertyListFromData(*bytes), Value(expected));
    container.reloadDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->dictionaryRepresentation(), expected);
}

} // namespace
