// SPDX-License-Identifier: BSD-2-Clause
// dxva2.dll: the device manager's token, handle, lock and service rules.
#include "Dxva2Test.h"

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace {

using DeviceManagerTest = Dxva2Test;

}  // namespace

// Collects the tokens in a set, which drops duplicates, so its size shows whether any two were
// equal.
TEST_F(DeviceManagerTest, TokensAreNonZeroAndDifferPerManager)
{
    EXPECT_NE(token, 0u);
    std::set<UINT> tokens{token};
    for (int i = 0; i < 8; ++i) {
        UINT other = 0;
        // Released at the end of each pass, so a token must not come back even after its manager
        // is gone.
        CComPtr<IDirect3DDeviceManager9> another;
        ASSERT_EQ(DXVA2CreateDirect3DDeviceManager9(&other, &another), S_OK);
        EXPECT_NE(other, 0u);
        tokens.insert(other);
    }
    // The fixture's token and the eight made in the loop; a repeated one would leave fewer than
    // nine.
    EXPECT_EQ(tokens.size(), 9u);
    EXPECT_EQ(sim::Live(sim::Object::DeviceManager), 1);
}

TEST_F(DeviceManagerTest, NothingWorksBeforeResetDevice)
{
    // A non-null start value shows that the failed open writes null to the handle and does not
    // just leave it alone.
    HANDLE handle = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(manager->OpenDeviceHandle(&handle), DXVA2_E_NOT_INITIALIZED);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(DeviceManagerTest, ResetDeviceRefusesBadArgumentsAndKeepsItsState)
{
    // An object that is not a device of the Direct3D runtime, seen through the device interface.
    UINT otherToken = 0;
    CComPtr<IDirect3DDeviceManager9> notADevice;
    // The second manager serves two rows: it supplies a token that is valid elsewhere, and it is
    // itself the COM object that is not a device.
    ASSERT_EQ(DXVA2CreateDirect3DDeviceManager9(&otherToken, &notADevice), S_OK);
    // The baseline for every row: a refused reset must not keep a reference to the device it was
    // given.
    const ULONG deviceRefs = RefCount(device);

    struct Case {
        const char* name;
        IDirect3DDevice9* device;
        UINT token;
    };
    // The casts in the last row only relabel the pointer. The object behind it has no device
    // methods, so it must be recognized as foreign before any of them is called through it.
    const std::vector<Case> cases = {
        {"null device", nullptr, token},
        {"wrong token", device, token + 1},
        {"token of another manager", device, otherToken},
        {"object of another kind", reinterpret_cast<IDirect3DDevice9*>(static_cast<IUnknown*>(notADevice)), token},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager->ResetDevice(c.device, c.token), E_INVALIDARG);
        HANDLE handle = nullptr;
        // Opening a handle serves as the probe: it would succeed if the refused reset had stored a
        // device after all.
        EXPECT_EQ(manager->OpenDeviceHandle(&handle), DXVA2_E_NOT_INITIALIZED);
        EXPECT_EQ(RefCount(device), deviceRefs);
    }
}

TEST_F(DeviceManagerTest, ManagerHoldsOneDeviceReference)
{
    const ULONG before = RefCount(device);
    ASSERT_EQ(manager->ResetDevice(device, token), S_OK);
    EXPECT_EQ(RefCount(device), before + 1);
    // Setting the same device again takes no second reference.
    ASSERT_EQ(manager->ResetDevice(device, token), S_OK);
    EXPECT_EQ(RefCount(device), before + 1);
    // This is the manager's last reference, so destroying it must give back the device reference
    // it took.
    manager.Release();
    EXPECT_EQ(RefCount(device), before);
}

