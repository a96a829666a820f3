#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/fixtures/ForeignStore.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::string_literals;

namespace {

constexpr const char* kCounterKey = "ota_consecutive_crashes";
constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();

class UserDefaultsTest : public ::testing::Test {
protected:
    std::string storePath() const { return container.root() + "/prefs/store.plist"; }
    std::optional<std::string> storeBytes() const {
        return NSFileManager().contentsAtPath(storePath());
    }
    // Files beside the store other than the store itself.
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(storePath()).parent_path())) {
            if (entry.path() != storePath()) {
                names.push_back(entry.path().string());
            }
        }
        return names;
    }

    TestContainer container;
};

TEST_F(UserDefaultsTest, StandardStoreLivesInThePreferencesOfTheContainer) {
    const auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->storePath(),
              container.home() + "/Library/Preferences/dev.example.app.plist");

    defaults->setIntegerForKey(2, kCounterKey);

    const auto bytes = NSFileManager().contentsAtPath(defaults->storePath());
    ASSERT_TRUE(bytes);
    EXPECT_THAT(*bytes, StartsWith("bplist00")); // the device's format
    container.reloadDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey(kCounterKey), 2);
}

TEST_F(UserDefaultsTest, AbsentKeyReadsAsZero) {
    NSUserDefaults defaults(storePath());
    EXPECT_EQ(defaults.integerForKey(kCounterKey), 0);
    EXPECT_EQ(defaults.objectForKey(kCounterKey), std::nullopt);
    // Reading never creates the store.
    EXPECT_FALSE(container.exists("prefs/store.plist"));
}

struct Conversion {
    const char* name;
    Value stored;
    std::int64_t expected;
    friend void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }
};

class IntegerConversions : public UserDefaultsTest,
                           public ::testing::WithParamInterface<Conversion> {};

// The JavaScript side can store any kind of value under the counter key.
TEST_P(IntegerConversions, ReadsOtherKindsAsTheirIntegerValue) {
    NSUserDefaults defaults(storePath());
    defaults.setObjectForKey(GetParam().stored, kCounterKey);
    EXPECT_EQ(defaults.integerForKey(kCounterKey), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerConversions,
    ::testing::Values(
        Conversion{"Integer", Value(std::int64_t{3}), 3},
        Conversion{"Negative", Value(std::int64_t{-4}), -4}, Conversion{"True", Value(true), 1},
        Conversion{"False", Value(false), 0}, Conversion{"RealTruncatesTowardZero", Value(2.9), 2},
        Conversion{"NegativeRealTruncatesTowardZero", Value(-2.9), -2},
        Conversion{"HugeRealSaturates", Value(1e300), kInt64Max},
        Conversion{"UnsignedAboveTheSignedRangeSaturates",
                   Value(std::numeric_limits<std::uint64_t>::max()), kInt64Max},
        Conversion{"HugeNegativeRealSaturates", Value(-1e300), kInt64Min},
        Conversion{"NotANumberIsZero", Value(std::nan("")), 0},
        Conversion{"NumericText", Value("42"), 42},
        Conversion{"SignedTextWithLeadingSpace", Value("  -7"), -7},
        Conversion{"TextStopsAtTheFirstNonDigit", Value("3 crashes"), 3},
        Conversion{"DecimalText", Value("3.7"), 3}, Conversion{"WordsAreZero", Value("three"), 0},
        Conversion{"TextBeyondRangeSaturates", Value("99999999999999999999"), kInt64Max},
        Conversion{"DataIsZero", Value(NSData{"\x05"}), 0},
        Conversion{"ArrayIsZero", Value(NSArray{Value(std::int64_t{5})}), 0},
        Conversion{"DictionaryIsZero", Value(NSDictionary{{"a", Value(std::int64_t{5})}}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, IntegersRoundTripThroughTheStoreFile) {
    for (std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-3},
                               std::int64_t{1} << 40, kInt64Max, kInt64Min}) {
        SCOPED_TRACE(value);
        NSUserDefaults(storePath()).setIntegerForKey(value, kCounterKey);
        NSUserDefaults reloaded(storePath());
        EXPECT_EQ(reloaded.integerForKey(kCounterKey), value);
        EXPECT_EQ(reloaded.objectForKey(kCounterKey), Value(value));
    }
}

TEST_F(UserDefaultsTest, KeysItDoesNotOwnSurviveAWriteAndAReload) {
    const NSDictionary foreign{
        {"RCTI18nUtil_allowRTL", Value(true)},
        {"js.settings.theme", Value("dark \xE2\x80\x94 night")},
        {"js.settings.scale", Value(1.25)},
        {"js.settings.offset", Value(std::int64_t{-12})},
        {"js.settings.blob", Value(NSData{std::string("\0\x01\xFF", 3)})},
        {"js.settings.seen", Value(NSDate{700000000.5})},
        {"js.settings.nested",
         Value(NSDictionary{{"list", Value(NSArray{Value("a"), Value(std::int64_t{2}),
                                                   Value(NSDictionary{{"deep", Value(false)}})})},
                            {"empty", Value(NSDictionary{})}})},
        {"js.settings.emptyList", Value(NSArray{})},
    };
    container.writeFile("prefs/store.plist", binaryPropertyListData(Value(foreign)));

    NSUserDefaults(storePath()).setIntegerForKey(1, kCounterKey);

    NSDictionary expected = foreign;
    expected.insert_or_assign(kCounterKey, Value(std::int64_t{1}));
    EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation(), expected);
    EXPECT_EQ(propertyListFromData(storeBytes().value()), Value(expected));
}

// Key by key, so that a failure names the value that changed.
void expectSameValues(const NSDictionary& actual, const NSDictionary& expected) {
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(testing::PrintToString(key));
        const Value* found = valueForKey(actual, key);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, value);
    }
    EXPECT_EQ(actual.size(), expected.size());
}

