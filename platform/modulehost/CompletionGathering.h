#pragma once

#include "platform/dispatch/SerialQueue.h"

#include <cstddef>
#include <functional>
#include <string>

namespace modulehost {

// Gathers what the completion handlers of one fan-out report, on a serial queue of the call's
// own. Each report is one synchronous step on that queue: it folds its report into the result
// and drops the count of expected reports; the step that brings the count to exactly 0 hands
// the result on. Later reports do nothing, so a handler called twice ends the gathering early.
// With nothing expected the result is never handed on. Shared by the call's completion
// handlers, which may report from any thread.
template <class Result> class CompletionGathering {
public:
    using Finish = std::function<void(const Result&)>;

    CompletionGathering(std::string label, std::size_t expected, Result initial, Finish finish)
        : queue_(std::move(label)), result_(std::move(initial)), remaining_(expected),
          finish_(std::move(finish)) {}
    CompletionGathering(const CompletionGathering&) = delete;
    CompletionGathering& operator=(const CompletionGathering&) = delete;

    void report(const std::function<void(Result&)>& fold) {
        queue_.sync([&] {
            if (remaining_ == 0) {
                return;
            }
            fold(result_);
            if (--remaining_ == 0) {
                finish_(result_);
            }
        });
    }

private:
    dispatch::SerialQueue queue_;
    Result result_;
    std::size_t remaining_;
    // Kept for as long as a completion handler holds the gathering.
    Finish finish_;
};

} // namespace modulehost
