/*
 * Formats, escapes and writes log messages. NSLogv expands the format with formatLogMessage, then
 * passes the text to logText. logText escapes control and malformed bytes through
 * escapedForDisplay, and when the first line carries a source tag it repeats that tag on every
 * later line. The result goes to the shared LogSink. The default sink is made on first use by
 * sharedSink; it prefixes each line with the local time to the millisecond, the process name, the
 * pid and the thread id, then writes the whole message to standard error with one fwrite. Tests
 * replace the sink through setSharedForTesting.
 */
#include "platform/foundation/NSLog.h"

#include "platform/foundation/SharedInstance.h"

#include <unicode/utf8.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// Reads the process's command name from /proc and keeps "app" when the file cannot be opened or
// read. fgets keeps the newline, which the loop strips.
std::string processName() {
    std::string name = "app";
    if (FILE* f = std::fopen("/proc/self/comm", "r")) {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, f)) {
            name = buffer;
            while (!name.empty() && name.back() == '\n') {
                name.pop_back();
            }
        }
        std::fclose(f);
    }
    return name;
}

class StandardErrorSink final : public LogSink {
public:
    void write(std::string_view message) override {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        // Only the sub-second part is kept: at 1234.567 s since the epoch this is 1234567 % 1000 =
        // 567, printed below as ".567" after the whole seconds.
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        std::tm local{};
        // localtime_r fills the caller's tm, so writers on other threads do not share a static
        // result.
        localtime_r(&seconds, &local);
        char stamp[32];
        // strftime returns the bytes it wrote (19 for this format), so snprintf appends the
        // milliseconds right after them, inside the 32-byte buffer.
        const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::snprintf(stamp + length, sizeof stamp - length, ".%03lld",
                      static_cast<long long>(millis));
        const std::string prefix = std::string(stamp) + " " + name_ + "[" +
                                   std::to_string(::getpid()) + ":" +
                                   std::to_string(static_cast<long>(::syscall(SYS_gettid))) + "] ";
        std::string lines;
        // Every line gets the prefix. "a\nb" gives two prefixed lines, an empty message gives one
        // prefixed empty line, and "a\n" gives "a" and then a prefixed empty line.
        for (std::size_t start = 0;;) {
            const auto end = std::min(message.find('\n', start), message.size());
            lines += prefix;
            lines.append(message.substr(start, end - start));
            lines += '\n';
            if (end == message.size()) {
                break;
            }
            start = end + 1;
        }
        // One write call per message, so lines from several threads do not interleave.
        std::fwrite(lines.data(), 1, lines.size(), stderr);
        std::fflush(stderr);
    }

private:
    // Read once, when the sink is made, and reused for each message.
    const std::string name_ = processName();
};

void appendEscaped(std::string& out, const char* form, unsigned value) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, form, value);
    out += escaped;
}

// The leading "[...]" of a line, or "" when it has none.
std::string_view sourceTag(std::string_view line) {
    // A tag needs a leading '[', a ']' that is not at index 1 (so "[]" is refused) and no '['
    // inside. "[JS] x" gives "[JS]" without the space; "[a[b] x" gives "".
    const auto close = line.find(']');
    if (!line.starts_with('[') || close == line.npos || close == 1 ||
        line.substr(1, close - 1).find('[') != line.npos) {
        return {};
    }
    return line.substr(0, close + 1);
}

SharedInstance<LogSink>& sharedSink() {
    // A function-local static, so the first caller from any thread builds the default sink exactly
    // once.
    static SharedInstance<LogSink> instance([] { return std::make_shared<StandardErrorSink>(); });
    return instance;
}

} // namespace

std::string LogArgument::text() const {
    if (const auto* s = std::get_if<std::string>(&value_)) {
        return *s;
    }
    return std::to_string(std::get<std::int64_t>(value_));
}

std::shared_ptr<LogSink> LogSink::shared() {
    return sharedSink().get();
}

void LogSink::setSharedForTesting(std::shared_ptr<LogSink> sink) {
    sharedSink().setForTesting(std::move(sink));
}

// Unknown specifiers and a final lone '%' are copied as they are, and surplus arguments are
// ignored. Once the arguments run out, "%@" and "%d" stay literal: "%d of %@ %x" with {3} gives "3
// of %@ %x".
std::string formatLogMessage(std::string_view format,
                             std::initializer_list<LogArgument> arguments) {
    std::string out;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        const char spec = format[i + 1];
        if (spec == '%') {
            out += '%';
            ++i;
        } else if ((spec == '@' || spec == 'd') && next != arguments.end()) {
            out += next->text();
            ++next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string escapedForDisplay(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // ICU reads with 32-bit indices: one character at a time from here.
        const auto* rest = reinterpret_cast<const std::uint8_t*>(text.data() + at);
        // A UTF-8 character is at most four bytes, so an 8-byte window is enough for one decode
        // and keeps the index well inside 32 bits.
        const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 8));
        std::int32_t used = 0;
        UChar32 c = 0;
        U8_NEXT(rest, used, length, c);
        // Ill-formed input: each byte U8_NEXT consumed is shown in hex, so 0xFF becomes "\xFF".
        // used is at least 1, so the loop always advances.
        if (c < 0) {
            for (std::int32_t b = 0; b < used; ++b) {
                appendEscaped(out, "\\x%02X", rest[b]);
            }
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            appendEscaped(out, "\\x%02X", static_cast<unsigned>(c));
        } else if (c >= 0x80 && c <= 0x9F) {
            appendEscaped(out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(at, static_cast<std::size_t>(used)));
        }
        at += static_cast<std::size_t>(used);
    }
    return out;
}

// The tag is looked up in the escaped first line, so control bytes cannot form one. Without a
// break or a tag, the whole message is escaped and its newlines become "\x0A". "[JS] a\nb\n\nc"
// becomes "[JS] a", "[JS] b", "[JS]", "[JS] c".
std::string logText(std::string_view message) {
    const auto firstBreak = message.find('\n');
    const std::string first = escapedForDisplay(message.substr(0, firstBreak));
    const std::string_view tag = sourceTag(first);
    if (firstBreak == message.npos || tag.empty()) {
        return escapedForDisplay(message);
    }
    std::string out = first;
    for (std::size_t start = firstBreak + 1;;) {
        const auto end = std::min(message.find('\n', start), message.size());
        out += '\n';
        out += tag;
        if (end > start) {
            out += ' ';
            out += escapedForDisplay(message.substr(start, end - start));
        }
        if (end == message.size()) {
            return out;
        }
        start = end + 1;
    }
}

void NSLogv(std::string_view format, std::initializer_list<LogArgument> arguments) {
    // Formatting happens before escaping, so arguments are escaped the same way as the format
    // text.
    LogSink::shared()->write(logText(formatLogMessage(format, arguments)));
}
