// SPDX-License-Identifier: BSD-2-Clause
#include "InteropRegistry.h"

#include <D3D9Sim/D3D9Internal.h>
#include <D3D9Sim/Machine.h>

#include <GL/glext.h>

#include <algorithm>

#ifndef WGL_ACCESS_WRITE_DISCARD_NV
// The modes run from 0 to 2 without a gap, so RegisterObject and SetAccess can refuse an unknown
// mode with one comparison against the last.
#define WGL_ACCESS_READ_ONLY_NV 0x0000
#define WGL_ACCESS_READ_WRITE_NV 0x0001
#define WGL_ACCESS_WRITE_DISCARD_NV 0x0002
#endif

namespace sim::wgl {
namespace {

uintptr_t Key(HANDLE handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}

// The GL pixel format of a 32-bit RGB surface's memory, or 0 for a format OpenGL cannot share.
GLenum PixelFormatOf(D3DFORMAT format)
{
    // Direct3D names channels from the highest bits down, so A8R8G8B8 lies in little-endian memory
    // as B, G, R, A. The X formats have the same layout as their A counterparts.
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return GL_BGRA;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            return GL_RGBA;
        default:
            return 0;
    }
}

// The last error of an interop call on a lost device. The extension names no error for it; the
// driver's answer is passed on as the code of the loss (see platform/README.md).
DWORD LossError(HRESULT lost)
{
    return static_cast<DWORD>(lost);
}

}  // namespace

InteropRegistry& InteropRegistry::Instance()
{
    // Never destroyed: the OpenGL thread may close its devices while the process exits.
    static InteropRegistry* const registry = new InteropRegistry;
    return *registry;
}

// The caller holds the mutex. Devices and objects draw on one counter (0x4e560010, then
// 0x4e560020), so a device handle is not found among the objects, nor an object handle among the
// devices.
uintptr_t InteropRegistry::NewHandle()
{
    return 0x4e560000u + (++lastHandle) * 0x10u;
}

DWORD InteropRegistry::SetShareHandle(void* dxObject, HANDLE shareHandle)
{
    auto* surface = static_cast<IDirect3DSurface9*>(dxObject);
    // The order matters: the share handle is asked for only once the surface is known to belong to
    // this runtime.
    if (surface == nullptr || shareHandle == nullptr || !d3d9::IsSurfaceOfThisRuntime(surface) ||
        d3d9::GetShareHandle(surface) != shareHandle) {
        return ERROR_INVALID_DATA;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Announcing the same pair again changes nothing and succeeds. No reference to the surface is
    // taken; the pointer serves only as a key for RegisterObject.
    announced.emplace(surface, shareHandle);
    return ERROR_SUCCESS;
}

DWORD InteropRegistry::OpenDevice(void* dxDevice, HANDLE* device)
{
    auto* d3d = static_cast<IDirect3DDevice9*>(dxDevice);
    // On WDDM drivers the extension works with IDirect3DDevice9Ex only: a device of the plain
    // runtime is not supported.
    if (d3d == nullptr || !d3d9::IsDeviceOfThisRuntime(d3d) || !d3d9::IsExDevice(d3d))
        return ERROR_NOT_SUPPORTED;
    if (!detail::CurrentMachine()->hasNvDxInterop)
        return ERROR_OPEN_FAILED;
    if (const HRESULT lost = d3d9::DeviceLossAnswer(d3d); lost != S_OK)
        return LossError(lost);
    std::lock_guard<std::mutex> lock(mutex);
    const uintptr_t handle = NewHandle();
    // Given back by the Release() in CloseDevice.
    d3d->AddRef();
    devices.emplace(handle, DeviceEntry{d3d});
    detail::Created(Object::InteropDevice);
    *device = reinterpret_cast<HANDLE>(handle);
    return ERROR_SUCCESS;
}

// The caller holds the mutex, and the iterator is invalid afterwards. The entry is erased last
// because the surface pointer is read from it. A held lock is ended without a ReadBack().
void InteropRegistry::Free(std::map<uintptr_t, ObjectEntry>::iterator object)
{
    if (object->second.locked)
        d3d9::SetInteropLocked(object->second.surface, false);
    object->second.surface->Release();
    objects.erase(object);
    detail::Destroyed(Object::InteropObject);
}

DWORD InteropRegistry::CloseDevice(HANDLE device)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = devices.find(Key(device));
    if (found == devices.end())
        return ERROR_INVALID_DATA;
    // Objects still registered go with their device, as the driver frees what a device owns;
    // what OpenGL wrote under a lock still held is not carried back to Direct3D.
    for (auto it = objects.begin(); it != objects.end();) {
        // Taken before Free(), which erases the element that `it` points to; other iterators of a
        // std::map stay valid.
        auto next = std::next(it);
        if (it->second.device == found->first)
            Free(it);
        it = next;
    }
    // Follows the loop above, so the surfaces are released before the device they came from.
    found->second.d3d->Release();
    devices.erase(found);
    detail::Destroyed(Object::InteropDevice);
    return ERROR_SUCCESS;
}

