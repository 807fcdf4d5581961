// SPDX-License-Identifier: BSD-2-Clause
// dxva2.dll: CreateSurface of the decoder and processor services.
#include "Dxva2Test.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// D3DFORMAT has no NV12 member, so the value is built from its character code. The first character
// goes in the lowest byte, giving 0x3231564E, or 842094158 in the decimal form that the trace test
// expects.
constexpr D3DFORMAT kNv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

// The fixture's device with both services, as a video application holds them.
class CreateSurfaceTest : public Dxva2Test {
protected:
    // The base class has to run first, since the manager used here comes from it. The handle comes
    // next, because both services are requested through it.
    void SetUp() override
    {
        Dxva2Test::SetUp();
        handle = ResetAndOpen();
        ASSERT_EQ(
            manager->GetVideoService(handle, IID_IDirectXVideoDecoderService, reinterpret_cast<void**>(&decoder)),
            S_OK);
        ASSERT_EQ(
            manager->GetVideoService(handle, IID_IDirectXVideoProcessorService, reinterpret_cast<void**>(&processor)),
            S_OK);
    }

    // Releases in the reverse order of SetUp. A test may already have released the services or the
    // manager itself: releasing an empty CComPtr does nothing, and the null check skips the close
    // when there is no manager left to call.
    void TearDown() override
    {
        decoder.Release();
        processor.Release();
        if (manager)
            manager->CloseDeviceHandle(handle);
        Dxva2Test::TearDown();
    }

    // Both service interfaces derive from the acceleration service, which declares CreateSurface,
    // so one table of cases can drive either. The casts give the two branches a common type. The
    // pointer is borrowed: no reference is added, and the fixture's members keep the object alive.
    IDirectXVideoAccelerationService* Service(bool useDecoder) const
    {
        return useDecoder ? static_cast<IDirectXVideoAccelerationService*>(decoder.p)
                          : static_cast<IDirectXVideoAccelerationService*>(processor.p);
    }

    HANDLE handle = nullptr;
    CComPtr<IDirectXVideoDecoderService> decoder;
    CComPtr<IDirectXVideoProcessorService> processor;
};

// CreateSurface fills a plain array with one owned reference per slot, which no smart pointer will
// release. Null slots are skipped and released ones are set to null, so arrays that are partly
// filled or already emptied are accepted.
void ReleaseAll(std::vector<IDirect3DSurface9*>& surfaces)
{
    for (IDirect3DSurface9*& surface : surfaces)
        if (surface) {
            surface->Release();
            surface = nullptr;
        }
}

}  // namespace

