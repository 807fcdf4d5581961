// SPDX-License-Identifier: BSD-2-Clause
// Export macro of the media utilities library.
#pragma once

#if defined(_WIN32)
#if defined(TARSIL_MEDIAUTILS_BUILD)
#define TARSIL_MEDIAUTILS_API __declspec(dllexport)
#else
#define TARSIL_MEDIAUTILS_API __declspec(dllimport)
#endif
#else
#define TARSIL_MEDIAUTILS_API __attribute__((visibility("default")))
#endif
