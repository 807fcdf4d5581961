// SPDX-License-Identifier: BSD-2-Clause
// Process settings of the bridge tests, made before main while the process has one thread.
#include <cstdlib>

namespace {

int Configure()
{
    // glog stamps each line with the local time, and with TZ unset glibc reloads the time zone
    // for every line, writing under a lock of its own that ThreadSanitizer does not see: lines
    // logged by several threads at once (the OpenGL thread's among them) would read as a race.
    // With TZ set the reload only reads.
    setenv("TZ", "UTC", 0);
#if defined(__SANITIZE_THREAD__)
    // llvmpipe's rasteriser threads synchronise with Mesa's own futex-based primitives, which
    // ThreadSanitizer does not model (it reports fences freed while a worker still unlocks them).
    // Under ThreadSanitizer the rasteriser runs on the calling thread, the OpenGL thread.
    setenv("LP_NUM_THREADS", "0", 0);
#endif
    return 0;
}

const int configured = Configure();

}  // namespace
