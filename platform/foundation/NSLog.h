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

// Where log lines go. The default writes one NSLog-style line per message to standard error:
// "date time process[pid:tid] message". Any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view message) = 0;

    static std::shared_ptr<LogSink> shared();
    static void setSharedForTesting(std::shared_ptr<LogSink> sink);
};

// Expands "%@" and "%d" with the arguments in order ("%%" is a percent sign).
std::string formatLogMessage(std::string_view format, std::initializer_list<LogArgument> arguments);

// Writes one formatted line to the system log. Any thread.
void NSLogv(std::string_view format, std::initializer_list<LogArgument> arguments);

template <class... Arguments> void NSLog(std::string_view format, const Arguments&... arguments) {
    NSLogv(format, {LogArgument(arguments)...});
}
