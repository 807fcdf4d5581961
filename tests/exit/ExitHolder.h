// SPDX-License-Identifier: BSD-2-Clause
// A library that keeps a device in a static object of its own, released when the library's
// statics go (on Windows at its detach, after ExitProcess has ended the other threads).
#pragma once

#if defined(_WIN32)
#define EXIT_HOLDER_API __declspec(dllexport)
#else
#define EXIT_HOLDER_API __attribute__((visibility("default")))
#endif

extern "C" EXIT_HOLDER_API void KeepDeviceInLibrary();
