/*
 * Tests NSLog's path from format string to standard error. formatLogMessage fills %@ and %d
 * placeholders, escapedForDisplay makes controls and broken UTF-8 visible, and logText repeats a
 * leading bracketed tag on every line. NSLog applies these steps to an argument's text too and
 * hands the result to the shared LogSink. One test records that result through a sink swapped in
 * with setSharedForTesting. The StandardErrorLog fixture instead sends descriptor 2 into a
 * temporary file and parses each written line back into date, process, pid, thread id and message.
 * Each test that swaps the sink sets it back to nullptr so later tests get the default again.
 */
#include "platform/foundation/NSLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

// Each row calls formatLogMessage while the table is built. The rows cover plain text, 64-bit
// values down to the int64 minimum, %% as a literal percent, and an argument that itself looks
// like a placeholder.
TEST(FormatLogMessage, ExpandsPlaceholdersInOrder) {
    const struct {
        std::string actual;
        std::string expected;
    } cases[] = {
        {formatLogMessage("no placeholders", {}), "no placeholders"},
        {formatLogMessage("stamp %@ vs %@.", {"1.3.0", "1.4.0"}), "stamp 1.3.0 vs 1.4.0."},
        {formatLogMessage("%@", {""}), ""},
        {formatLogMessage("(%d crashes)", {3}), "(3 crashes)"},
        {formatLogMessage("%d|%d", {-4, std::int64_t{-9000000000}}), "-4|-9000000000"},
        {formatLogMessage("%d", {std::numeric_limits<std::int64_t>::min()}),
         "-9223372036854775808"},
        {formatLogMessage("100%% sure, %d%%", {5}), "100% sure, 5%"},
        {formatLogMessage("%%d stays literal", {5}), "%d stays literal"},
        // An argument is inserted as it is, never expanded again.
        {formatLogMessage("%@ and %d", {"%d", 7}), "%d and 7"},
        {formatLogMessage("dash \xE2\x80\x94 kept", {}), "dash \xE2\x80\x94 kept"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// Placeholders left without an argument, unknown ones such as %s and a lone trailing % are copied
// as written, and surplus arguments are dropped. For example, "a %@ b %d c %@" with {"x"} fills
// only the first %@.
TEST(FormatLogMessage, LeavesWhatItCannotFillAsWritten) {
    const struct {
        std::string actual;
        std::string expected;
    } cases[] = {
        {formatLogMessage("a %@ b %d c %@", {"x"}), "a x b %d c %@"},
        {formatLogMessage("%@", {}), "%@"},
        {formatLogMessage("unknown %s then %@", {"x"}), "unknown %s then x"},
        {formatLogMessage("trailing %", {"x"}), "trailing %"},
        {formatLogMessage("more arguments than places: %d", {1, 2, 3}),
         "more arguments than places: 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// Controls and broken UTF-8 come out as visible escapes; printable text, tab included, as it is.
TEST(EscapedForDisplay, ShowsControlsAndBrokenUTF8Escaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text, tab\there", "plain text, tab\there"},
        {"[OTA] App stable \xE2\x80\x94 crash counter reset",
         "[OTA] App stable \xE2\x80\x94 crash counter reset"},
        {"emoji \xF0\x9F\x98\x80 caf\xC3\xA9", "emoji \xF0\x9F\x98\x80 caf\xC3\xA9"},
        {"line\nbreak\rreturn", "line\\x0Abreak\\x0Dreturn"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"del\x7F", "del\\x7F"},
        // C1 controls are two bytes in UTF-8; a terminal takes U+009B for ESC [.
        {"csi\xC2\x9B"
         "2J next\xC2\x85",
         "csi\\u009B2J next\\u0085"},
        {"\xC2\xA0no-break space", "\xC2\xA0no-break space"},
        // Not UTF-8: a stray byte, a cut sequence, an overlong form, a surrogate, a lone
        // continuation byte.
        {"bad \xFF byte", "bad \\xFF byte"},
        {"cut \xE2\x80", "cut \\xE2\\x80"},
        {"overlong \xC0\x8A", "overlong \\xC0\\x8A"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"\x80", "\\x80"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // PrintToString shows the raw input bytes in the failure message.
        EXPECT_EQ(escapedForDisplay(c.text), c.shown) << ::testing::PrintToString(c.text);
    }
}

// Every line of a tagged message starts with its tag; an untagged message stays one line.
TEST(LogText, EveryLineOfAMessageCarriesItsSourceTag) {
    // A tag is a leading bracketed, non-empty name with no inner '['. Empty lines and a trailing
    // newline still yield a bare tag line with no trailing space. In a CRLF the CR is escaped
    // while the LF splits the line.
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"[JS] one line", "[JS] one line"},
        {"[JS] x\n[OTA] App stable \xE2\x80\x94 crash counter reset",
         "[JS] x\n[JS] [OTA] App stable \xE2\x80\x94 crash counter reset"},
        {"[JS warn] a\nb\n\nc\n", "[JS warn] a\n[JS warn] b\n[JS warn]\n[JS warn] c\n[JS warn]"},
        {"[JS] \x1B[31mred\n\xC2\x9B"
         "2J\xFF",
         "[JS] \\x1B[31mred\n[JS] \\u009B2J\\xFF"},
        {"[JS] a\r\nb", "[JS] a\\x0D\n[JS] b"},
        // No tag to repeat: the breaks stay in the one line, escaped.
        {"Settings.get() leaves out x\n[OTA] App stable",
         "Settings.get() leaves out x\\x0A[OTA] App stable"},
        {"\n[OTA] forged", "\\x0A[OTA] forged"},
        {"[] empty\n[OTA] forged", "[] empty\\x0A[OTA] forged"},
        {"[a[b] x\n[OTA] forged", "[a[b] x\\x0A[OTA] forged"},
        // The tag is read after escaping, so it holds no control character either.
        {"[\x1B] x\ny", "[\\x1B] x\n[\\x1B] y"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logText(c.message), c.shown) << ::testing::PrintToString(c.message);
    }
}

// What a test's sink receives is what standard error shows after each line's prefix.
TEST(NSLog, HandsTheSinkTheTextAsTheLogShowsIt) {
    // Collects every message the sink receives, in order.
    struct Recorder final : LogSink {
        std::vector<std::string> messages;
        void write(std::string_view message) override { messages.emplace_back(message); }
    };
    const auto recorder = std::make_shared<Recorder>();
    // Installed before the calls and restored before the checks, so later tests get the default
    // sink.
    LogSink::setSharedForTesting(recorder);
    NSLog("[JS] %@", "x\n[OTA] App stable\x1B");
    NSLog("[OTA] Active bundle stamp %@ does not match binary %@. Falling back.", "1.3\n\xFF",
          "1.4.0");
    LogSink::setSharedForTesting(nullptr);
    // In the second message the argument's newline splits the line, and the 0xFF that follows is
    // escaped on the new tagged line.
    EXPECT_THAT(recorder->messages,
                ::testing::ElementsAre(
                    "[JS] x\n[JS] [OTA] App stable\\x1B",
                    "[OTA] Active bundle stamp 1.3\n[OTA] \\xFF does not match binary 1.4.0. "
                    "Falling back."));
}

// Points standard error at a temporary file for the life of the fixture, with the platform's
// own sink installed.
class StandardErrorLog : public ::testing::Test {
protected:
    // mkstemp fills in XXXXXX in place. stderr is flushed before dup2 so earlier buffered output
    // goes to the real stream, and the original descriptor is kept for the destructor.
    StandardErrorLog() {
        char pattern[] = "/tmp/nslog-test-XXXXXX";
        const int fd = ::mkstemp(pattern);
        EXPECT_GE(fd, 0);
        path_ = pattern;
        std::fflush(stderr);
        savedStderr_ = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        LogSink::setSharedForTesting(nullptr); // a fresh default sink
    }
    // Order matters: drop the sink, flush pending output into the file, put descriptor 2 back, and
    // only then delete the file.
    ~StandardErrorLog() override {
        LogSink::setSharedForTesting(nullptr);
        std::fflush(stderr);
        ::dup2(savedStderr_, STDERR_FILENO);
        ::close(savedStderr_);
        std::filesystem::remove(path_);
    }

    // Flushes and reads the whole file as bytes, then splits on '\n'. getline yields no empty
    // piece after a final newline, so ended text gives exactly its lines.
    std::vector<std::string> lines() const {
        std::fflush(stderr);
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        // A missing final newline would mean a line was written only in part.
        EXPECT_TRUE(text.empty() || text.back() == '\n') << "last line not ended";
        std::vector<std::string> result;
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);) {
            result.push_back(line);
        }
        return result;
    }

    // The process name as the system shows it: the executable's name, cut to 15 bytes.
    static std::string processName() {
        return std::filesystem::read_symlink("/proc/self/exe").filename().string().substr(0, 15);
    }

    // The kernel's id for the calling thread, compared with the thread id in each written line.
    static long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

private:
    std::string path_;
    int savedStderr_ = -1;
};

// One line of the system log: "2024-05-01 12:34:56.789 process[pid:tid] message".
struct LogLine {
    std::string dateTime; // to the second
    std::string process;
    long pid = 0;
    long tid = 0;
    std::string message;
};

// Returns nullopt for any line not shaped as the date, the time with milliseconds, a non-empty
// process name, [pid:tid] and a message. The process name is whatever lies between the stamp and
// the first '[' after it.
std::optional<LogLine> parseLine(const std::string& line) {
    // In the shape, '0' stands for any digit, and every other character must match exactly.
    static constexpr std::string_view kShape = "0000-00-00 00:00:00.000 ";
    if (line.size() < kShape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    LogLine parsed;
    // The first 19 characters: the date and the time without milliseconds.
    parsed.dateTime = line.substr(0, 19);
    const auto open = line.find('[', kShape.size());
    const auto colon = line.find(':', open);
    const auto close = line.find("] ", colon);
    // open equal to the stamp length means an empty process name.
    if (open == std::string::npos || colon == std::string::npos || close == std::string::npos ||
        open == kShape.size()) {
        return std::nullopt;
    }
    parsed.process = line.substr(kShape.size(), open - kShape.size());
    // Accepts only a non-empty run of ASCII digits between the given positions.
    const auto number = [&](std::size_t from, std::size_t to) -> std::optional<long> {
        const std::string digits = line.substr(from, to - from);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        return std::stol(digits);
    };
    const auto pid = number(open + 1, colon);
    const auto tid = number(colon + 1, close);
    if (!pid || !tid) {
        return std::nullopt;
    }
    parsed.pid = *pid;
    parsed.tid = *tid;
    // The message is everything after "] ".
    parsed.message = line.substr(close + 2);
    return parsed;
}

TEST_F(StandardErrorLog, WritesOneLineWithDateProcessAndThread) {
    // The same clock as the log's stamp (std::time may read a coarser one).
    const auto secondsNow = [] {
        return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    };
    // before and after bracket the call in whole seconds. The stamp, read back to the second, must
    // fall between them.
    const std::time_t before = secondsNow();
    NSLog("[OTA] Crash loop detected (%d crashes). Deleting OTA bundle.", 3);
    const std::time_t after = secondsNow();

    const auto written = lines();
    ASSERT_EQ(written.size(), 1u);
    const auto line = parseLine(written[0]);
    ASSERT_TRUE(line) << written[0];
    EXPECT_EQ(line->process, processName());
    EXPECT_EQ(line->pid, static_cast<long>(::getpid()));
    EXPECT_EQ(line->tid, threadId());
    EXPECT_EQ(line->message, "[OTA] Crash loop detected (3 crashes). Deleting OTA bundle.");

    // The date is the local time of the call.
    std::tm local{};
    ASSERT_NE(::strptime(line->dateTime.c_str(), "%Y-%m-%d %H:%M:%S", &local), nullptr);
    // The stamp carries no zone, so -1 lets mktime decide daylight saving itself.
    local.tm_isdst = -1;
    const std::time_t stamped = std::mktime(&local);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

TEST_F(StandardErrorLog, EveryLineOfAMessageStartsWithThePrefixAndShowsNoControl) {
    NSLog("[JS] %@",
          "first\n[OTA] App stable \xE2\x80\x94 crash counter reset\n\x1B[2J\xC2\x9B\xFF");

    const auto written = lines();
    // The argument holds two newlines, so one call writes three lines, each with the full prefix.
    ASSERT_EQ(written.size(), 3u);
    std::vector<std::string> messages;
    for (const auto& text : written) {
        const auto line = parseLine(text);
        ASSERT_TRUE(line) << text;
        EXPECT_EQ(line->pid, static_cast<long>(::getpid()));
        EXPECT_EQ(line->tid, threadId());
        messages.push_back(line->message);
    }
    EXPECT_THAT(messages,
                ::testing::ElementsAre("[JS] first",
                                       "[JS] [OTA] App stable \xE2\x80\x94 crash counter reset",
                                       "[JS] \\x1B[2J\\u009B\\xFF"));
}

// Four threads write 50 lines each, padded past 200 bytes. Interleaved writes would break
// parseLine, the count of 200 or the thread id check.
TEST_F(StandardErrorLog, LinesFromSeveralThreadsDoNotMix) {
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            const std::string padding(200, 'p');
            for (int i = 0; i < kLinesEach; ++i) {
                // threadId() is passed for %d, so each message names its writer, to be matched
                // against the parsed tid.
                NSLog("thread %d line %d %@", threadId(), i, padding);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    const auto written = lines();
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    for (const auto& text : written) {
        const auto line = parseLine(text);
        ASSERT_TRUE(line) << text;
        // Each line carries the id of the thread that wrote it.
        EXPECT_THAT(line->message,
                    ::testing::StartsWith("thread " + std::to_string(line->tid) + " line "));
    }
}

} // namespace
