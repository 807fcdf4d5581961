// SPDX-License-Identifier: BSD-2-Clause
// Export macro of the core library.
#pragma once

#if defined(_WIN32)
#if defined(TARSIL_CORE_BUILD)
#define TARSIL_CORE_API __declspec(dllexport)
#else
#define TARSIL_CORE_API __declspec(dllimport)
#endif
#else
#define TARSIL_CORE_API __attribute__((visibility("default")))
#endif
