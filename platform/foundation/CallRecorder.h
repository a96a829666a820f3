#pragma once

#include <functional>
#include <string>
#include <string_view>

// A test-only window on what the platform stand-ins do: when a recorder is installed, the
// stand-ins report their notable calls to it, with the thread they ran on. Costs one atomic
// load when none is installed. Any thread.
struct RecordedCall {
    std::string name;
    bool onMainThread;
};

void setCallRecorderForTesting(std::function<void(const RecordedCall&)> recorder);
void recordCallForTesting(std::string_view name);
