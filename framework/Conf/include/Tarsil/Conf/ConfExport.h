// SPDX-License-Identifier: BSD-2-Clause
// Export macro of the configuration library.
#pragma once

#if defined(_WIN32)
#if defined(TARSIL_CONF_BUILD)
#define TARSIL_CONF_API __declspec(dllexport)
#else
#define TARSIL_CONF_API __declspec(dllimport)
#endif
#else
#define TARSIL_CONF_API __attribute__((visibility("default")))
#endif
