// SPDX-License-Identifier: BSD-2-Clause
// Export macro of the OpenGL service library.
#pragma once

#if defined(_WIN32)
#if defined(TARSIL_OGL_BUILD)
#define TARSIL_OGL_API __declspec(dllexport)
#else
#define TARSIL_OGL_API __declspec(dllimport)
#endif
#else
#define TARSIL_OGL_API __attribute__((visibility("default")))
#endif