TEST_F(UserDefaultsTest, AStoreWrittenByAnotherToolKeepsEveryValueThroughAWriteOfAnotherKey) {
    container.writeFile("prefs/store.plist",
                        NSFileManager().contentsAtPath(foreignStorePath()).value());
    NSUserDefaults defaults(storePath());
    expectSameValues(defaults.dictionaryRepresentation(), foreignStoreValues());
    EXPECT_EQ(defaults.integerForKey("a\0b"s), 0); // not the key "a"

    defaults.setIntegerForKey(2, kCounterKey);

    NSDictionary expected = foreignStoreValues();
    expected.insert_or_assign(kCounterKey, Value(std::int64_t{2}));
    expectSameValues(NSUserDefaults(storePath()).dictionaryRepresentation(), expected);
}

TEST_F(UserDefaultsTest, ValuesAtTheEdgesOfTheirKindRoundTripThroughTheStore) {
    const NSDictionary values{
        {"distantPast", Value(NSDate{-63114076800.0})},
        {"beforeTheEpochWithAFraction", Value(NSDate{-2545775999.75})},
        {"after2038", Value(NSDate{3124137600.5})},
        {"largestUnsigned", Value(std::numeric_limits<std::uint64_t>::max())},
        {"smallestSigned", Value(kInt64Min)},
        {"textWithNul", Value("a\0b"s)},
        {"a\0b"s, Value("keys with U+0000 stay apart")},
        {"a\0c"s, Value("from each other")},
        {"\xF0\x9F\x94\x91", Value(NSArray{Value("\xF0\x9F\x98\x80"), Value(NSData{"\0"s})})},
    };
    {
        NSUserDefaults defaults(storePath());
        for (const auto& [key, value] : values) {
            defaults.setObjectForKey(value, key);
        }
    }
    expectSameValues(NSUserDefaults(storePath()).dictionaryRepresentation(), values);
}

