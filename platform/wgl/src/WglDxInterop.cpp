// SPDX-License-Identifier: BSD-2-Clause
#include "WglDxInterop.h"

#include "InteropRegistry.h"
#include "RealGl.h"

#include <D3D9Sim/Machine.h>

#include <cstdio>

namespace sim::wgl {
namespace {

// The handles of a lock or unlock call as trace text: "0x4e560010,0x4e560020", cut with ",..."
// when long.
struct HandleList {
    // The text lives inside the object, so the list must outlive the Enter call that prints it.
    char text[160];

    HandleList(int count, const HANDLE* handles)
    {
        // A null array or a count of zero or less leaves the text empty. The list is built before
        // the arguments are checked, so it has to cope with such values.
        text[0] = '\0';
        if (handles == nullptr || count <= 0)
            return;
        size_t used = 0;
        for (int i = 0; i < count; ++i) {
            const int n = std::snprintf(text + used, sizeof(text) - used, "%s%p", i == 0 ? "" : ",", handles[i]);
            // snprintf returns the length it wanted, which may exceed the room left. The 5 bytes
            // held back fit ",..." and its terminator. With handles of ten characters, 14 take 153
            // bytes; the next would reach 164, so it is cut.
            if (n < 0 || used + static_cast<size_t>(n) >= sizeof(text) - 5) {
                // Writing at `used` again overwrites the handle that was only partly printed or
                // came too close to the end.
                std::snprintf(text + used, sizeof(text) - used, ",...");
                return;
            }
            used += static_cast<size_t>(n);
        }
    }
};

// True, with the last error set, when the call fails before doing anything: an injected fault
// or no current OpenGL context.
bool Refused(const detail::Injected& injected)
{
    // The fault is looked at before the context, so it also takes effect, with its own error, on a
    // thread that has no context.
    if (injected.fail) {
        SetLastError(injected.lastError);
        return true;
    }
    if (!HasCurrentContext()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return true;
    }
    return false;
}

// Success leaves the thread's last error as it was, so callers should read it only after FALSE.
BOOL Answer(DWORD error)
{
    if (error == ERROR_SUCCESS)
        return TRUE;
    SetLastError(error);
    return FALSE;
}

// The handle is passed on only on success; any error gives null, whatever `made` holds.
HANDLE Answer(DWORD error, HANDLE made)
{
    if (error == ERROR_SUCCESS)
        return made;
    SetLastError(error);
    return nullptr;
}

InteropRegistry& Registry()
{
    return InteropRegistry::Instance();
}

}  // namespace

BOOL SetResourceShareHandle(void* dxObject, HANDLE shareHandle)
{
    // Enter comes before Refused in each entry point, so calls that are refused pass through it
    // too.
    const auto injected =
        detail::Enter("wglDXSetResourceShareHandleNV", "object=%p shareHandle=%p", dxObject, shareHandle);
    if (Refused(injected))
        return FALSE;
    return Answer(Registry().SetShareHandle(dxObject, shareHandle));
}

HANDLE OpenDevice(void* dxDevice)
{
    const auto injected = detail::Enter("wglDXOpenDeviceNV", "device=%p", dxDevice);
    if (Refused(injected))
        return nullptr;
    HANDLE device = nullptr;
    // The call stands in a statement of its own because the order in which arguments are evaluated
    // is not fixed: inside Answer(...), `device` could be read before it is filled in.
    const DWORD error = Registry().OpenDevice(dxDevice, &device);
    return Answer(error, device);
}

BOOL CloseDevice(HANDLE device)
{
    const auto injected = detail::Enter("wglDXCloseDeviceNV", "interopDevice=%p", device);
    if (Refused(injected))
        return FALSE;
    return Answer(Registry().CloseDevice(device));
}

HANDLE RegisterObject(HANDLE device, void* dxObject, unsigned int name, unsigned int type, unsigned int access)
{
    const auto injected = detail::Enter(
        "wglDXRegisterObjectNV", "interopDevice=%p object=%p name=%u type=0x%x access=%u", device, dxObject, name, type,
        access);
    if (Refused(injected))
        return nullptr;
    HANDLE object = nullptr;
    // Type and access go through unchecked; the registry validates them, after the device handle.
    const DWORD error = Registry().RegisterObject(device, dxObject, name, type, access, &object);
    return Answer(error, object);
}

BOOL UnregisterObject(HANDLE device, HANDLE object)
{
    const auto injected = detail::Enter("wglDXUnregisterObjectNV", "interopDevice=%p object=%p", device, object);
    if (Refused(injected))
        return FALSE;
    return Answer(Registry().UnregisterObject(device, object));
}

BOOL ObjectAccess(HANDLE object, unsigned int access)
{
    const auto injected = detail::Enter("wglDXObjectAccessNV", "object=%p access=%u", object, access);
    if (Refused(injected))
        return FALSE;
    // The call names no device, so the registry finds the object by its handle alone.
    return Answer(Registry().SetAccess(object, access));
}

BOOL LockObjects(HANDLE device, int count, HANDLE* objects)
{
    // The handles are turned into text first because Enter takes it as an argument.
    const HandleList list(count, objects);
    const auto injected =
        detail::Enter("wglDXLockObjectsNV", "interopDevice=%p count=%d objects=%s", device, count, list.text);
    if (Refused(injected))
        return FALSE;
    return Answer(Registry().Lock(device, count, objects));
}

BOOL UnlockObjects(HANDLE device, int count, HANDLE* objects)
{
    const HandleList list(count, objects);
    const auto injected =
        detail::Enter("wglDXUnlockObjectsNV", "interopDevice=%p count=%d objects=%s", device, count, list.text);
    if (Refused(injected))
        return FALSE;
    // The registry gets the caller's full array; the shortened text serves only the trace.
    return Answer(Registry().Unlock(device, count, objects));
}

}  // namespace sim::wgl
