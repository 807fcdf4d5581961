/* SPDX-License-Identifier: BSD-2-Clause */
/* A module that only the pinning test loads: pinned, it stays for the rest of the process. */
__attribute__((visibility("default"))) int PinnedModuleAnswer(void)
{
    return 42;
}