TEST_F(DeviceManagerTest, HandlesAreDistinctAndLeaveTheDeviceCountAlone)
{
    ASSERT_EQ(manager->ResetDevice(device, token), S_OK);
    // Taken after ResetDevice, so it already includes the manager's reference; opening and closing
    // handles must not move it.
    const ULONG refs = RefCount(device);

    HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&first), S_OK);
    ASSERT_EQ(manager->OpenDeviceHandle(&second), S_OK);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(RefCount(device), refs);
    EXPECT_EQ(manager->TestDevice(first), S_OK);

    EXPECT_EQ(manager->CloseDeviceHandle(first), S_OK);
    EXPECT_EQ(RefCount(device), refs);
    // The second close of the same value is refused, and the other handle goes on working.
    EXPECT_EQ(manager->CloseDeviceHandle(first), E_HANDLE);
    EXPECT_EQ(manager->TestDevice(second), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(second), S_OK);

    // A closed handle is not handed out again.
    HANDLE third = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&third), S_OK);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(manager->CloseDeviceHandle(third), S_OK);
    EXPECT_EQ(manager->OpenDeviceHandle(nullptr), E_POINTER);
}

// Four kinds of bad handle go through each method that takes one. The out pointers must come back
// null, and a valid handle opened beforehand must survive it all.
TEST_F(DeviceManagerTest, UnknownHandlesAreRefusedByEveryMethod)
{
    HANDLE closed = ResetAndOpen();
    ASSERT_EQ(manager->CloseDeviceHandle(closed), S_OK);
    // Opened after the last ResetDevice, which makes older handles stale.
    HANDLE open = ResetAndOpen();

    UINT otherToken = 0;
    CComPtr<IDirect3DDeviceManager9> other;
    ASSERT_EQ(DXVA2CreateDirect3DDeviceManager9(&otherToken, &other), S_OK);
    // Both managers are given the same device, so the foreign handle is wrong only because of the
    // manager that issued it.
    ASSERT_EQ(other->ResetDevice(device, otherToken), S_OK);
    HANDLE foreign = nullptr;
    ASSERT_EQ(other->OpenDeviceHandle(&foreign), S_OK);

    const std::vector<std::pair<const char*, HANDLE>> handles = {
        {"null", nullptr},
        {"closed", closed},
        {"another manager's", foreign},
        {"made up", reinterpret_cast<HANDLE>(1)}};
    for (const auto& [name, handle] : handles) {
        SCOPED_TRACE(name);
        EXPECT_EQ(manager->CloseDeviceHandle(handle), E_HANDLE);
        EXPECT_EQ(manager->TestDevice(handle), E_HANDLE);
        CComPtr<IDirect3DDevice9> locked;
        EXPECT_EQ(manager->LockDevice(handle, &locked, FALSE), E_HANDLE);
        EXPECT_EQ(locked, nullptr);
        // A handle that holds no lock: only a null one is no handle.
        EXPECT_EQ(manager->UnlockDevice(handle, FALSE), handle == nullptr ? E_HANDLE : E_INVALIDARG);
        void* service = reinterpret_cast<void*>(1);
        EXPECT_EQ(manager->GetVideoService(handle, IID_IDirectXVideoDecoderService, &service), E_HANDLE);
        EXPECT_EQ(service, nullptr);
    }
    // No refused request may leave a decoder service behind.
    EXPECT_EQ(sim::Live(sim::Object::DecoderService), 0);
    EXPECT_EQ(manager->TestDevice(open), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(open), S_OK);
    // Its own manager still accepts the handle, so the refused close on the first manager did not
    // affect it.
    EXPECT_EQ(other->CloseDeviceHandle(foreign), S_OK);
}

