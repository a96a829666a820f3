/*
 * Round-trips values through the binary and XML property-list writers (binaryPropertyListData,
 * xmlPropertyListData) and reads them back with propertyListFromData, which takes either format
 * and returns std::nullopt for anything it refuses. everyKind builds one sample value that many
 * tests share. binaryList assembles binary lists by hand, so the reader can be fed encodings and
 * damage that the writer never produces. Writers report what they cannot hold by throwing
 * std::invalid_argument, and propertyListRefusal gives the reason without writing. Nesting is
 * capped at 512 containers around a leaf, and both formats check this when writing and when
 * reading.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/BinaryPropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Optional;
using ::testing::StartsWith;

namespace {

// Every kind of value, with the awkward members of each kind.
Value everyKind(bool wholeSecondDates) {
    // Only the "date" entry depends on the flag: it is 700000000.0 when whole seconds are asked
    // for and 700000000.25 otherwise. The rest mixes empty containers, markup characters,
    // multi-byte UTF-8, raw bytes including zero, and integers at both int64 limits.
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
    // A binary list always starts with the eight-byte marker bplist00, which is how the reader
    // tells it from XML.
    EXPECT_THAT(bytes, StartsWith("bplist00"));
    EXPECT_EQ(propertyListFromData(bytes), value);
}

TEST(PropertyList, DictionaryRootIsWrittenAsTheSameValue) {
    const Value value = everyKind(/*wholeSecondDates=*/false);
    // Passing the NSDictionary itself must give exactly the bytes that passing the Value holding
    // it gives.
    EXPECT_EQ(binaryPropertyListData(*value.asDictionary()), binaryPropertyListData(value));
}

// The binary format keeps what XML cannot: any date, U+0000 in text and keys.
TEST(PropertyList, BinaryRoundTripKeepsTheEdgesOfEveryKind) {
    using namespace std::string_literals;
    // The unsigned integers sit at 2^63 and above, beyond what int64 holds. The two keys differ
    // only after an embedded zero, so they are built with the s suffix to keep that zero. Each
    // 70000-character text is past 65535, so its length cannot fit in two bytes.
    const Value value(NSDictionary{
        {"dates", Value(NSArray{Value(NSDate{-63114076800.0}), Value(NSDate{-2545775999.75}),
                                Value(NSDate{3124137600.5}), Value(NSDate{1e-6})})},
        {"unsigned", Value(NSArray{Value(std::uint64_t{1} << 63),
                                   Value(std::numeric_limits<std::uint64_t>::max())})},
        {"a\0b"s, Value("a\0b"s)},
        {"a\0c"s, Value("\0\xF0\x9F\x98\x80\0"s)},
        {"long", Value(NSArray(20, Value(std::string(70000, 'x'))))},
    });
    // Value equality is the whole check here, so each entry must come back with its kind and every
    // byte intact.
    EXPECT_EQ(propertyListFromData(binaryPropertyListData(value)), value);
}

TEST(PropertyList, BinaryWriterWritesEachDistinctValueOnce) {
    const Value entry(NSDictionary{{"text", Value(std::string(1000, 't'))}, {"n", Value(1)}});
    const Value repeated(NSArray(1000, entry));
    const std::string bytes = binaryPropertyListData(repeated);
    // Without sharing, 1000 copies of the 1000-byte text alone would come to about 1,000,000
    // bytes, far above the 4000-byte bound.
    EXPECT_LT(bytes.size(), 4000u); // the text once, and a reference to the entry per item
    EXPECT_EQ(propertyListFromData(bytes), repeated);
    // Writing the same value twice must give identical bytes, so the writer's output cannot depend
    // on anything but the value.
    EXPECT_EQ(binaryPropertyListData(repeated), bytes);

    // Equal as numbers or as bytes, yet different values: none may stand for another.
    const Value lookalikes(NSArray{Value(1), Value(true), Value(1.0), Value(NSDate{1.0}),
                                   Value(0.0), Value(-0.0), Value(std::int64_t{-1}),
                                   Value(std::numeric_limits<std::uint64_t>::max()), Value("a"),
                                   Value(NSData{"a"}), Value(NSArray{}), Value(NSDictionary{})});
    // Each pair here compares equal by number or by bytes (1 and true, 0.0 and -0.0, -1 and the
    // all-ones uint64, text and data "a"), so a writer that merged objects by such equality would
    // change the kind of some item.
    const auto read = propertyListFromData(binaryPropertyListData(lookalikes));
    EXPECT_EQ(read, lookalikes);
    ASSERT_TRUE(read && read->asArray());
    // Equality alone may not tell 0.0 from -0.0, so the sign bits of items 4 and 5 are checked
    // directly.
    EXPECT_FALSE(std::signbit(*read->asArray()->at(4).asReal()));
    EXPECT_TRUE(std::signbit(*read->asArray()->at(5).asReal()));
}

