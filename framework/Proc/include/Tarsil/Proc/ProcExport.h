// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Export macro of the processing interfaces library.
#pragma once

/// Marks what the library exports (dllexport while building it, dllimport for its users on
/// Windows; default visibility elsewhere).
#if defined(_WIN32)
#if defined(TARSIL_PROC_BUILD)
#define TARSIL_PROC_API __declspec(dllexport)
#else
#define TARSIL_PROC_API __declspec(dllimport)
#endif
#else
#define TARSIL_PROC_API __attribute__((visibility("default")))
#endif