TEST_F(UserDefaultsTest, TextThatIsNotUTF8IsRefusedAndChangesNothing) {
    NSUserDefaults defaults(storePath());
    defaults.setObjectForKey(Value("kept"), "key");
    const auto before = storeBytes();
    const std::pair<Value, std::string> refused[] = {
        {Value("\xFF"), "key"},
        {Value("lone surrogate \xED\xA0\x80"), "key"},
        {Value(NSArray{Value(NSDictionary{{"\xC3", Value(1)}})}), "key"},
        {Value("fine"), "\xC3"},
    };
    for (const auto& [value, key] : refused) {
        SCOPED_TRACE(testing::PrintToString(value));
        try {
            defaults.setObjectForKey(value, key);
            ADD_FAILURE() << "stored";
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), HasSubstr("not valid UTF-8"));
        }
    }
    EXPECT_EQ(defaults.dictionaryRepresentation(), (NSDictionary{{"key", Value("kept")}}));
    EXPECT_EQ(storeBytes(), before);
}

// Every write replaces the file: while a second link holds the old file, a write shows as a
// store that is no longer that file.
TEST_F(UserDefaultsTest, StoringTheValueAKeyHoldsWritesNothing) {
    const std::string witness = storePath() + ".witness";
    const auto storeIsTheWitness = [&] {
        struct stat store {};
        struct stat held {};
        return ::stat(storePath().c_str(), &store) == 0 && ::stat(witness.c_str(), &held) == 0 &&
               store.st_ino == held.st_ino;
    };
    NSUserDefaults defaults(storePath());
    defaults.setIntegerForKey(0, kCounterKey);
    ASSERT_EQ(::link(storePath().c_str(), witness.c_str()), 0);

    defaults.setIntegerForKey(0, kCounterKey);
    defaults.setObjectForKey(Value(std::int64_t{0}), kCounterKey);
    EXPECT_TRUE(storeIsTheWitness());

    defaults.setObjectForKey(Value(false), kCounterKey); // equal as a number, not as a value
    EXPECT_FALSE(storeIsTheWitness());
    EXPECT_EQ(NSUserDefaults(storePath()).objectForKey(kCounterKey), Value(false));
}

TEST_F(UserDefaultsTest, RemovalIsWrittenToo) {
    NSUserDefaults defaults(storePath());
    defaults.setObjectForKey(Value("x"), "a");
    defaults.setObjectForKey(Value("y"), "b");
    defaults.removeObjectForKey("a");

    EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation(),
              (NSDictionary{{"b", Value("y")}}));
}

// Counts the writes of a store and can make them fail, as a full or read-only disk would.
class CountingWriter {
public:
    NSUserDefaults::StoreWriter writer() {
        return [this](const std::string& path, std::string_view bytes, NSError* error) {
            ++writes;
            if (failing) {
                setError(error, "test", 28, "cannot write " + path + ": No space left on device");
                return false;
            }
            return writeFileAtomically(path, bytes, error);
        };
    }

    int writes = 0;
    bool failing = false;
};

TEST_F(UserDefaultsTest, ABatchIsAppliedInOrderWithOneWrite) {
    NSUserDefaults defaults(storePath());
    defaults.setObjectForKey(Value("old"), "removed");
    defaults.setObjectForKey(Value("old"), "replaced");
    CountingWriter counter;
    defaults.setStoreWriterForTesting(counter.writer());

    std::vector<NSUserDefaults::Change> changes;
    NSDictionary expected{{"replaced", Value("new")}};
    for (int i = 0; i < 1000; ++i) {
        const std::string key = "key" + std::to_string(i);
        changes.emplace_back(key, Value(i));
        expected.emplace(key, Value(i));
    }
    changes.emplace_back("removed", std::nullopt);
    changes.emplace_back("replaced", Value("first"));
    changes.emplace_back("replaced", Value("new")); // the later change of a key counts
    changes.emplace_back("never-there", std::nullopt);
    EXPECT_TRUE(defaults.applyChanges(changes));

    EXPECT_EQ(counter.writes, 1);
    EXPECT_EQ(defaults.dictionaryRepresentation(), expected);
    EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation(), expected);

    // A batch that changes nothing writes nothing.
    EXPECT_TRUE(defaults.applyChanges({{"key1", Value(1)}, {"never-there", std::nullopt}}));
    EXPECT_EQ(counter.writes, 1);
}

