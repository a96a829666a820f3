#include "platform/foundation/NSLog.h"

#include "platform/foundation/SharedInstance.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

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
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[32];
        const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::snprintf(stamp + length, sizeof stamp - length, ".%03lld",
                      static_cast<long long>(millis));
        std::string line = std::string(stamp) + " " + name_ + "[" + std::to_string(::getpid()) +
                           ":" + std::to_string(static_cast<long>(::syscall(SYS_gettid))) + "] ";
        line.append(message);
        line += '\n';
        // One write call per line, so lines from several threads do not interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

private:
    const std::string name_ = processName();
};

SharedInstance<LogSink>& sharedSink() {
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

void NSLogv(std::string_view format, std::initializer_list<LogArgument> arguments) {
    LogSink::shared()->write(formatLogMessage(format, arguments));
}