TEST_F(DeviceManagerTest, GetVideoServiceServesTheThreeServiceInterfaces)
{
    HANDLE handle = ResetAndOpen();
    struct Case {
        const char* name;
        IID riid;
        HRESULT expected;
        sim::Object kind;
    };
    // The plain acceleration interface is answered with a decoder service of its own, separate
    // from the one made for the first row. The order of rows matters: "decoder again" makes
    // nothing new only because the first row has already run on this handle.
    const std::vector<Case> cases = {
        {"decoder", IID_IDirectXVideoDecoderService, S_OK, sim::Object::DecoderService},
        {"processor", IID_IDirectXVideoProcessorService, S_OK, sim::Object::ProcessorService},
        {"acceleration", IID_IDirectXVideoAccelerationService, S_OK, sim::Object::DecoderService},
        {"decoder again", IID_IDirectXVideoDecoderService, S_OK, sim::Object::Count},
        {"IUnknown", IID_IUnknown, E_NOINTERFACE, sim::Object::Count},
        {"device manager", IID_IDirect3DDeviceManager9, E_NOINTERFACE, sim::Object::Count},
        {"Direct3D device", IID_IDirect3DDevice9, E_NOINTERFACE, sim::Object::Count},
    };
    // The handle keeps one service per interface: each new interface makes one (of `kind`), an
    // interface asked for again (kind Count) or refused makes none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = sim::Live(sim::Object::DecoderService) + sim::Live(sim::Object::ProcessorService);
        // Count marks rows that create nothing and is not a kind to look up, so it is replaced by
        // 0.
        const long kindBefore = c.kind == sim::Object::Count ? 0 : sim::Live(c.kind);
        void* raw = reinterpret_cast<void*>(1);
        ASSERT_EQ(manager->GetVideoService(handle, c.riid, &raw), c.expected);
        if (c.expected != S_OK || c.kind == sim::Object::Count) {
            // One comparison covers both outcomes: the pointer must be null exactly when the call
            // failed.
            EXPECT_EQ(raw == nullptr, c.expected != S_OK);
            EXPECT_EQ(sim::Live(sim::Object::DecoderService) + sim::Live(sim::Object::ProcessorService), before);
            // A repeated request creates no object but still hands the caller a reference, which
            // has to be given back.
            if (raw)
                static_cast<IUnknown*>(raw)->Release();
            continue;
        }
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(sim::Live(c.kind), kindBefore + 1);
        CComPtr<IUnknown> service;
        // Takes over the reference returned by GetVideoService. It is released at the end of the
        // pass, and the service then lives on through the handle.
        service.Attach(static_cast<IUnknown*>(raw));

        // Every service is also the acceleration service, with the same identity for IUnknown.
        CComPtr<IDirectXVideoAccelerationService> acceleration;
        EXPECT_EQ(
            service->QueryInterface(IID_IDirectXVideoAccelerationService, reinterpret_cast<void**>(&acceleration)),
            S_OK);
        CComPtr<IUnknown> again;
        ASSERT_EQ(service->QueryInterface(c.riid, reinterpret_cast<void**>(&again)), S_OK);
        CComPtr<IUnknown> identity1, identity2;
        service->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity1));
        acceleration->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity2));
        // COM's identity rule: asking any interface of one object for IUnknown must give the same
        // pointer.
        EXPECT_EQ(identity1, identity2);
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(service->QueryInterface(IID_IDirect3DDeviceManager9, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(manager->GetVideoService(handle, IID_IDirectXVideoDecoderService, nullptr), E_POINTER);
    // Two decoder services and one processor service remain, although the loop has released all
    // its references: the handle is what keeps them.
    EXPECT_EQ(sim::Live(sim::Object::DecoderService) + sim::Live(sim::Object::ProcessorService), 3);
    // Closing the handle lets its services go.
    EXPECT_EQ(manager->CloseDeviceHandle(handle), S_OK);
    EXPECT_EQ(sim::Live(sim::Object::DecoderService) + sim::Live(sim::Object::ProcessorService), 0);
}

TEST_F(DeviceManagerTest, ServicesKeepTheirDeviceAlive)
{
    HANDLE handle = ResetAndOpen();
    CComPtr<IDirectXVideoDecoderService> decoder;
    CComPtr<IDirectXVideoProcessorService> processor;
    ASSERT_EQ(
        manager->GetVideoService(handle, IID_IDirectXVideoDecoderService, reinterpret_cast<void**>(&decoder)), S_OK);
    ASSERT_EQ(
        manager->GetVideoService(handle, IID_IDirectXVideoProcessorService, reinterpret_cast<void**>(&processor)),
        S_OK);
    // Closing the handle drops its hold on the services, so the two smart pointers are their only
    // owners from here on.
    EXPECT_EQ(manager->CloseDeviceHandle(handle), S_OK);
    manager.Release();
    device.Release();
    EXPECT_EQ(sim::Live(sim::Object::Device), 1);

    // The device outlives the first release because each service holds it independently; only the
    // second release frees it.
    decoder.Release();
    EXPECT_EQ(sim::Live(sim::Object::Device), 1);
    processor.Release();
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);
}