// Thousands of values alike in kind and length, and in all but their last bytes: a writer that
// took alike for equal (a shared hash, a shared start) would make some of them one.
TEST(PropertyList, BinaryWriterKeepsApartValuesThatDifferOnlyAtTheirEnd) {
    NSArray values;
    for (int i = 0; i < 2000; ++i) {
        // 10000 + i stays five digits for i below 2000, so every text is exactly 45 characters and
        // only the last ones differ.
        const std::string text = std::string(40, 'x') + std::to_string(10000 + i);
        // 0x1p-52 is the gap between 1.0 and the next double, so each real is the next
        // representable value after the previous one.
        const double real = 1.0 + i * 0x1p-52; // reals one unit in the last place apart
        // Seven values per step give 14000 items, each one differing from its neighbour of the
        // same kind only at the end.
        values.insert(values.end(),
                      {Value(text), Value(NSData{text}), Value((std::int64_t{1} << 40) + i),
                       Value(real), Value(NSDate{real}), Value(NSArray{Value(text)}),
                       Value(NSDictionary{{text, Value(i)}})});
    }
    const Value value(std::move(values));
    const auto read = propertyListFromData(binaryPropertyListData(value));
    EXPECT_TRUE(read == value); // not EXPECT_EQ, which would print both in full
}

TEST(PropertyList, BinaryWriteRefusesTextThatIsNotUTF8) {
    // Invalid UTF-8 is refused whether it appears as a value or as a dictionary key.
    EXPECT_THROW(binaryPropertyListData(Value("\xFF")), std::invalid_argument);
    EXPECT_THROW(binaryPropertyListData(Value(NSDictionary{{"\xED\xA0\x80", Value(1)}})),
                 std::invalid_argument);
}

// bplist00 with the objects given as bytes, references of refSize bytes and offsets of
// offsetSize bytes; top object 0.
std::string binaryList(const std::vector<std::string>& objects, char refSize = 1,
                       char offsetSize = 2) {
    // Objects are laid out in order after the marker, and each object's starting offset is
    // recorded as it is appended.
    std::string out = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        // Offsets are written big-endian, in offsetSize bytes, most significant first.
        for (int byte = offsetSize - 1; byte >= 0; --byte) {
            offsets.push_back(static_cast<char>(out.size() >> (8 * byte)));
        }
        out += object;
    }
    const std::size_t tableOffset = out.size();
    out += offsets;
    // The trailer begins with six unused zero bytes, then the offset size and the reference size.
    out += std::string(6, '\0') + offsetSize + refSize;
    // The object count is eight bytes, of which only the low two are filled, so a list holds at
    // most 65535 objects.
    out += std::string(6, '\0') + static_cast<char>(objects.size() >> 8) +
           static_cast<char>(objects.size());
    // Eight zero bytes make object 0 the top object.
    out += std::string(8, '\0');
    // The last eight bytes give the offset table's position, again only in the low two bytes.
    out +=
        std::string(6, '\0') + static_cast<char>(tableOffset >> 8) + static_cast<char>(tableOffset);
    return out;
}

TEST(PropertyList, ReadsTheEncodingsOtherWritersChoose) {
    using namespace std::string_literals;
    // The writer never produces these forms itself, but the reader must still accept each of them.
    const std::pair<std::string, Value> cases[] = {
        {binaryList({"\x22\x3F\xA0\x00\x00"s}), Value(1.25)}, // a four-byte real
        {binaryList({"\x14"s + std::string(8, '\xFF') + std::string(7, '\xFF') + "\xFE"}),
         Value(std::int64_t{-2})},                          // a negative sixteen-byte integer
        {binaryList({"\x61\x00\xE9"s}), Value("\xC3\xA9")}, // UTF-16 text
        {binaryList({"\xA2\x01\x01"s, "\x09"s}), Value(NSArray{Value(true), Value(true)})},
        // Three-byte references and offsets, as libplist writes a store past 64 KiB.
        {binaryList({"\xA1\x00\x00\x01"s, "\x09"s}, 3, 3), Value(NSArray{Value(true)})},
    };
    for (const auto& [bytes, expected] : cases) {
        // The bytes are printed with each failure, because the expected values alone would not
        // show which case failed.
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(propertyListFromData(bytes), expected);
    }
}