// One change that cannot be stored refuses the batch before anything is asked or changed.
TEST_F(UserDefaultsTest, ABatchWithOneChangeThatCannotBeStoredChangesNothing) {
    const std::vector<NSUserDefaults::Change> refused[] = {
        {{"ok", Value(1)}, {"bad", Value("\xff")}},
        {{"ok", Value(1)}, {"bad", Value(NSArray{Value(NSDictionary{{"\xc0", Value(1)}})})}},
        {{"ok", Value(1)}, {"\xff", Value(2)}},
        {{"ok", Value(1)}, {"\xff", std::nullopt}},
    };
    NSUserDefaults defaults(storePath());
    defaults.setObjectForKey(Value("kept"), "ok");
    const auto before = storeBytes();
    CountingWriter counter;
    defaults.setStoreWriterForTesting(counter.writer());
    for (const auto& changes : refused) {
        bool asked = false;
        EXPECT_THROW(defaults.applyChanges(changes, [&] { return asked = true; }),
                     std::invalid_argument);
        EXPECT_FALSE(asked);
        EXPECT_EQ(defaults.dictionaryRepresentation(), (NSDictionary{{"ok", Value("kept")}}));
    }
    EXPECT_EQ(counter.writes, 0);
    EXPECT_EQ(storeBytes(), before);
}

TEST_F(UserDefaultsTest, ABatchThatIsNoLongerCurrentChangesNothing) {
    NSUserDefaults defaults(storePath());
    defaults.setObjectForKey(Value("kept"), "key");
    CountingWriter counter;
    defaults.setStoreWriterForTesting(counter.writer());

    EXPECT_FALSE(
        defaults.applyChanges({{"key", Value("late")}, {"other", Value(1)}}, [] { return false; }));
    EXPECT_EQ(counter.writes, 0);
    EXPECT_EQ(defaults.dictionaryRepresentation(), (NSDictionary{{"key", Value("kept")}}));

    EXPECT_TRUE(defaults.applyChanges({{"key", Value("now")}}, [] { return true; }));
    EXPECT_EQ(NSUserDefaults(storePath()).objectForKey("key"), Value("now"));
}

// A batch that cannot be saved throws and leaves in memory what is on disk: a set, a new key,
// a removal and a key changed twice all come back.
// Written once, a text that a value repeats weighs at every place when read: a store that
// would read back as more than the reader accepts is not written, or the next launch would lose
// every value in it.
TEST_F(UserDefaultsTest, AStoreThatWouldNotReadBackIsNotWritten) {
    const NSDictionary stored{{"kept", Value(1)}};
    NSUserDefaults(storePath()).applyChanges({{"kept", Value(1)}});
    NSUserDefaults defaults(storePath());
    // A thousand references to one text of 100 KB: about 100 MB once read.
    const Value repeated(NSArray(1000, Value(std::string(100 << 10, 'x'))));

    EXPECT_THROW(defaults.applyChanges({{"big", repeated}}), NSUserDefaultsSaveError);
    EXPECT_EQ(defaults.dictionaryRepresentation(), stored);
    EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation(), stored);
}