TEST_F(DeviceManagerTest, ResetWithAnotherDeviceMakesOpenHandlesStale)
{
    HANDLE old = ResetAndOpen();
    // For example, if the count reads 3 while the manager holds the device, 2 must remain once the
    // manager has switched to another one.
    const ULONG firstRefs = RefCount(device) - 1;  // without the manager's reference
    CComPtr<IDirect3DDevice9> second = MakeDevice();
    ASSERT_NE(second, nullptr);

    ASSERT_EQ(manager->ResetDevice(second, token), S_OK);
    EXPECT_EQ(RefCount(device), firstRefs);  // the manager let go of the first device

    EXPECT_EQ(manager->TestDevice(old), DXVA2_E_NEW_VIDEO_DEVICE);
    CComPtr<IDirect3DDevice9> locked;
    EXPECT_EQ(manager->LockDevice(old, &locked, FALSE), DXVA2_E_NEW_VIDEO_DEVICE);
    EXPECT_EQ(locked, nullptr);
    void* service = reinterpret_cast<void*>(1);
    EXPECT_EQ(manager->GetVideoService(old, IID_IDirectXVideoProcessorService, &service), DXVA2_E_NEW_VIDEO_DEVICE);
    EXPECT_EQ(service, nullptr);
    // A stale handle is still a known one: the other calls report the new device, but closing it
    // succeeds and does not return E_HANDLE.
    EXPECT_EQ(manager->CloseDeviceHandle(old), S_OK);

    HANDLE fresh = nullptr;
    // Only a handle opened after the change gives access to the second device.
    ASSERT_EQ(manager->OpenDeviceHandle(&fresh), S_OK);
    CComPtr<IDirect3DDevice9> current;
    ASSERT_EQ(manager->LockDevice(fresh, &current, FALSE), S_OK);
    EXPECT_EQ(current, second);
    EXPECT_EQ(manager->UnlockDevice(fresh, FALSE), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(fresh), S_OK);
}

// Follows the lock from one handle to the other and back, once through UnlockDevice and once by
// closing the handle that holds it.
TEST_F(DeviceManagerTest, OneHandleAtATimeHoldsTheLock)
{
    HANDLE first = ResetAndOpen();
    HANDLE second = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&second), S_OK);
    const ULONG refs = RefCount(device);

    CComPtr<IDirect3DDevice9> locked;
    ASSERT_EQ(manager->LockDevice(first, &locked, FALSE), S_OK);
    EXPECT_EQ(locked, device);
    EXPECT_EQ(RefCount(device), refs + 1);  // the lock hands out a reference

    CComPtr<IDirect3DDevice9> refused;
    // FALSE asks not to wait, so the call returns at once with the lock error; with TRUE it would
    // wait for a holder on this same thread.
    EXPECT_EQ(manager->LockDevice(second, &refused, FALSE), DXVA2_E_VIDEO_DEVICE_LOCKED);
    EXPECT_EQ(refused, nullptr);
    // The handle is valid but does not hold the lock, hence E_INVALIDARG and not E_HANDLE.
    EXPECT_EQ(manager->UnlockDevice(second, FALSE), E_INVALIDARG);
    EXPECT_EQ(manager->LockDevice(first, nullptr, FALSE), E_POINTER);

    ASSERT_EQ(manager->UnlockDevice(first, FALSE), S_OK);
    EXPECT_EQ(manager->UnlockDevice(first, FALSE), E_INVALIDARG);
    // Reuses the pointer that the refused call left null, this time for a lock that succeeds.
    ASSERT_EQ(manager->LockDevice(second, &refused, FALSE), S_OK);
    // Gives back only the device reference; the second handle goes on holding the lock until it is
    // closed.
    refused.Release();

    // Closing the holder's handle gives up its lock.
    ASSERT_EQ(manager->CloseDeviceHandle(second), S_OK);
    // The pointer still holds the device from the first lock and must be emptied before its
    // address is passed again, or that reference would be lost.
    locked.Release();
    ASSERT_EQ(manager->LockDevice(first, &locked, FALSE), S_OK);
    locked.Release();
    EXPECT_EQ(manager->UnlockDevice(first, FALSE), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(first), S_OK);
    // Every lock handed out one reference and each was released, so the count is back at its
    // starting value.
    EXPECT_EQ(RefCount(device), refs);
}