TEST(PropertyList, HostileBinaryListsAreRefusedQuickly) {
    using namespace std::string_literals;
    // Forty arrays, each holding the one below it twice: 2^40 values once expanded.
    std::vector<std::string> doubling{"\xA2\x01\x01"s};
    // Object i is a two-item array that refers to object i + 1 twice, so nothing is stored twice
    // but expansion doubles at each level.
    for (int i = 1; i < 40; ++i) {
        doubling.push_back("\xA2"s + static_cast<char>(i + 1) + static_cast<char>(i + 1));
    }
    // Object 40, the leaf, is true.
    doubling.push_back("\x09"s);
    // Each list is well formed apart from one thing the reader must refuse: a loop, a blow-up, a
    // kind outside property lists, or bytes that do not match their marker.
    const std::string hostile[] = {
        binaryList({"\xA1\x00"s}), // an array holding itself
        binaryList(doubling),
        binaryList({"\x80\x01"s}),                                 // a UID
        binaryList({"\x00"s}),                                     // a null
        binaryList({"\xC1\x01"s, "\x09"s}),                        // a set
        binaryList({"\xD1\x01\x01"s, "\x09"s}),                    // a key that is not text
        binaryList({"\x5F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s}), // a count past the end
        binaryList({"\x61\xD8\x3D"s}),                             // a lone surrogate
        binaryList({"\x51\xE9"s}),                                 // "ASCII" that is not
        binaryList({"\x14"s + std::string(8, '\x01') + std::string(8, '\0')}), // 128-bit
        binaryList({"\xA1\x05"s}), // a reference past the objects
    };
    for (const std::string& bytes : hostile) {
        // Only the first 40 bytes are printed, which keeps the trace of the long doubling list
        // short.
        SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)));
        EXPECT_EQ(propertyListFromData(bytes), std::nullopt);
    }
}

// Nesting deeper than a reader recurses is neither written nor read.
TEST(PropertyList, NestingPastFiveHundredLevelsIsRefused) {
    Value nested(true);
    // 512 arrays around a leaf is the deepest list that is still written and read.
    for (int level = 0; level < 512; ++level) {
        nested = Value(NSArray{nested});
    }
    const std::string deepest = binaryPropertyListData(nested);
    EXPECT_EQ(propertyListFromData(deepest), nested);

    // Whatever the leaf: text too, which has a check of its own.
    for (const Value& leaf : {Value(true), Value("text")}) {
        Value tooDeep(leaf);
        // One more level, 513, must be refused by every path.
        for (int level = 0; level < 513; ++level) {
            tooDeep = Value(NSArray{tooDeep});
        }
        // propertyListRefusal names the problem without writing; the writer then throws for the
        // same value.
        EXPECT_THAT(propertyListRefusal(tooDeep), Optional(HasSubstr("nested")));
        EXPECT_THROW(binaryPropertyListData(tooDeep), std::invalid_argument);
    }
    // As another writer would write it.
    const auto arraysAroundTrue = [](int arrays) {
        std::vector<std::string> objects;
        for (int i = 0; i < arrays; ++i) {
            // Object i is a one-item array referring to object i + 1 with a two-byte big-endian
            // reference, because indexes pass 255.
            objects.push_back(std::string("\xA1") + static_cast<char>((i + 1) >> 8) +
                              static_cast<char>(i + 1));
        }
        objects.push_back("\x09");
        return binaryList(objects, 2);
    };
    EXPECT_EQ(propertyListFromData(arraysAroundTrue(512)), nested);
    EXPECT_EQ(propertyListFromData(arraysAroundTrue(513)), std::nullopt);

    // A shared value counts at its deepest place: a chain of 500 arrays, held by the top and
    // again under a chain of `above` more.
    const auto sharedChain = [](int above) {
        using namespace std::string_literals;
        const auto array = [](int item) {
            return std::string("\xA1") + static_cast<char>(item >> 8) + static_cast<char>(item);
        };
        // With two-byte references, object 0 holds objects 1 and 502. Objects 1 to 500 each hold
        // the next one, and object 501 is true.
        std::vector<std::string> objects{"\xA2\x00\x01\x01\xF6"s}; // [1, 502]
        for (int i = 1; i <= 500; ++i) {
            objects.push_back(array(i + 1));
        }
        objects.push_back("\x09");
        for (int i = 502; i < 502 + above; ++i) {
            // The chain of `above` arrays starting at 502 ends by pointing back to object 1.
            objects.push_back(array(i + 1 < 502 + above ? i + 1 : 1));
        }
        return binaryList(objects, 2);
    };
    // Through object 502 the path is the top array, 11 more arrays and then the 500 shared ones:
    // 512 arrays in all, which is allowed. With 12 more it is 513, so the list is refused, even
    // though the shorter path to the same objects is fine.
    EXPECT_TRUE(propertyListFromData(sharedChain(11)).has_value());
    EXPECT_EQ(propertyListFromData(sharedChain(12)), std::nullopt);
}