// Validates everything first and defines the texture as the last step that can fail. The
// reference, the entry and the object count follow only on success, so a refused call leaves
// nothing to undo here.
DWORD InteropRegistry::RegisterObject(
    HANDLE device, void* dxObject, GLuint name, GLenum type, GLenum access, HANDLE* object)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto owner = devices.find(Key(device));
    if (owner == devices.end())
        return ERROR_INVALID_HANDLE;
    // Only textures are simulated; renderbuffers and buffers are refused like a wrong type.
    if (type != GL_TEXTURE_2D || access > WGL_ACCESS_WRITE_DISCARD_NV)
        return ERROR_INVALID_DATA;
    if (const HRESULT lost = d3d9::DeviceLossAnswer(owner->second.d3d); lost != S_OK)
        return LossError(lost);

    auto* surface = static_cast<IDirect3DSurface9*>(dxObject);
    d3d9::SurfaceMemory memory{};
    // GetSurfaceMemory() has to come before the pool and format tests, which read what it filled
    // in.
    if (surface == nullptr || !d3d9::GetSurfaceMemory(surface, &memory) ||
        d3d9::GetSurfaceDevice(surface) != owner->second.d3d || memory.pool != D3DPOOL_DEFAULT ||
        PixelFormatOf(memory.format) == 0) {
        return ERROR_OPEN_FAILED;
    }
    const HANDLE shareHandle = d3d9::GetShareHandle(surface);
    // A surface with a share handle must have been announced through SetShareHandle with exactly
    // that handle.
    if (shareHandle != nullptr && announced.count({surface, shareHandle}) == 0)
        return ERROR_OPEN_FAILED;
    // Without a share handle, the machine's setting decides whether the surface is accepted.
    if (shareHandle == nullptr && detail::CurrentMachine()->interopNeedsShareHandle)
        return ERROR_OPEN_FAILED;
    // Searches the objects of all devices, so a surface has at most one entry, and with it one
    // locked flag, in the whole process.
    const bool registered = std::any_of(
        objects.begin(), objects.end(), [surface](const auto& entry) { return entry.second.surface == surface; });
    if (registered)
        return ERROR_OPEN_FAILED;
    if (!IsTexture2D(name))
        return ERROR_INVALID_DATA;

    const SurfacePixels pixels{memory.bits, memory.pitch, memory.width, memory.height, PixelFormatOf(memory.format)};
    if (!DefineTexture(name, pixels))
        return ERROR_OPEN_FAILED;
    const uintptr_t handle = NewHandle();
    surface->AddRef();
    // lockedAccess has no meaning until Lock() sets it; it starts out equal to access.
    objects.emplace(handle, ObjectEntry{owner->first, surface, pixels, name, access, access, false});
    detail::Created(Object::InteropObject);
    *object = reinterpret_cast<HANDLE>(handle);
    return ERROR_SUCCESS;
}

DWORD InteropRegistry::UnregisterObject(HANDLE device, HANDLE object)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (devices.count(Key(device)) == 0)
        return ERROR_INVALID_HANDLE;
    const auto found = objects.find(Key(object));
    // An object registered on another device is refused just like an unknown handle.
    if (found == objects.end() || found->second.device != Key(device))
        return ERROR_INVALID_DATA;
    // A locked object must be unlocked first; only CloseDevice frees one that is still locked.
    if (found->second.locked)
        return ERROR_BUSY;
    Free(found);
    return ERROR_SUCCESS;
}

DWORD InteropRegistry::SetAccess(HANDLE object, GLenum access)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = objects.find(Key(object));
    if (found == objects.end())
        return ERROR_INVALID_HANDLE;
    if (access > WGL_ACCESS_WRITE_DISCARD_NV)
        return ERROR_INVALID_DATA;
    // Allowed while the object is locked: the lock held keeps the mode in lockedAccess, and the
    // new one counts from the next Lock().
    found->second.access = access;
    return ERROR_SUCCESS;
}