TEST_F(CreateSurfaceTest, MakesBackBuffersPlusOneSurfacesOfTheRequestedKind)
{
    struct Case {
        const char* name;
        bool useDecoder;
        UINT width, height, backBuffers;
        D3DFORMAT format;
        D3DPOOL pool;
        DWORD type;
    };
    // The second row asks the decoder service for processor targets: the type argument selects the
    // kind of surface, not the service that is asked.
    const std::vector<Case> cases = {
        {"one NV12 decoder target", true, 1920, 1088, 0, kNv12, D3DPOOL_DEFAULT, DXVA2_VideoDecoderRenderTarget},
        {"four RGB processor targets from the decoder service", true, 720, 576, 3, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
         DXVA2_VideoProcessorRenderTarget},
        {"processor targets from the processor service", false, 64, 32, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
         DXVA2_VideoProcessorRenderTarget},
        {"software target in system memory", false, 16, 16, 0, kNv12, D3DPOOL_SYSTEMMEM,
         DXVA2_VideoSoftwareRenderTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument counts the surfaces beyond the first, so 3 back buffers make 4 surfaces,
        // and the array below then has 5 slots.
        const UINT count = c.backBuffers + 1;
        // One slot more than requested: it must stay untouched.
        std::vector<IDirect3DSurface9*> surfaces(count + 1, nullptr);
        ASSERT_EQ(
            Service(c.useDecoder)
                ->CreateSurface(
                    c.width, c.height, c.backBuffers, c.format, c.pool, 0, c.type, surfaces.data(), nullptr),
            S_OK);
        EXPECT_EQ(surfaces[count], nullptr);
        EXPECT_EQ(sim::Live(sim::Object::Surface), static_cast<long>(count));
        for (UINT i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(surfaces[i], nullptr);
            // Compares each surface with the ones before it, so a pointer returned in two slots is
            // caught.
            for (UINT k = 0; k < i; ++k)
                EXPECT_NE(surfaces[i], surfaces[k]);
            D3DSURFACE_DESC desc{};
            ASSERT_EQ(surfaces[i]->GetDesc(&desc), S_OK);
            EXPECT_EQ(desc.Width, c.width);
            EXPECT_EQ(desc.Height, c.height);
            EXPECT_EQ(desc.Format, c.format);
            EXPECT_EQ(desc.Pool, c.pool);
            EXPECT_EQ(desc.Usage, 0u);  // the services' usage, not D3DUSAGE_RENDERTARGET
            // GetDevice adds a reference for the caller, which this smart pointer gives back at
            // the end of the pass.
            CComPtr<IDirect3DDevice9> owner;
            ASSERT_EQ(surfaces[i]->GetDevice(&owner), S_OK);
            EXPECT_EQ(owner, device);
        }
        // Needed before the next case, whose live count is compared with its own surfaces alone.
        ReleaseAll(surfaces);
        EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    }
}

TEST_F(CreateSurfaceTest, TracesTheRequestInDecimal)
{
    for (const bool useDecoder : {true, false}) {
        // Cleared on each pass so that the first entry is the call made below, not one from SetUp
        // or from the previous service.
        sim::ClearTrace();
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(
            Service(useDecoder)
                ->CreateSurface(
                    1920, 1088, 0, kNv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoDecoderRenderTarget, &surface, nullptr),
            S_OK);
        surface->Release();
        const auto trace = sim::Trace();
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(
            trace.front().operation,
            useDecoder ? "IDirectXVideoDecoderService::CreateSurface" : "IDirectXVideoProcessorService::CreateSurface");
        // The enumerations are traced as numbers: pool=0 is D3DPOOL_DEFAULT and type=0 is
        // DXVA2_VideoDecoderRenderTarget.
        EXPECT_EQ(
            trace.front().arguments, "width=1920 height=1088 backBuffers=0 format=842094158 pool=0 usage=0 type=0");
    }
}

TEST_F(CreateSurfaceTest, RefusesInvalidRequestsWithoutMakingAnything)
{
    // Its address is passed by one row only, but it is checked after every call; it must still be
    // null when the request for sharing is refused.
    HANDLE shared = nullptr;
    struct Case {
        const char* name;
        UINT width, height, backBuffers;
        D3DFORMAT format;
        D3DPOOL pool;
        DWORD type;
        HANDLE* sharedHandle;
        bool nullSurfaces;
        HRESULT expected;
    };
    // UINT_MAX + 1 wraps to 0, so a check made on the sum alone would see no surfaces at all. 1 <<
    // 30 does not wrap and has to be refused for its size. Type 3 is the first value after
    // DXVA2_VideoSoftwareRenderTarget, which is 2.
    const std::vector<Case> cases = {
        {"zero width", 0, 1088, 0, kNv12, D3DPOOL_DEFAULT, 0, nullptr, false, E_INVALIDARG},
        {"zero height", 1920, 0, 0, kNv12, D3DPOOL_DEFAULT, 0, nullptr, false, E_INVALIDARG},
        {"unknown format", 1920, 1088, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, 0, nullptr, false, E_INVALIDARG},
        {"unknown type", 1920, 1088, 0, kNv12, D3DPOOL_DEFAULT, 3, nullptr, false, E_INVALIDARG},
        {"shared handle asked for", 1920, 1088, 0, kNv12, D3DPOOL_DEFAULT, 0, &shared, false, E_INVALIDARG},
        {"back-buffer count that wraps", 64, 64, UINT_MAX, kNv12, D3DPOOL_DEFAULT, 0, nullptr, false, E_INVALIDARG},
        {"absurd back-buffer count", 64, 64, 1u << 30, kNv12, D3DPOOL_DEFAULT, 0, nullptr, false, E_INVALIDARG},
        {"no output array", 1920, 1088, 0, kNv12, D3DPOOL_DEFAULT, 0, nullptr, true, E_POINTER},
    };
    for (const bool useDecoder : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (useDecoder ? " (decoder)" : " (processor)"));
            // All slots start as null, so a single surface written by a refused request shows up
            // in the comparison below.
            std::vector<IDirect3DSurface9*> surfaces(4, nullptr);
            EXPECT_EQ(
                Service(useDecoder)
                    ->CreateSurface(
                        c.width, c.height, c.backBuffers, c.format, c.pool, 0, c.type,
                        c.nullSurfaces ? nullptr : surfaces.data(), c.sharedHandle),
                c.expected);
            EXPECT_EQ(surfaces, std::vector<IDirect3DSurface9*>(4, nullptr));
            EXPECT_EQ(shared, nullptr);
            EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
        }
    }
}