TEST_F(DeviceManagerTest, BlockingLockWaitsForTheHolder)
{
    HANDLE holder = ResetAndOpen();
    HANDLE waiter = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&waiter), S_OK);
    CComPtr<IDirect3DDevice9> locked;
    ASSERT_EQ(manager->LockDevice(holder, &locked, FALSE), S_OK);
    // Dropping the device reference does not unlock: the wait below depends on the holder still
    // having the lock.
    locked.Release();

    IDirect3DDeviceManager9* shared = manager;
    // The explicit policy forces a second thread. Under the default one the call could be
    // deferred, and wait_for would then report that instead of a timeout.
    auto waiting = std::async(std::launch::async, [shared, waiter] {
        CComPtr<IDirect3DDevice9> got;
        const HRESULT hr = shared->LockDevice(waiter, &got, TRUE);
        // The worker gives up the lock it obtained before it finishes, so both handles can be
        // closed without a holder.
        if (hr == S_OK)
            shared->UnlockDevice(waiter, FALSE);
        return hr;
    });
    // A timeout is the expected result here: after 50 ms the worker must still be waiting for the
    // lock.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_EQ(manager->UnlockDevice(holder, FALSE), S_OK);
    // Ten seconds is only an upper bound; the wait ends as soon as the worker returns.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(waiter), S_OK);
    EXPECT_EQ(manager->CloseDeviceHandle(holder), S_OK);
}

TEST_F(DeviceManagerTest, InjectedFailuresReachTheCaller)
{
    const HRESULT injected = E_OUTOFMEMORY;
    struct Case {
        const char* operation;
        // Wrapped in a function so that the call, with any setup it needs, runs only after the
        // loop has armed the fault.
        std::function<HRESULT()> call;
    };
    const std::vector<Case> cases = {
        {"DXVA2CreateDirect3DDeviceManager9",
         [] {
             UINT t = 0;
             IDirect3DDeviceManager9* m = reinterpret_cast<IDirect3DDeviceManager9*>(1);
             const HRESULT hr = DXVA2CreateDirect3DDeviceManager9(&t, &m);
             EXPECT_EQ(m, nullptr);
             return hr;
         }},
        {"IDirect3DDeviceManager9::ResetDevice", [this] { return manager->ResetDevice(device, token); }},
        {"IDirect3DDeviceManager9::OpenDeviceHandle",
         [this] {
             // Succeeds although a fault is already armed, because that fault names
             // OpenDeviceHandle; the setup calls of the other cases pass for the same reason.
             EXPECT_EQ(manager->ResetDevice(device, token), S_OK);
             HANDLE h = reinterpret_cast<HANDLE>(1);
             const HRESULT hr = manager->OpenDeviceHandle(&h);
             EXPECT_EQ(h, nullptr);
             return hr;
         }},
        {"IDirect3DDeviceManager9::GetVideoService",
         [this] {
             HANDLE h = ResetAndOpen();
             void* s = reinterpret_cast<void*>(1);
             const HRESULT hr = manager->GetVideoService(h, IID_IDirectXVideoDecoderService, &s);
             EXPECT_EQ(s, nullptr);
             // The handle is closed here because only the request for a service was made to fail.
             manager->CloseDeviceHandle(h);
             return hr;
         }},
        {"IDirect3DDeviceManager9::CloseDeviceHandle",
         [this] {
             HANDLE h = ResetAndOpen();
             const HRESULT hr = manager->CloseDeviceHandle(h);
             EXPECT_EQ(manager->TestDevice(h), S_OK) << "a failed close leaves the handle open";
             return hr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        sim::InjectFault({c.operation, 1, injected, 0});
        EXPECT_EQ(c.call(), injected);
        // Cleared after each case so that no fault carries over into the setup calls of the next
        // one.
        sim::ClearFaults();
        // Only the fixture's manager remains, so the failed creation in the first case left none
        // behind.
        EXPECT_EQ(sim::Live(sim::Object::DeviceManager), 1);
        EXPECT_EQ(sim::Live(sim::Object::DecoderService), 0);
    }
}
