// SPDX-License-Identifier: BSD-2-Clause
// Keeps a device with the started OpenGL service in a static object and returns from main; the
// process must then end by itself, promptly and with code 0.
//   exit_static program        the program's static object, made before the service
//   exit_static program-lazy   the program's static object, made at first use by opening the
//                              device (so after the service)
//   exit_static library        a library's static object (exit_holder)
#include "ExitHolder.h"
#include "KeptDevice.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

exittest::KeptDevice kept;

void KeepLazily()
{
    static exittest::KeptDevice lazy{exittest::KeptDevice::OpenNow{}};
}

}  // namespace

int main(int argc, char** argv)
{
    const char* where = argc > 1 ? argv[1] : "";
    try {
        if (std::strcmp(where, "program") == 0) {
            kept.Open();
        } else if (std::strcmp(where, "program-lazy") == 0) {
            KeepLazily();
        } else if (std::strcmp(where, "library") == 0) {
            KeepDeviceInLibrary();
        } else {
            std::fprintf(stderr, "usage: exit_static program|program-lazy|library\n");
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "main returns\n");
    return 0;
}