TEST_F(UserDefaultsTest, ABatchThatCannotBeSavedThrowsAndKeepsWhatIsOnDisk) {
    const NSDictionary stored{{"a", Value(1)}, {"b", Value("two")}, {"c", Value(true)}};
    NSUserDefaults(storePath())
        .applyChanges({{"a", Value(1)}, {"b", Value("two")}, {"c", Value(true)}});
    NSUserDefaults defaults(storePath());
    ASSERT_EQ(defaults.dictionaryRepresentation(), stored);
    CountingWriter counter;
    counter.failing = true;
    defaults.setStoreWriterForTesting(counter.writer());

    try {
        defaults.applyChanges({{"a", Value(10)},
                               {"b", std::nullopt},
                               {"new", Value("x")},
                               {"c", Value(false)},
                               {"c", std::nullopt}});
        ADD_FAILURE() << "the batch did not throw";
    } catch (const NSUserDefaultsSaveError& error) {
        EXPECT_THAT(error.what(), HasSubstr("could not be saved"));
        EXPECT_THAT(error.what(), HasSubstr("No space left on device"));
    }
    EXPECT_EQ(defaults.dictionaryRepresentation(), stored);
    EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation(), stored);

    // Nothing of the failed batch waits to be written with the next one.
    counter.failing = false;
    defaults.applyChanges({{"later", Value(2)}});
    NSDictionary expected = stored;
    expected.emplace("later", Value(2));
    EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation(), expected);
}

// The counter write keeps the value for the rest of the run when the store cannot be saved, and
// writes it with the next change that can be saved.
TEST_F(UserDefaultsTest, ACounterWriteThatCannotBeSavedIsLoggedAndKeptInMemory) {
    NSUserDefaults defaults(storePath());
    CountingWriter counter;
    counter.failing = true;
    defaults.setStoreWriterForTesting(counter.writer());

    defaults.setIntegerForKey(2, kCounterKey);
    EXPECT_EQ(defaults.integerForKey(kCounterKey), 2);
    EXPECT_THAT(container.log().lines(),
                ElementsAre(StartsWith("User defaults not saved: cannot write " + storePath())));

    // A batch that fails too leaves the kept value alone.
    EXPECT_THROW(defaults.applyChanges({{"other", Value(1)}}), NSUserDefaultsSaveError);
    EXPECT_EQ(defaults.dictionaryRepresentation(), (NSDictionary{{kCounterKey, Value(2)}}));

    counter.failing = false;
    defaults.setIntegerForKey(2, kCounterKey);
    EXPECT_EQ(NSUserDefaults(storePath()).integerForKey(kCounterKey), 2);
}

TEST_F(UserDefaultsTest, AnUnreadableStoreIsKeptAsideBeforeTheFirstWrite) {
    const std::string unreadable[] = {
        "not a property list at all",
        std::string("bplist00\x00\x01\x02", 11),                     // truncated binary list
        binaryPropertyListData(Value(NSArray{Value("not a dict")})), // wrong root kind
    };
    for (const std::string& bytes : unreadable) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        fs::remove_all(container.root() + "/prefs");
        container.writeFile("prefs/store.plist", bytes);
        container.log().clear();

        NSUserDefaults defaults(storePath());
        EXPECT_THAT(defaults.dictionaryRepresentation(), IsEmpty());
        EXPECT_EQ(defaults.integerForKey(kCounterKey), 0);
        // Reading alone leaves the file where it is.
        EXPECT_EQ(storeBytes(), bytes);
        EXPECT_THAT(asideFiles(), IsEmpty());

        defaults.setIntegerForKey(1, kCounterKey);

        const auto aside = asideFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_THAT(aside.front(), StartsWith(storePath() + ".unreadable-"));
        EXPECT_EQ(NSFileManager().contentsAtPath(aside.front()), bytes);
        EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation(),
                  (NSDictionary{{kCounterKey, Value(std::int64_t{1})}}));
        EXPECT_THAT(container.log().lines(), ElementsAre(HasSubstr(aside.front())));

        // Only the first write moves anything.
        defaults.setIntegerForKey(2, kCounterKey);
        EXPECT_EQ(asideFiles().size(), 1u);
    }
}

