// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// The library's one export macro: only what it marks is visible outside the library.
#pragma once

/// @def D3D9CORE_API
/// Marks a class or function of the library's interface as exported from the shared library
/// (dllexport while the library itself is built, with D3D9CORE_BUILD defined; dllimport for its
/// users on Windows; default visibility elsewhere, where everything else is hidden). Users never
/// define it themselves.

#if defined(_WIN32)
#if defined(D3D9CORE_BUILD)
#define D3D9CORE_API __declspec(dllexport)
#else
#define D3D9CORE_API __declspec(dllimport)
#endif
#else
#define D3D9CORE_API __attribute__((visibility("default")))
#endif
