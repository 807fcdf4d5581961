// The library's one export macro: only what it marks is visible outside the library.
#pragma once

#if defined(_WIN32)
#if defined(D3D9CORE_BUILD)
#define D3D9CORE_API __declspec(dllexport)
#else
#define D3D9CORE_API __declspec(dllimport)
#endif
#else
#define D3D9CORE_API __attribute__((visibility("default")))
#endif
