// SPDX-License-Identifier: BSD-2-Clause
/* A module that the call-stack tests load only after a first stack was symbolised: it calls the
   test back, so that the test's stack passes through it. Built twice, under two names, each with
   its own entry point (C, so the test glob skips it). */
#define LATE_EXPORT __attribute__((visibility("default")))

static int calls;

LATE_EXPORT void LATE_ENTRY(void (*callback)(void*), void* data)
{
    callback(data);
    ++calls; /* keeps the call from becoming a jump, which would leave this frame out */
}
