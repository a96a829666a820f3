// Preloaded into a process (LD_PRELOAD), makes every thread that it creates start 0.8 s late, as
// on a machine whose cores are all busy: a test that bets on a window of wall-clock time fails
// under it. A test tool only; nothing links it.
#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <thread>

namespace {

constexpr auto kLateBy = std::chrono::milliseconds(800);

struct Start {
    void* (*routine)(void*);
    void* argument;
};

void* startLate(void* start) {
    const Start late = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    std::this_thread::sleep_for(kLateBy);
    return late.routine(late.argument);
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    auto* start = new Start{routine, argument};
    const int error = create(thread, attributes, startLate, start);
    if (error != 0) {
        delete start;
    }
    return error;
}
