// SPDX-License-Identifier: BSD-2-Clause
#include "Surface.h"

#include "SurfaceMemoryPool.h"

#include <cstring>
#include <new>

namespace sim::d3d9 {

namespace {

// Simulates a Direct3D 9 surface on ordinary memory taken from SurfaceMemoryPool, covering its
// creation, description, private data and locking. A surface holds a reference on its device from
// constructor to destructor and reports its creation and destruction there. One atomic lock state
// is shared by CPU locks and interop locks, so at most one of them holds the surface at a time.
// When checks are on, LockRect and UnlockRect compare checksums around a read-only lock and count
// the writes they detect, per surface and in this process-wide total.
std::atomic<unsigned long> totalReadOnlyWrites{0};
// Off by default, because a checked lock reads the whole surface twice.
std::atomic<bool> readOnlyLockChecks{false};

}  // namespace

// Does the steps that can fail, layout and memory, before the object exists, so the constructor
// receives finished values. Every failure handled here is reported as null.
Surface* Surface::Create(
    Device* device, const FormatInfo& format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
    Device::SurfaceKind kind, HANDLE shareHandle)
{
    const Layout layout = ComputeLayout(format, width, height, device->PitchAlignment());
    if (!layout.fits) {
        return nullptr;
    }
    // The pool deals in rounded block sizes. The destructor recomputes the same value from size,
    // so Give must see exactly what Take was asked for.
    const size_t allocation = SurfaceMemoryPool::BlockBytes(layout.size);
    void* memory = SurfaceMemoryPool::Instance().Take(allocation);
    if (memory == nullptr) {
        return nullptr;
    }
    // Fresh contents are undefined on real hardware; zeros make them reproducible (NV12 shows green).
    std::memset(memory, 0, allocation);
    // The non-throwing form gives null when the object cannot be allocated, so the block can be
    // handed back below; an exception would leak it.
    Surface* surface = new (std::nothrow) Surface(
        device, format, width, height, pool, usage, kind, shareHandle, static_cast<uint8_t*>(memory), layout.pitch,
        layout.size);
    if (surface == nullptr) {
        SurfaceMemoryPool::Instance().Give(memory, allocation);
    }
    return surface;
}

Surface::Surface(
    Device* device, const FormatInfo& format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
    Device::SurfaceKind kind, HANDLE shareHandle, uint8_t* bits, INT pitch, size_t size)
    : device(device),
      format(format),
      width(width),
      height(height),
      pool(pool),
      usage(usage),
      kind(kind),
      shareHandle(shareHandle),
      bits(bits),
      pitch(pitch),
      size(size)
{
    // Keeps the device alive as long as the surface, whose methods use it without a check.
    device->AddRef();
    device->SurfaceCreated(pool);
}

Surface::~Surface()
{
    for (IDirect3DSurface9* backBuffer : heldBackBuffers) {
        backBuffer->Release();
    }
    // Each erase invalidates the iterators of the vector, so the loop asks for begin() again every
    // time.
    while (!privateData.empty()) {
        ErasePrivateData(privateData.begin());
    }
    // The device reference goes last: it may be the final one, and SurfaceDestroyed still needs
    // the device.
    SurfaceMemoryPool::Instance().Give(bits, SurfaceMemoryPool::BlockBytes(size));
    device->SurfaceDestroyed(pool);
    device->Release();
}

unsigned long Surface::TotalReadOnlyLockWrites()
{
    return totalReadOnlyWrites.load();
}

void Surface::SetReadOnlyLockChecks(bool on)
{
    // Relaxed order is enough because the flag publishes no other data. A lock already taken keeps
    // the choice it made in LockRect.
    readOnlyLockChecks.store(on, std::memory_order_relaxed);
}

bool Surface::SetInteropLocked(bool locked)
{
    // Locking goes only from Free to InteropLocked and unlocking only back again. Locking twice,
    // or touching a surface that the CPU has locked, fails and changes nothing.
    int expected = locked ? Free : InteropLocked;
    return lockState.compare_exchange_strong(expected, locked ? InteropLocked : Free, std::memory_order_acq_rel);
}

uint64_t Surface::Checksum() const
{
    // Four independent multiply-add lanes over 64-bit words: several times faster than a serial
    // byte hash, so that a read-only lock of a full-HD frame costs a fraction of a millisecond.
    // Surfaces are allocated in whole 64-byte blocks, so the words cover every byte.
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    uint64_t lanes[4] = {1, 2, 3, 4};
    // Rounds up to whole words: 20 bytes give 3 words, so the last 4 bytes are included.
    const size_t words = (size + 7) / 8;
    const auto* data = reinterpret_cast<const uint64_t*>(bits);
    size_t i = 0;
    for (; i + 4 <= words; i += 4) {
        for (int lane = 0; lane < 4; ++lane) {
            lanes[lane] = (lanes[lane] ^ data[i + lane]) * kPrime;
        }
    }
    // Takes the words left over from the groups of four: of 10 words, 0 to 7 go to the lanes in
    // turn, and 8 and 9 both go to lane 0.
    for (; i < words; ++i) {
        lanes[0] = (lanes[0] ^ data[i]) * kPrime;
    }
    // The different shifts keep two lanes with equal values from cancelling each other out.
    return lanes[0] ^ (lanes[1] << 1) ^ (lanes[2] << 2) ^ (lanes[3] << 3);
}

HRESULT STDMETHODCALLTYPE Surface::QueryInterface(REFIID riid, void** object)
{
    return AnswerTraced("IDirect3DSurface9::QueryInterface", "surface", riid, object);
}

HRESULT STDMETHODCALLTYPE Surface::GetDevice(IDirect3DDevice9** out)
{
    const auto injected = sim::detail::Enter("IDirect3DSurface9::GetDevice", "surface=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The caller receives its own reference and must release it.
    device->AddRef();
    *out = device;
    return D3D_OK;
}

// Releases the stored object, if any, before dropping the entry. Iterators at or after the entry
// are invalid afterwards.
void Surface::ErasePrivateData(std::vector<PrivateData>::iterator entry)
{
    if (entry->object != nullptr) {
        entry->object->Release();
    }
    privateData.erase(entry);
}

// Returns right after the erase because the iterator is no longer valid. Stopping at the first
// match is enough, as SetPrivateData keeps at most one entry per GUID.
bool Surface::FreeEntry(REFGUID guid)
{
    for (auto it = privateData.begin(); it != privateData.end(); ++it) {
        if (it->guid == guid) {
            ErasePrivateData(it);
            return true;
        }
    }
    return false;
}

HRESULT STDMETHODCALLTYPE Surface::SetPrivateData(REFGUID guid, const void* data, DWORD dataSize, DWORD flags)
{
    Device::CallGuard guard(*device);
    const auto injected = sim::detail::Enter(
        "IDirect3DSurface9::SetPrivateData", "surface=%p size=%u flags=%u", static_cast<void*>(this), dataSize, flags);
    if (injected.fail) {
        return injected.hr;
    }
    const bool isObject = (flags & D3DSPD_IUNKNOWN) != 0;
    if (data == nullptr || (isObject && dataSize != sizeof(IUnknown*))) {
        return D3DERR_INVALIDCALL;
    }
    // Placed after the argument checks, so a rejected call keeps the old value, and before the
    // insertion, so a GUID never appears twice.
    FreeEntry(guid);
    PrivateData entry{guid, {}, nullptr, isObject};
    if (isObject) {
        entry.object = *static_cast<IUnknown* const*>(data);
        if (entry.object != nullptr) {
            entry.object->AddRef();
        }
    } else {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied, so the caller may reuse its buffer at once. A size of 0 stores an
        // empty entry, which is still found later.
        entry.bytes.assign(bytes, bytes + dataSize);
    }
    privateData.push_back(std::move(entry));
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::GetPrivateData(REFGUID guid, void* data, DWORD* dataSize)
{
    Device::CallGuard guard(*device);
    const auto injected =
        sim::detail::Enter("IDirect3DSurface9::GetPrivateData", "surface=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (dataSize == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    for (PrivateData& entry : privateData) {
        if (entry.guid != guid) {
            continue;
        }
        const DWORD needed =
            entry.isObject ? static_cast<DWORD>(sizeof(IUnknown*)) : static_cast<DWORD>(entry.bytes.size());
        // A null buffer is a size query: the caller learns the size and can call again with enough
        // room.
        if (data == nullptr) {
            *dataSize = needed;
            return D3D_OK;
        }
        // With 16 bytes stored and room for 8, the caller gets D3DERR_MOREDATA and 16 in dataSize;
        // its buffer is not touched.
        if (*dataSize < needed) {
            *dataSize = needed;
            return D3DERR_MOREDATA;
        }
        if (entry.isObject) {
            // The pointer handed out carries a reference of its own, so it outlives a later
            // FreePrivateData.
            if (entry.object != nullptr) {
                entry.object->AddRef();
            }
            std::memcpy(data, &entry.object, sizeof entry.object);
        } else if (!entry.bytes.empty()) {
            std::memcpy(data, entry.bytes.data(), entry.bytes.size());
        }
        *dataSize = needed;
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}

HRESULT STDMETHODCALLTYPE Surface::FreePrivateData(REFGUID guid)
{
    Device::CallGuard guard(*device);
    const auto injected =
        sim::detail::Enter("IDirect3DSurface9::FreePrivateData", "surface=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    return FreeEntry(guid) ? D3D_OK : D3DERR_NOTFOUND;
}

DWORD STDMETHODCALLTYPE Surface::SetPriority(DWORD newPriority)
{
    Device::CallGuard guard(*device);
    // Called for the trace only; the return value is a priority and could not express a fault.
    sim::detail::Enter(
        "IDirect3DSurface9::SetPriority", "surface=%p priority=%u", static_cast<void*>(this), newPriority);
    // Priorities matter for managed resources only; others keep 0, as the runtime reports.
    (void)newPriority;
    return priority;
}

DWORD STDMETHODCALLTYPE Surface::GetPriority()
{
    sim::detail::Enter("IDirect3DSurface9::GetPriority", "surface=%p", static_cast<void*>(this));
    return priority;
}

void STDMETHODCALLTYPE Surface::PreLoad()
{
    sim::detail::Enter("IDirect3DSurface9::PreLoad", "surface=%p", static_cast<void*>(this));
}

D3DRESOURCETYPE STDMETHODCALLTYPE Surface::GetType()
{
    sim::detail::Enter("IDirect3DSurface9::GetType", "surface=%p", static_cast<void*>(this));
    return D3DRTYPE_SURFACE;
}

HRESULT STDMETHODCALLTYPE Surface::GetContainer(REFIID riid, void** container)
{
    const auto injected = sim::detail::Enter("IDirect3DSurface9::GetContainer", "surface=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (container == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // A surface that is not part of a texture or swap chain has the device as its container.
    *container = nullptr;
    // Other interface ids get E_NOINTERFACE, with the output already set to null.
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        device->AddRef();
        *container = static_cast<IDirect3DDevice9*>(device);
        return D3D_OK;
    }
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    const auto injected = sim::detail::Enter("IDirect3DSurface9::GetDesc", "surface=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (desc == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    desc->Format = format.format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = width;
    desc->Height = height;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    Device::CallGuard guard(*device);
    const RectText rectText(rect, sim::detail::TraceEnabled());
    const auto injected = sim::detail::Enter(
        "IDirect3DSurface9::LockRect", "surface=%p rect=%s flags=%u", static_cast<void*>(this), rectText.text, flags);
    if (injected.fail) {
        return injected.hr;
    }
    // A lost device is reported ahead of argument errors, so even a null lockedRect gets the loss
    // code.
    if (const HRESULT lost = device->LostAnswer(); lost != S_OK) {
        return lost;
    }
    if (lockedRect == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Discarding promises to overwrite the contents, which contradicts a read-only lock.
    if ((flags & D3DLOCK_READONLY) != 0 && (flags & D3DLOCK_DISCARD) != 0) {
        return D3DERR_INVALIDCALL;
    }
    if (!lockable) {
        return D3DERR_INVALIDCALL;
    }
    size_t offset = 0;
    if (rect != nullptr) {
        // Right and bottom are exclusive: on a surface 64 wide, 32 to 64 passes and 32 to 65
        // fails. The sign and order tests come first, so right and bottom are positive when they
        // are cast to unsigned.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<UINT>(rect->right) > width || static_cast<UINT>(rect->bottom) > height) {
            return D3DERR_INVALIDCALL;
        }
        // A discarding lock takes the whole surface: "You may not specify a subrect when using
        // D3DLOCK_DISCARD".
        const bool whole = rect->left == 0 && rect->top == 0 && static_cast<UINT>(rect->right) == width &&
                           static_cast<UINT>(rect->bottom) == height;
        if ((flags & D3DLOCK_DISCARD) != 0 && !whole) {
            return D3DERR_INVALIDCALL;
        }
        // With a pitch of 256 and 4 bytes per pixel, left 2 and top 3 give 3 * 256 + 2 * 4 = 776.
        offset = static_cast<size_t>(rect->top) * pitch + static_cast<size_t>(rect->left) * format.bytesPerPixel;
    }
    // The last step that can fail, so a refused lock changes nothing. It fails if the CPU or
    // interop already holds the surface, even for a different rectangle.
    int expected = Free;
    if (!lockState.compare_exchange_strong(expected, CpuLocked, std::memory_order_acq_rel)) {
        return D3DERR_INVALIDCALL;
    }
    lockFlags = flags;
    // Remembered for this lock: if the global switch is turned on before UnlockRect, no comparison
    // is made against a checksum that was never taken.
    readOnlyChecked = (flags & D3DLOCK_READONLY) != 0 && readOnlyLockChecks.load(std::memory_order_relaxed);
    if (readOnlyChecked) {
        // Covers the whole surface, so a write outside the locked rectangle is noticed too.
        readOnlyChecksum = Checksum();
    }
    // The pitch is that of the full surface even for a partial lock; only the start address moves.
    lockedRect->Pitch = pitch;
    lockedRect->pBits = bits + offset;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::UnlockRect()
{
    Device::CallGuard guard(*device);
    const auto injected = sim::detail::Enter("IDirect3DSurface9::UnlockRect", "surface=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    // An interop lock cannot be ended here. Device loss is not tested, so a surface locked before
    // the loss can still be unlocked.
    if (lockState.load(std::memory_order_acquire) != CpuLocked) {
        return D3DERR_INVALIDCALL;
    }
    // Counts once per lock, however many bytes were changed.
    if (readOnlyChecked && Checksum() != readOnlyChecksum) {
        ++readOnlyWrites;
        ++totalReadOnlyWrites;
    }
    lockFlags = 0;
    readOnlyChecked = false;
    // Must come last: once the state is Free, another thread may lock the surface and set these
    // fields. Release order makes the resets above visible to that lock.
    lockState.store(Free, std::memory_order_release);
    return D3D_OK;
}

}  // namespace sim::d3d9
