#include "platform/foundation/PropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using ::testing::StartsWith;

namespace {

// Every kind of value, with the awkward members of each kind.
Value everyKind(bool wholeSecondDates) {
    return Value(NSDictionary{
        {"true", Value(true)},
        {"false", Value(false)},
        {"integers",
         Value(NSArray{Value(std::int64_t{0}), Value(std::int64_t{255}), Value(std::int64_t{-1}),
                       Value(std::int64_t{-4}), Value(std::int64_t{1} << 40),
                       Value(std::numeric_limits<std::int64_t>::max()),
                       Value(std::numeric_limits<std::int64_t>::min())})},
        {"reals", Value(NSArray{Value(0.0), Value(1.25), Value(-0.5), Value(3.141592653589793),
                                Value(1e-7), Value(6.02214076e23)})},
        {"texts", Value(NSArray{Value(""), Value("<&> \"quoted\" 'apostrophe'"),
                                Value("caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"),
                                Value("  spaces and\nline ends\r\n")})},
        {"data", Value(NSArray{Value(NSData{}), Value(NSData{std::string("\0\x01\xFF\n", 4)})})},
        {"date", Value(NSDate{wholeSecondDates ? 700000000.0 : 700000000.25})},
        {"dateBefore2001", Value(NSDate{-86400.0})},
        {"emptyArray", Value(NSArray{})},
        {"emptyDictionary", Value(NSDictionary{})},
        {"nested", Value(NSDictionary{{"list", Value(NSArray{Value(NSDictionary{
                                                   {"deep", Value(NSArray{Value(true)})}})})}})},
        {"key with spaces & <marks> \xC3\xA9", Value("value")},
    });
}

TEST(PropertyList, BinaryRoundTripKeepsEveryKind) {
    const Value value = everyKind(/*wholeSecondDates=*/false);
    const std::string bytes = binaryPropertyListData(value);
    EXPECT_THAT(bytes, StartsWith("bplist00"));
    EXPECT_EQ(propertyListFromData(bytes), value);
}

// XML keeps dates to the second, as on the device.
TEST(PropertyList, XMLRoundTripKeepsEveryKind) {
    const Value value = everyKind(/*wholeSecondDates=*/true);
    const std::string bytes = xmlPropertyListData(value);
    EXPECT_THAT(bytes, StartsWith("<?xml"));
    EXPECT_EQ(propertyListFromData(bytes), value);
}

TEST(PropertyList, ScalarRootsRoundTrip) {
    for (const Value& value : {Value("just text"), Value(std::int64_t{-7}), Value(false)}) {
        SCOPED_TRACE(testing::PrintToString(binaryPropertyListData(value)));
        EXPECT_EQ(propertyListFromData(binaryPropertyListData(value)), value);
        EXPECT_EQ(propertyListFromData(xmlPropertyListData(value)), value);
    }
}

TEST(PropertyList, ReadsTheXMLThatOtherToolsWrite) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleShortVersionString</key>
	<string>1.4.0</string>
	<key>counter</key>
	<integer>-3</integer>
	<key>flag</key>
	<true/>
</dict>
</plist>
)";
    EXPECT_EQ(propertyListFromData(xml),
              Value(NSDictionary{{"CFBundleShortVersionString", Value("1.4.0")},
                                 {"counter", Value(std::int64_t{-3})},
                                 {"flag", Value(true)}}));
}

TEST(PropertyList, GarbageIsNoPropertyList) {
    const std::string binary = binaryPropertyListData(everyKind(false));
    const std::string xml = xmlPropertyListData(everyKind(true));
    const std::string garbage[] = {
        "",
        "hello",
        std::string("\0\0\0\0", 4),
        "\xFF\xFE\x00\x01garbage",
        "bplist00",
        "bplist00" + std::string(64, '\xFF'),
        binary.substr(0, binary.size() / 2),
        binary.substr(0, binary.size() - 10),
        xml.substr(0, xml.size() / 2),
        "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>",
    };
    for (const std::string& bytes : garbage) {
        SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)));
        EXPECT_EQ(propertyListFromData(bytes), std::nullopt);
    }
}

} // namespace