TEST_F(CreateSurfaceTest, SurfacesKeepTheDeviceAlive)
{
    std::vector<IDirect3DSurface9*> surfaces(2, nullptr);
    ASSERT_EQ(
        decoder->CreateSurface(
            64, 64, 1, kNv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoDecoderRenderTarget, surfaces.data(), nullptr),
        S_OK);
    // Everything else that could hold the device is let go here, so the surfaces are its only
    // remaining owners. The handle has to be closed while the manager can still be called.
    decoder.Release();
    processor.Release();
    manager->CloseDeviceHandle(handle);
    manager.Release();
    device.Release();
    EXPECT_EQ(sim::Live(sim::Object::Device), 1);

    D3DSURFACE_DESC desc{};
    // The surface must still answer, not merely keep the device counted as live.
    EXPECT_EQ(surfaces[1]->GetDesc(&desc), S_OK);
    ReleaseAll(surfaces);
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);
}

TEST_F(CreateSurfaceTest, InjectedFailureReachesTheCaller)
{
    for (const bool useDecoder : {true, false}) {
        const char* operation =
            useDecoder ? "IDirectXVideoDecoderService::CreateSurface" : "IDirectXVideoProcessorService::CreateSurface";
        SCOPED_TRACE(operation);
        // The fault is registered under the name by which the call is traced, so each service is
        // made to fail separately.
        sim::InjectFault({operation, 1, E_OUTOFMEMORY, 0});
        // Two back buffers make three surfaces, so the array has exactly the size of the request
        // and each slot must stay null.
        std::vector<IDirect3DSurface9*> surfaces(3, nullptr);
        EXPECT_EQ(
            Service(useDecoder)
                ->CreateSurface(
                    64, 64, 2, kNv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoDecoderRenderTarget, surfaces.data(), nullptr),
            E_OUTOFMEMORY);
        EXPECT_EQ(surfaces, std::vector<IDirect3DSurface9*>(3, nullptr));
        EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    }
}

// A machine whose decoder service makes no surfaces (Wine's answers E_NOTIMPL): every decoder
// request fails with the machine's code and makes nothing, traced as any other call; the
// processor service still makes them.
TEST_F(CreateSurfaceTest, DecoderServiceAnswersTheMachinesRefusal)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.decoderSurfaceResult = E_NOTIMPL;
    // The decoder service was created in SetUp, before this change, yet its calls below give the
    // new answer. The result is therefore looked up when CreateSurface is called, not stored when
    // the service is made.
    sim::SetMachine(machine);
    sim::ClearTrace();
    // Both target types are tried because the refusal belongs to the service, whatever kind of
    // surface is requested.
    for (const DWORD type : {DXVA2_VideoDecoderRenderTarget, DXVA2_VideoProcessorRenderTarget}) {
        std::vector<IDirect3DSurface9*> surfaces(2, nullptr);
        EXPECT_EQ(
            decoder->CreateSurface(64, 64, 1, kNv12, D3DPOOL_DEFAULT, 0, type, surfaces.data(), nullptr), E_NOTIMPL);
        EXPECT_EQ(surfaces, std::vector<IDirect3DSurface9*>(2, nullptr));
    }
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    // One entry for each of the two refused calls; it is read before the processor's call can add
    // another.
    EXPECT_EQ(sim::Trace().size(), 2u);
    std::vector<IDirect3DSurface9*> surfaces(2, nullptr);
    EXPECT_EQ(
        processor->CreateSurface(
            64, 64, 1, kNv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoProcessorRenderTarget, surfaces.data(), nullptr),
        S_OK);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 2);
    ReleaseAll(surfaces);
}
