#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PropertyList.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/SharedStore.h"
#include "tests/support/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::Optional;
using namespace std::string_literals;

// Named, so that the unity build's other test sources' helpers are hidden here.
namespace hostile_store {
namespace {

constexpr const char* kCounterKey = "ota_consecutive_crashes";

// Sanitizers map terabytes of shadow memory up front, so that no limit on memory can be set
// under them, and they slow the code several times.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// How long a child may take before it counts as stalled: far past what a refusal takes.
constexpr std::chrono::seconds kChildBound{kSanitized ? 60 : 10};

// A marker byte with its count (kind | count, or kind | 15 and a four-byte integer).
std::string marker(std::uint8_t kind, std::uint64_t count) {
    if (count < 15) {
        return std::string(1, static_cast<char>(kind | count));
    }
    std::string out{static_cast<char>(kind | 0x0F), '\x12'};
    for (int byte = 3; byte >= 0; --byte) {
        out.push_back(static_cast<char>(count >> (8 * byte)));
    }
    return out;
}

// count references of one byte to the same object.
std::string references(std::uint8_t object, std::size_t count) {
    return std::string(count, static_cast<char>(object));
}

// bplist00 with the objects given as bytes, one-byte references and four-byte offsets; top
// object 0.
std::string binaryList(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        for (int byte = 3; byte >= 0; --byte) {
            offsets.push_back(static_cast<char>(out.size() >> (8 * byte)));
        }
        out += object;
    }
    const std::size_t tableOffset = out.size();
    out += offsets;
    out += std::string(6, '\0') + '\x04' + '\x01';
    for (std::uint64_t field :
         {std::uint64_t{objects.size()}, std::uint64_t{0}, std::uint64_t{tableOffset}}) {
        for (int byte = 7; byte >= 0; --byte) {
            out.push_back(static_cast<char>(field >> (8 * byte)));
        }
    }
    return out;
}

// A line of /proc/self/status, in kB.
long statusKilobytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":")) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// Lets this process take at most headroom more memory than it has now (soft limit only, so
// that it can be lifted again); answers the limit it had. The limit is on data rather than on
// address space: memory allocators reserve address space ahead (a thread's arena 64 MB), and
// the reserve would count as taken while it still gives memory out.
rlimit limitMemory(std::uint64_t headroom) {
    rlimit before{};
    ::getrlimit(RLIMIT_DATA, &before);
    rlimit limited = before;
    limited.rlim_cur = static_cast<rlim_t>(statusKilobytes("VmData")) * 1024 + headroom;
    ::setrlimit(RLIMIT_DATA, &limited);
    return before;
}

struct Hostile {
    const char* name;
    std::string bytes;
};

std::vector<Hostile> hostileStores() {
    // Forty arrays, each holding the one below it twice: 2^40 values once expanded.
    std::vector<std::string> doubling;
    for (int i = 0; i < 40; ++i) {
        doubling.push_back("\xA2"s + references(static_cast<std::uint8_t>(i + 1), 2));
    }
    doubling.push_back("\x09"s);
    return {
        {"root array holding itself a million times",
         binaryList({marker(0xA0, 1000000) + references(0, 1000000)})},
        // Stopped only by the depth limit, it would scan its 8.9 million references (as many
        // as the budget of a 16 MB file lets through; an unreferenced 7 MB data value fills
        // the rest) at each of 512 levels.
        {"array whose last of 8.9 million references is to itself",
         binaryList({marker(0xA0, 8900000) + references(1, 8899999) + references(0, 1), "\x09"s,
                     marker(0x40, 7100000) + std::string(7100000, 'p')})},
        {"loop through a dictionary and an array",
         binaryList({"\xD1\x01\x02"s, "\x51k"s, "\xA1\x00"s})},
        {"20 KB of data under 20,000 references",
         binaryList({"\xD1\x01\x02"s,
                     "\x54"
                     "blob"s,
                     marker(0xA0, 20000) + references(3, 20000),
                     marker(0x40, 20000) + std::string(20000, 'd')})},
        {"200,000 keys sharing one 200 KB text",
         binaryList({marker(0xD0, 200000) + references(1, 200000) + references(2, 200000),
                     marker(0x50, 200000) + std::string(200000, 'k'), "\x09"s})},
        {"forty doublings", binaryList(doubling)},
    };
}

// Each is refused within a small fraction of its expansion: a child does the parse, under a
// limit on its memory so that a regression fails instead of swapping, and reports how
// far its resident memory grew; a child that is not done within kChildBound fails too.
TEST(HostileStore, EachShapeIsRefusedAtOnceInBoundedMemory) {
    for (const auto& [name, bytes] : hostileStores()) {
        SCOPED_TRACE(name);
        const auto ended = runInChild(
            [&bytes] {
                if (!kSanitized) {
                    limitMemory(std::uint64_t{256} << 20);
                }
                const long before = statusKilobytes("VmRSS");
                if (propertyListFromData(bytes)) {
                    return 1;
                }
                return statusKilobytes("VmHWM") - before > 64 * 1024 ? 2 : 0;
            },
            kChildBound);
        EXPECT_THAT(ended, Optional(0))
            << "1: read, 2: grew past 64 MB, none: not done in time, other: crashed";
    }
}