// Stops at the first handle that is unknown or belongs to another device, and then `out` may be
// partly filled. It does not look for duplicates; Lock and Unlock do that. A count of 0 gives an
// empty list and succeeds.
DWORD InteropRegistry::Collect(uintptr_t device, GLint count, const HANDLE* handles, std::vector<ObjectEntry*>& out)
{
    if (count < 0 || (count > 0 && handles == nullptr))
        return ERROR_INVALID_DATA;
    out.clear();
    for (GLint i = 0; i < count; ++i) {
        const auto found = objects.find(Key(handles[i]));
        if (found == objects.end() || found->second.device != device)
            return ERROR_INVALID_DATA;
        // Pointers into the map stay valid as long as the caller holds the mutex and erases
        // nothing.
        out.push_back(&found->second);
    }
    return ERROR_SUCCESS;
}

DWORD InteropRegistry::Lock(HANDLE device, GLint count, const HANDLE* handles)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto owner = devices.find(Key(device));
    if (owner == devices.end())
        return ERROR_INVALID_HANDLE;
    if (const HRESULT lost = d3d9::DeviceLossAnswer(owner->second.d3d); lost != S_OK)
        return LossError(lost);
    std::vector<ObjectEntry*> list;
    if (const DWORD error = Collect(Key(device), count, handles, list))
        return error;
    for (size_t i = 0; i < list.size(); ++i) {
        // The search covers only the entries before i, so a result other than that range's end
        // means a repeat: for A, B, A the third finds index 0 and the call is refused.
        if (list[i]->locked || std::find(list.begin(), list.begin() + i, list[i]) != list.begin() + i)
            return ERROR_BUSY;
    }
    for (const ObjectEntry* o : list) {
        if (!TextureFits(o->name, o->pixels))
            return ERROR_LOCK_FAILED;
    }
    // All or nothing: Direct3D gives up every surface (none may be locked by the CPU) before
    // OpenGL sees any of them.
    size_t claimed = 0;
    // Stops at the first refusal, so `claimed` is the length of the prefix that was taken. If the
    // second of three surfaces refuses, it is 1 and only the first is given back below.
    while (claimed < list.size() && d3d9::SetInteropLocked(list[claimed]->surface, true))
        ++claimed;
    bool uploaded = claimed == list.size();
    for (size_t i = 0; uploaded && i < list.size(); ++i) {
        // Write-discard promises that the old contents are not needed, so they are not copied to
        // the texture.
        if (list[i]->access != WGL_ACCESS_WRITE_DISCARD_NV)
            uploaded = Upload(list[i]->name, list[i]->pixels);
    }
    if (!uploaded) {
        for (size_t i = 0; i < claimed; ++i)
            d3d9::SetInteropLocked(list[i]->surface, false);
        return ERROR_LOCK_FAILED;
    }
    // The entries are marked only when nothing can fail any more, so a failed call leaves their
    // state as it was.
    for (ObjectEntry* o : list) {
        o->locked = true;
        o->lockedAccess = o->access;
    }
    return ERROR_SUCCESS;
}

// Unlike Lock, this does not ask whether the device is lost, so locks can still be given back
// after a loss.
DWORD InteropRegistry::Unlock(HANDLE device, GLint count, const HANDLE* handles)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (devices.count(Key(device)) == 0)
        return ERROR_INVALID_HANDLE;
    std::vector<ObjectEntry*> list;
    if (const DWORD error = Collect(Key(device), count, handles, list))
        return error;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->locked || std::find(list.begin(), list.begin() + i, list[i]) != list.begin() + i)
            return ERROR_NOT_LOCKED;
    }
    // All textures are checked before the first is read back, so a mismatch leaves every object
    // locked and no surface partly updated. Read-only locks skip the test, since nothing is copied
    // for them.
    for (const ObjectEntry* o : list) {
        if (o->lockedAccess != WGL_ACCESS_READ_ONLY_NV && !TextureFits(o->name, o->pixels))
            return ERROR_LOCK_FAILED;
    }
    for (ObjectEntry* o : list) {
        if (o->lockedAccess != WGL_ACCESS_READ_ONLY_NV)
            ReadBack(o->name, o->pixels);
        // Comes after ReadBack(), so that Direct3D gets the surface back with OpenGL's pixels
        // already in it.
        d3d9::SetInteropLocked(o->surface, false);
        o->locked = false;
    }
    return ERROR_SUCCESS;
}

}  // namespace sim::wgl
