// SPDX-License-Identifier: BSD-2-Clause
// The Windows API as far as this platform provides it: basic types, GUIDs, COM's IUnknown,
// error codes and the Win32 functions of winbase.h.
#pragma once

#include <windef.h>
#include <guiddef.h>
#include <winerror.h>
#include <unknwn.h>
#include <winbase.h>
