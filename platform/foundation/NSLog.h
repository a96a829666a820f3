#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

// One argument of a formatted log line: text for "%@", an integer for "%d".
class LogArgument {
public:
    LogArgument(std::string_view text) : value_(std::string(text)) {}
    LogArgument(const std::string& text) : value_(text) {}
    LogArgument(const char* text) : value_(std::string(text)) {}
    template <std::integral T> LogArgument(T number) : value_(static_cast<std::int64_t>(number)) {}

    std::string text() const;

private:
    std::variant<std::string, std::int64_t> value_;
};

// Where log lines go. Any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    // message: one or more lines, joined by "\n", already in logText's form. The default writes
    // each NSLog-style to standard error, "date time process[pid:tid] line", all in one write.
    virtual void write(std::string_view message) = 0;

    static std::shared_ptr<LogSink> shared();
    static void setSharedForTesting(std::shared_ptr<LogSink> sink);
};

// Expands "%@" and "%d" with the arguments in order ("%%" is a percent sign).
std::string formatLogMessage(std::string_view format, std::initializer_list<LogArgument> arguments);

// The text with C0 and C1 control characters other than tab shown escaped ("\x1B", "\u009B")
// and each byte that is not part of UTF-8 shown as "\xFF": no text can drive a terminal or break
// a line. Printable UTF-8 passes unchanged. Any thread.
std::string escapedForDisplay(std::string_view text);

// A message as the log shows it: escaped, and split at its line breaks only when its first line
// starts with a source tag ("[JS] ", "[OTA] "), which then begins every later line too. A message
// without a tag stays one line with its breaks escaped. So no part of a message can pass for
// another source's line. Any thread.
std::string logText(std::string_view message);

// Writes one formatted message to the system log, as logText shows it. Any thread.
void NSLogv(std::string_view format, std::initializer_list<LogArgument> arguments);

template <class... Arguments> void NSLog(std::string_view format, const Arguments&... arguments) {
    NSLogv(format, {LogArgument(arguments)...});
}