// Memory that runs out while the store is read makes it unreadable, as any other refusal: it
// reads as empty and is moved aside before the first write, instead of ending the process at
// every launch.
TEST(HostileStore, RunningOutOfMemoryWhileReadingIsARefusal) {
    if (kSanitized) {
        GTEST_SKIP() << "memory cannot be limited under a sanitizer";
    }
    // 90 MB from one 1 MB data value: within the budget of a 1 MB file.
    const std::string store =
        binaryList({"\xD2\x01\x02\x03\x04"s,
                    "\x54"
                    "blob"s,
                    "\x5F\x10\x17"s + kCounterKey, marker(0xA0, 90) + references(5, 90),
                    "\x10\x03"s, marker(0x40, 1 << 20) + std::string(1 << 20, 'd')});
    const std::string folder = makeScratchSubfolder("oom");
    const std::string path = folder + "/store.plist";
    std::ofstream(path, std::ios::binary) << store;

    const auto ended = runInChild([&] {
        const rlimit before = limitMemory(std::uint64_t{48} << 20);
        try {
            NSUserDefaults defaults(path);
            ::setrlimit(RLIMIT_DATA, &before);
            if (!defaults.dictionaryRepresentation().empty()) {
                return 1;
            }
            defaults.setIntegerForKey(1, kCounterKey);
            return 0;
        } catch (...) {
            return 2;
        }
    });
    ASSERT_THAT(ended, Optional(0)) << "1: read whole, 2: threw, other: crashed";

    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("store.plist.unreadable-")) {
            aside.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(NSFileManager().contentsAtPath(aside.front()), store);
    EXPECT_EQ(propertyListFromData(NSFileManager().contentsAtPath(path).value()),
              Value(NSDictionary{{kCounterKey, Value(1)}}));
    // With memory enough, the same store reads whole.
    EXPECT_TRUE(propertyListFromData(store).has_value());
}

// Another tool wrote each repeated value once: the store keeps every value, and the counter
// write shares them again instead of writing each copy.
TEST(SharedStore, KeepsEveryValueAndItsSizeWhenRewritten) {
    const std::string original = NSFileManager().contentsAtPath(sharedStorePath()).value();
    const std::string path = makeScratchSubfolder("shared") + "/store.plist";
    std::ofstream(path, std::ios::binary) << original;

    NSUserDefaults defaults(path);
    ASSERT_EQ(defaults.dictionaryRepresentation(), sharedStoreValues());
    defaults.setIntegerForKey(1, kCounterKey);

    const std::string rewritten = NSFileManager().contentsAtPath(path).value();
    EXPECT_LE(rewritten.size(), 2 * original.size());
    NSDictionary expected = sharedStoreValues();
    expected.insert_or_assign(kCounterKey, Value(1));
    const auto read = propertyListFromData(rewritten);
    ASSERT_EQ(read, Value(expected));
}

// A store of some 200 bytes that stands for 2^15 copies of [true]: far within the budget, so
// every key loads.
TEST(SharedStore, TrueDoubledFifteenTimesLoads) {
    std::vector<std::string> objects{"\xD2\x01\x02\x03\x04"s,
                                     "\x57"
                                     "doubled"s,
                                     "\x5F\x10\x17"s + kCounterKey};
    Value doubled(NSArray{Value(true)});
    for (int i = 0; i < 15; ++i) {
        doubled = Value(NSArray{doubled, doubled});
    }
    // Objects 3 and 4: the first doubling and the counter; 5 to 18 the others, then [true] and
    // true.
    objects.push_back("\xA2\x05\x05"s);
    objects.push_back("\x10\x02"s);
    for (std::uint8_t i = 5; i < 19; ++i) {
        objects.push_back("\xA2"s + references(i + 1, 2));
    }
    objects.push_back("\xA1\x14"s);
    objects.push_back("\x09"s);
    const std::string store = binaryList(objects);
    const NSDictionary expected{{"doubled", doubled}, {kCounterKey, Value(2)}};
    const std::string path = makeScratchSubfolder("doubled") + "/store.plist";
    std::ofstream(path, std::ios::binary) << store;

    NSUserDefaults defaults(path);
    EXPECT_EQ(defaults.dictionaryRepresentation(), expected);
    defaults.setIntegerForKey(3, kCounterKey);
    EXPECT_LE(NSFileManager().contentsAtPath(path).value().size(), 2 * store.size());
}

} // namespace
} // namespace hostile_store
