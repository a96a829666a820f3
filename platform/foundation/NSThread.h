#pragma once

// Thread identity. Any thread.
struct NSThread {
    // True on the process's main thread (the one that ran main).
    static bool isMainThread();
};