TEST_F(UserDefaultsTest, WritesFromSeveralThreadsAreAllKept) {
    NSUserDefaults defaults(storePath());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&defaults, t] {
            for (int i = 0; i < 10; ++i) {
                defaults.setIntegerForKey(i, "key" + std::to_string(t * 10 + i));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(NSUserDefaults(storePath()).dictionaryRepresentation().size(), 40u);
    EXPECT_THAT(asideFiles(), IsEmpty()); // no temporary file left behind
}

// A process killed right after a write returns keeps the value: the write is on disk, not in
// a buffer the process would have flushed later.
TEST_F(UserDefaultsTest, AWriteSurvivesAKillRightAfterItReturns) {
    NSUserDefaults(storePath()).setIntegerForKey(1, kCounterKey);
    const std::string path = storePath();

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        NSUserDefaults defaults(path);
        defaults.setIntegerForKey(2, kCounterKey);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(NSUserDefaults(path).integerForKey(kCounterKey), 2);
    EXPECT_THAT(asideFiles(), IsEmpty());
}

// A folder of memory when the machine has one (/dev/shm), so that a write costs no disk flush
// and the kills below land inside the writing rather than mostly in the flush; removed with
// everything that the killed writers left in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& fallbackParent) {
        const std::string parent = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fallbackParent;
        std::string pattern = parent + "/app-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a scratch folder in " + parent);
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A kill at any moment of a write leaves the store whole: the old content or the new one. A
// child rewrites a store of a quarter megabyte without pause, two contents in turn, and is
// killed at a random moment, a hundred times; each store left behind must be one of the two
// whole. The next write of a living process clears the killed writers' temporaries.
TEST_F(UserDefaultsTest, AKillDuringAWriteLeavesTheOldOrTheNewStore) {
    const ScratchFolder scratch(container.root());
    const std::string store = scratch.path() + "/store.plist";
    const Value contents[] = {
        Value(NSData{std::string(256 << 10, 'a')}),
        Value(NSData{std::string((256 << 10) + 4096, 'b')}),
    };

    // The children write through this one, inherited, so that they start at once.
    NSUserDefaults defaults(store);
    std::string whole[2];
    auto oneWrite = std::chrono::microseconds::max();
    for (int i = 0; i < 4; ++i) {
        const auto start = std::chrono::steady_clock::now();
        defaults.setObjectForKey(contents[i % 2], "payload");
        oneWrite = std::min(oneWrite, std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start));
        whole[i % 2] = NSFileManager().contentsAtPath(store).value();
        ASSERT_EQ(propertyListFromData(whole[i % 2]),
                  Value(NSDictionary{{"payload", contents[i % 2]}}));
    }

    ::malloc_trim(0); // freed pages go back, so that a child does not copy them on write
    std::mt19937 random(20261214); // fixed: the same moments on every run
    std::uniform_int_distribution<std::int64_t> moment(0, oneWrite.count());
    for (int trial = 0; trial < 100; ++trial) {
        // The moment counts from the child's first write, not from the fork.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t writer = ::fork();
        ASSERT_NE(writer, -1);
        if (writer == 0) {
            ::close(started[0]);
            // One write first, so that the copies of the parent's pages are made by then.
            defaults.setObjectForKey(contents[0], "payload");
            const char go = 1;
            if (::write(started[1], &go, 1) != 1) {
                ::_exit(1);
            }
            for (int i = 1;; ++i) {
                defaults.setObjectForKey(contents[i % 2], "payload");
            }
        }
        ::close(started[1]);
        char go = 0;
        const bool writing = ::read(started[0], &go, 1) == 1;
        ::close(started[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(writing && WIFSIGNALED(status));
        const auto left = NSFileManager().contentsAtPath(store);
        ASSERT_TRUE(left == whole[0] || left == whole[1])
            << "trial " << trial << " left a torn store";
    }

    // The next launch's first write removes what the killed writers left.
    forgetTemporariesScanForTesting();
    NSUserDefaults(store).setIntegerForKey(1, kCounterKey);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(names, ElementsAre("store.plist"));
}

} // namespace
