/*
 * Keeps one process-wide recorder behind a mutex, with an atomic flag that lets
 * recordCallForTesting skip the lock entirely while none is installed.
 */
#include "platform/foundation/CallRecorder.h"

#include "platform/foundation/NSThread.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> installed{false};
std::mutex recorderMutex;
std::function<void(const RecordedCall&)> currentRecorder;

} // namespace

void setCallRecorderForTesting(std::function<void(const RecordedCall&)> recorder) {
    std::lock_guard lock(recorderMutex);
    currentRecorder = std::move(recorder);
    // An empty function clears the flag, which uninstalls the recorder.
    installed = static_cast<bool>(currentRecorder);
}

void recordCallForTesting(std::string_view name) {
    if (!installed.load(std::memory_order_relaxed)) {
        return;
    }
    std::lock_guard lock(recorderMutex);
    // The relaxed flag may be stale, so the recorder is checked again under the lock; it runs with
    // the lock held, so it must not call back into these functions.
    if (currentRecorder) {
        currentRecorder(RecordedCall{std::string(name), NSThread::isMainThread()});
    }
}