TEST(PropertyList, XMLRoundTripKeepsEveryKind) {
    const Value value = everyKind(/*wholeSecondDates=*/false);
    const std::string bytes = xmlPropertyListData(value);
    // XML output starts with the declaration, which the reader uses to tell it from binary.
    EXPECT_THAT(bytes, StartsWith("<?xml"));
    EXPECT_EQ(propertyListFromData(bytes), value);
}

// XML keeps what a 32-bit date or a signed-only integer would change; only U+0000 it cannot hold.
TEST(PropertyList, XMLRoundTripKeepsTheEdgesOfEveryKind) {
    // All 256 byte values go into one data item, so the Base64 encoding is checked for every byte.
    std::string everyByte;
    for (int b = 0; b < 256; ++b) {
        everyByte.push_back(static_cast<char>(b));
    }
    const Value value(NSDictionary{
        {"dates", Value(NSArray{Value(NSDate{-63113904000.0}), // 0001-01-01
                                Value(NSDate{-63114076800.0}), // 0000-12-30
                                Value(NSDate{-1e11}),          // in the year -1168
                                Value(NSDate{-2545775999.75}), // 1920-05-01 00:00:00.25
                                Value(NSDate{0.1}), Value(NSDate{1e-6}),
                                Value(NSDate{252423993599.875}), // 9999-12-31 23:59:59.875
                                Value(NSDate{9e11 - 0.5})})},    // in the year 30520
        {"integers", Value(NSArray{Value(std::numeric_limits<std::uint64_t>::max()),
                                   Value(std::uint64_t{1} << 63),
                                   Value(std::numeric_limits<std::int64_t>::min())})},
        {"reals", Value(NSArray{Value(0.1), Value(5e-324), Value(1.7976931348623157e308),
                                Value(std::numeric_limits<double>::infinity()),
                                Value(-std::numeric_limits<double>::infinity())})},
        {"texts", Value(NSArray{Value(" "), Value("\r\n"), Value("a\rb"), Value("<&>]]>'\""),
                                Value("\t\x01\x1F")})},
        {"data", Value(NSData{everyByte})},
        {"  spaced key\r\n", Value(true)},
    });
    // The texts test that whitespace, a lone carriage return, control characters and a literal
    // "]]>" are escaped well enough to survive the reader unchanged.
    EXPECT_EQ(propertyListFromData(xmlPropertyListData(value)), value);
}

TEST(PropertyList, XMLWriteRefusesWhatItCannotHold) {
    // NaN and infinite dates have no date form, and 1e13 seconds lies past the year 32767. The
    // last two are not UTF-8, as a value and as a key.
    const Value cannot[] = {
        Value(NSDate{std::numeric_limits<double>::quiet_NaN()}),
        Value(NSDate{std::numeric_limits<double>::infinity()}),
        Value(NSDate{1e13}), // past the year 32767
        Value("\xFF"),
        Value(NSDictionary{{"\xED\xA0\x80", Value(1)}}),
    };
    for (const Value& value : cannot) {
        EXPECT_THROW(xmlPropertyListData(value), std::invalid_argument);
    }
}

TEST(PropertyList, ScalarRootsRoundTrip) {
    // A root need not be a container: text, an integer and a boolean each round-trip on their own
    // in both formats.
    for (const Value& value : {Value("just text"), Value(std::int64_t{-7}), Value(false)}) {
        SCOPED_TRACE(testing::PrintToString(binaryPropertyListData(value)));
        EXPECT_EQ(propertyListFromData(binaryPropertyListData(value)), value);
        EXPECT_EQ(propertyListFromData(xmlPropertyListData(value)), value);
    }
}

