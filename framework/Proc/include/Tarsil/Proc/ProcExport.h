// SPDX-License-Identifier: BSD-2-Clause
// Export macro of the processing interfaces library.
#pragma once

#if defined(_WIN32)
#if defined(TARSIL_PROC_BUILD)
#define TARSIL_PROC_API __declspec(dllexport)
#else
#define TARSIL_PROC_API __declspec(dllimport)
#endif
#else
#define TARSIL_PROC_API __attribute__((visibility("default")))
#endif
