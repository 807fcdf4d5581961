// SPDX-License-Identifier: BSD-2-Clause
/* A library that someone could leave in the current folder under a system library's name. It
   exports the same entry point as the system library and a marker that tells it apart. */
#define PLANTED_EXPORT __attribute__((visibility("default")))

PLANTED_EXPORT int PlantedMarker(void)
{
    return 1;
}
PLANTED_EXPORT void* Direct3DCreate9(unsigned int version)
{
    (void)version;
    return 0;
}