TEST(PropertyList, ReadsTheXMLThatOtherToolsWrite) {
    // The DOCTYPE line and tab indentation are what common tools write, and the reader must skip
    // both.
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

// The forms other writers choose for each kind.
TEST(PropertyList, ReadsEachKindInTheFormsOtherXMLWritersChoose) {
    // Wraps a body in just the declaration and the plist element, with no DOCTYPE.
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
    };
    // Padding and whitespace inside data are both optional ("AAH/Cg" still gives four bytes).
    // Entities and CDATA join into one string, and with a repeated key the later value wins.
    const std::pair<std::string, Value> cases[] = {
        {"<integer> 42 </integer>", Value(42)},
        {"<integer>+5</integer>", Value(5)},
        {"<integer>0x1F</integer>", Value(31)},
        {"<integer>-0x10</integer>", Value(-16)},
        {"<real>+infinity</real>", Value(std::numeric_limits<double>::infinity())},
        {"<real>-inf</real>", Value(-std::numeric_limits<double>::infinity())},
        {"<real>1e3</real>", Value(1000.0)},
        {"<real>7</real>", Value(7.0)},
        {"<date>1900-01-01T00:00:00Z</date>", Value(NSDate{-3187296000.0})},
        {"<data>\n\tAAH/\n\tCg==\n</data>", Value(NSData{std::string("\0\x01\xFF\n", 4)})},
        {"<data>AAH/Cg</data>", Value(NSData{std::string("\0\x01\xFF\n", 4)})},
        {"<string/>", Value("")},
        {"<string>   </string>", Value("   ")},
        {"<string>caf&#233; &amp; <![CDATA[<raw>]]></string>", Value("caf\xC3\xA9 & <raw>")},
        {"<array>\n  <true/>\n  <false/>\n</array>", Value(NSArray{Value(true), Value(false)})},
        {"<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
         Value(NSDictionary{{"a", Value(2)}})},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(propertyListFromData(plist(body)), expected);
    }
    // NaN is never equal to itself, so it is checked with std::isnan instead of against an
    // expected Value.
    const auto nan = propertyListFromData(plist("<real>nan</real>"));
    ASSERT_TRUE(nan && nan->asReal());
    EXPECT_TRUE(std::isnan(*nan->asReal()));

    // UTF-16, as the declaration and byte-order mark say.
    std::string utf16 = "\xFF\xFE";
    for (char c : plist("<string>\x7F</string>")) {
        utf16 += std::string{c, '\0'};
    }
    EXPECT_EQ(propertyListFromData(utf16), Value("\x7F"));
}

// A value XML cannot stand for refuses the whole list, as a malformed binary one does.
TEST(PropertyList, XMLWithAValueNoPropertyListHoldsIsRefused) {
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
    };
    const auto nested = [](int levels) {
        std::string body;
        for (int i = 0; i < levels; ++i) {
            body += "<array>";
        }
        body += "<true/>";
        for (int i = 0; i < levels; ++i) {
            body += "</array>";
        }
        return body;
    };
    // 512 nested arrays is the deepest XML accepted, matching the binary limit; nested(513) is
    // among the refused.
    EXPECT_TRUE(propertyListFromData(plist(nested(512))).has_value());
    // The integers are one past the uint64 maximum and one below the int64 minimum. 2001 is not a
    // leap year, and each other date breaks one part of the strict Z-terminated format.
    const std::string refused[] = {
        "<integer>18446744073709551616</integer>",
        "<integer>-9223372036854775809</integer>",
        "<integer>12abc</integer>",
        "<integer></integer>",
        "<real>1.5x</real>",
        "<date>2001-02-29T00:00:00Z</date>",
        "<date>2001-01-01T24:00:00Z</date>",
        "<date>2001-01-01T00:-1:00Z</date>",
        "<date>2001-01-01 00:00:00Z</date>",
        "<date>2001-01-01T00:00:00</date>",
        "<date>2001-01-01T00:00:00.Z</date>",
        "<date>01-01-01T00:00:00Z</date>",
        "<data>A</data>",
        "<data>AA=A</data>",
        "<data>AA!A</data>",
        "<true>yes</true>",
        "<set/>",
        "<string><b/></string>",
        "<string>\xFF</string>",
        "<dict><key>a</key></dict>",
        "<dict><string>a</string><true/></dict>",
        "<dict><key>\xFF</key><true/></dict>",
        "<array>text<true/></array>",
        "<true/><true/>",
        "",
        nested(513),
    };
    for (const std::string& body : refused) {
        SCOPED_TRACE(body);
        EXPECT_EQ(propertyListFromData(plist(body)), std::nullopt);
    }
    // A root without the plist element is refused even when its body is valid.
    EXPECT_EQ(propertyListFromData("<?xml version=\"1.0\"?><dict/>"), std::nullopt);
}

TEST(PropertyList, GarbageIsNoPropertyList) {
    const std::string binary = binaryPropertyListData(everyKind(false));
    // The binary list and the XML list are written from the two date variants of everyKind; both
    // are only cut into pieces below.
    const std::string xml = xmlPropertyListData(everyKind(true));
    // Cutting a list in half, or taking the last ten bytes off the binary one and so part of its
    // trailer, must be refused, not read in part.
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
