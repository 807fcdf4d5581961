// SPDX-License-Identifier: BSD-2-Clause
// StretchRect of d3d9.dll: which copies the runtime refuses, the pixels of conversions and
// scaling, and the DXVA2 render targets that the internal entry point makes.
#include "D3D9Test.h"

#include <pictures/Nv12Picture.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

// Checksum of a surface's whole memory, to see that a refused call wrote nothing.
uint32_t Checksum(IDirect3DSurface9* surface)
{
    // The memory is read directly and not through LockRect, because some cases leave the surface
    // locked when the checksum is taken. EXPECT is used since ASSERT cannot return from a function
    // with a result; if the lookup fails, the size stays 0 and the loop does not run.
    sim::d3d9::SurfaceMemory memory{};
    EXPECT_TRUE(sim::d3d9::GetSurfaceMemory(surface, &memory));
    uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const uint8_t*>(memory.bits);
    for (size_t i = 0; i < memory.size; ++i) {
        // Mixing in one byte and then multiplying makes the result depend on the position of the
        // bytes as well as on their values.
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

void FillBytes(IDirect3DSurface9* surface, uint8_t value)
{
    sim::d3d9::SurfaceMemory memory{};
    // A failed ASSERT leaves only this helper; the calling test goes on with an unfilled surface.
    ASSERT_TRUE(sim::d3d9::GetSurfaceMemory(surface, &memory));
    std::memset(memory.bits, value, memory.size);
}

struct StretchCase {
    const char* name;
    // Makes the two surfaces (on the fixture's devices) and may change the call's arguments.
    std::function<void(
        D3D9Test& test, IDirect3DDevice9* device, IDirect3DDevice9* other, CComPtr<IDirect3DSurface9>& src,
        CComPtr<IDirect3DSurface9>& dst, RECT*& srcRect, RECT*& dstRect, D3DTEXTUREFILTERTYPE& filter)>
        prepare;
    // Also selects the follow-up check: a failure code demands an unchanged destination, a success
    // code a changed one.
    HRESULT expected;
};

void PrintTo(const StretchCase& c, std::ostream* os)
{
    *os << c.name;
}

// The using-declarations make Plain and Target public members here, so that the case lambdas,
// which are not members of the fixture, can call them.
class StretchRectRules : public D3D9Test, public ::testing::WithParamInterface<StretchCase> {
public:
    using D3D9Test::Plain;
    using D3D9Test::Target;
};

// Half of a 64x32 surface in both directions. Given as the source with no destination rectangle,
// it asks for a 2x enlargement. The rectangles are not const because prepare hands them out as
// RECT*.
RECT gSmall = {0, 0, 32, 16};
// One pixel wider than a 64x32 surface, yet well inside a 128x64 one, so the same rectangle can be
// valid on one side and invalid on the other.
RECT gTooWide = {0, 0, 65, 32};
RECT gInside = {8, 8, 40, 24};

TEST_P(StretchRectRules, AllowedAndRefusedCopies)
{
    // A second device from the same IDirect3D9, for the case whose surfaces belong to different
    // devices. It is made for each case, used or not.
    CComPtr<IDirect3DDevice9> other = MakeDevice(d3d);
    CComPtr<IDirect3DSurface9> src;
    CComPtr<IDirect3DSurface9> dst;
    RECT* srcRect = nullptr;
    RECT* dstRect = nullptr;
    D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;
    // Everything after the devices is passed by reference. A case changes only what it needs; the
    // rest stays at no rectangles, no filter and null surfaces.
    GetParam().prepare(*this, device, other, src, dst, srcRect, dstRect, filter);
    // Different fill values make sure that an accepted copy changes the destination's checksum.
    // With a null surface or the same surface on both sides there is no such pair to tell apart,
    // so the fill is skipped.
    if (src != nullptr && dst != nullptr && src != dst) {
        FillBytes(src, 0x80);
        FillBytes(dst, 0x11);
    }
    // Taken after the fill and right before the call, so any difference found later comes from
    // StretchRect.
    const uint32_t before = dst != nullptr ? Checksum(dst) : 0;
    EXPECT_EQ(device->StretchRect(src, srcRect, dst, dstRect, filter), GetParam().expected);
    if (FAILED(GetParam().expected) && dst != nullptr) {
        EXPECT_EQ(Checksum(dst), before) << "a refused copy wrote to the destination";
    }
    if (SUCCEEDED(GetParam().expected)) {
        EXPECT_NE(Checksum(dst), before) << "an accepted copy wrote nothing";
    }
    // Whatever a test locked is unlocked before the surfaces go.
    for (IDirect3DSurface9* s : {src.p, dst.p}) {
        // Runs for each surface, locked or not, so the result of UnlockRect is ignored: for most
        // cases there is nothing to unlock. In the SameSurface case the same pointer is simply
        // handled twice.
        if (s != nullptr) {
            s->UnlockRect();
            sim::d3d9::SetInteropLocked(s, false);
        }
    }
}

using S = CComPtr<IDirect3DSurface9>;
using D = IDirect3DDevice9*;
using F = D3DTEXTUREFILTERTYPE;

void Lock(IDirect3DSurface9* surface)
{
    // The surface is left locked on return. The test body unlocks it after the StretchRect call,
    // so a case only has to lock.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
}

// Most refused cases differ in one point from an accepted copy, so that the refusal can be put
// down to that one rule. Keep this when adding cases: a second broken rule would hide whether the
// first is checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, StretchRectRules,
    ::testing::Values(
        StretchCase{
            "Nv12TargetToX8Plain",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                // The base case: same size, NV12 render target into an RGB offscreen plain
                // surface. Several refused cases below start from this pair.
                s = StretchRectRules::Target(d, 64, 32, kNv12);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3D_OK},
        StretchCase{
            "Nv12ToNv12Copy",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                s = StretchRectRules::Target(d, 64, 32, kNv12);
                t = StretchRectRules::Target(d, 64, 32, kNv12);
            },
            D3D_OK},
        StretchCase{
            "X8ToA8B8G8R8",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_A8B8G8R8);
            },
            D3D_OK},
        StretchCase{
            "StretchPlainIntoPlain",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*& sr, RECT*&, F& f) {
                // Enlarges 32x16 to 64x32 between two offscreen plain surfaces. Scaling is
                // accepted here and between two render targets, but not from a target into a plain
                // surface.
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_A8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_A8R8G8B8);
                sr = &gSmall;
                f = D3DTEXF_LINEAR;
            },
            D3D_OK},
        StretchCase{
            "StretchTargetIntoTarget",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*& sr, RECT*&, F& f) {
                s = StretchRectRules::Target(d, 64, 32, kNv12);
                t = StretchRectRules::Target(d, 64, 32, D3DFMT_X8R8G8B8);
                sr = &gSmall;
                f = D3DTEXF_POINT;
            },
            D3D_OK},
        StretchCase{
            "StretchTargetIntoPlain",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*& sr, RECT*&, F&) {
                // The same source rectangle as in the two accepted stretches; only the mix of
                // surface kinds differs. Without the rectangle this pair would be an unscaled
                // copy, which is accepted.
                s = StretchRectRules::Target(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                sr = &gSmall;
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "DifferentDevices",
            [](D3D9Test&, D d, D o, S& s, S& t, RECT*&, RECT*&, F&) {
                // The source comes from the second device, while the call is made on the
                // destination's device. Format and size match, so ownership is the only
                // difference.
                s = StretchRectRules::Plain(o, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "DestRectBeyondSurface",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*& sr, RECT*& dr, F&) {
                s = StretchRectRules::Plain(d, 128, 64, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                // Both sides use the 65x32 rectangle, so no scaling is involved, and it fits the
                // 128x64 source. Only the destination, 64 wide, is one pixel too small.
                sr = &gTooWide;
                dr = &gTooWide;
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "SourceRectBeyondSurface",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*& sr, RECT*&, F&) {
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 128, 64, D3DFMT_X8R8G8B8);
                // The mirror case: the rectangle passes the 64-wide source by one pixel, while the
                // destination is used whole. Both surfaces are offscreen plain, so the scaling as
                // such is no ground for refusal.
                sr = &gTooWide;
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "SystemMemorySource",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                // Only the source's pool differs from an accepted copy; the next case does the
                // same with the destination's pool.
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "ScratchDest",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH);
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "SourceLockedByCpu",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                // The lock is read-only, and still the copy must be refused even though it would
                // only read the source.
                Lock(s);
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "DestLockedByCpu",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                Lock(t);
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "DestLockedByInterop",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                s = StretchRectRules::Target(d, 64, 32, kNv12);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                // The pair is that of the accepted NV12 case. The interop lock is a separate state
                // from LockRect, which is why the test body clears it with its own call.
                ASSERT_TRUE(sim::d3d9::SetInteropLocked(t, true));
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "RgbToNv12",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                // Conversion goes one way only: NV12 to RGB is accepted above, and the same pair
                // turned round is refused.
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Target(d, 64, 32, kNv12);
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "Nv12NotConvertedByTheAdapter",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                // The fixture's device exists before the machine is changed, so this case needs
                // the conversion list to be looked up after device creation. The list keeps one
                // RGB format, so only NV12 as a source is missing.
                sim::Machine machine = sim::BuiltinMachine();
                machine.adapters[0].convertsToX8R8G8B8 = {D3DFMT_A8R8G8B8};
                sim::SetMachine(machine);
                s = StretchRectRules::Target(d, 64, 32, kNv12);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3DERR_INVALIDCALL},
        // A driver that converts colour only into render targets.
        StretchCase{
            "Nv12IntoPlainRefusedByTheDriver",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                sim::Machine machine = sim::BuiltinMachine();
                // The adapter still lists NV12 as convertible. Only the kind of destination is the
                // problem, as the next two cases show by changing first the destination and then
                // the source format.
                machine.adapters[0].convertsIntoOffscreenPlain = false;
                sim::SetMachine(machine);
                s = StretchRectRules::Target(d, 64, 32, kNv12);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "Nv12IntoTargetOfThatDriver",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                sim::Machine machine = sim::BuiltinMachine();
                machine.adapters[0].convertsIntoOffscreenPlain = false;
                sim::SetMachine(machine);
                s = StretchRectRules::Target(d, 64, 32, kNv12);
                // A render target as destination makes the same colour conversion acceptable on
                // this driver.
                t = StretchRectRules::Target(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3D_OK},
        StretchCase{
            "RgbCopyIntoPlainOfThatDriver",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                sim::Machine machine = sim::BuiltinMachine();
                machine.adapters[0].convertsIntoOffscreenPlain = false;
                sim::SetMachine(machine);
                // Source and destination share one format, so nothing is converted and the
                // driver's limit does not apply, although the destination is offscreen plain.
                s = StretchRectRules::Target(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3D_OK},
        StretchCase{
            "Yuy2StretchIntoYuy2",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*& sr, RECT*&, F&) {
                // The same enlargement is accepted between two A8R8G8B8 plain surfaces, so the
                // refusal comes from the YUV format of the destination.
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_YUY2);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_YUY2);
                sr = &gSmall;
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "AnisotropicFilter",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F& f) {
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                f = D3DTEXF_ANISOTROPIC;
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "EmptyRect",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*& sr, RECT*&, F&) {
                // Left equals right, so the width is 0 although the height is 4. The rectangle is
                // static because the test uses the pointer after this lambda has returned.
                static RECT empty = {4, 4, 4, 8};
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                sr = &empty;
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "SameSurface",
            [](D3D9Test&, D d, D, S& s, S& t, RECT*&, RECT*&, F&) {
                s = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
                // Both pointers name one surface, so the test body skips the fill but still checks
                // that its memory is unchanged.
                t = s;
            },
            D3DERR_INVALIDCALL},
        StretchCase{
            "NullSource",
            [](D3D9Test&, D d, D, S&, S& t, RECT*&, RECT*&, F&) {
                // The source stays null. The destination exists, so the check that a refused call
                // wrote nothing still runs.
                t = StretchRectRules::Plain(d, 64, 32, D3DFMT_X8R8G8B8);
            },
            D3DERR_INVALIDCALL}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

// Only the return codes matter here, so the source is left as created. The second call uses equal
// rectangles on both sides, which keeps it an unscaled copy, as a target into a plain surface
// requires.
TEST_F(D3D9Test, StretchRectWorksInsideAndOutsideAScene)
{
    CComPtr<IDirect3DSurface9> src = Target(device, 64, 32, kNv12);
    CComPtr<IDirect3DSurface9> dst = Plain(device, 64, 32, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->StretchRect(src, &gInside, dst, &gInside, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// Reference BT.601 limited-range conversion.
using testsupport::pictures::Bt601;
using testsupport::pictures::Rgb;

struct Bar {
    const char* name;
    uint8_t y, u, v;
};
const Bar kBars[] = {{"black", 16, 128, 128},  {"white", 235, 128, 128},  {"red", 81, 90, 240},
                     {"green", 145, 54, 34},   {"blue", 41, 240, 110},    {"grey", 126, 128, 128},
                     {"yellow", 210, 16, 146}, {"magenta", 106, 202, 222}};

TEST_F(D3D9Test, Nv12ConvertsWithBt601LimitedRange)
{
    // Two pixels per bar, 16 in all, because NV12 shares one chroma sample between 2x2 pixels.
    // Narrower bars would mix the colours of neighbours.
    const UINT width = 2 * std::size(kBars);
    const UINT height = 4;
    std::vector<uint8_t> y, u, v;
    for (const Bar& bar : kBars) {
        // Chroma is listed once per pixel, like luma, so a bar's value appears twice. NV12 stores
        // one sample for the pair.
        y.insert(y.end(), {bar.y, bar.y});
        u.insert(u.end(), {bar.u, bar.u});
        v.insert(v.end(), {bar.v, bar.v});
    }
    CComPtr<IDirect3DSurface9> src = Target(device, width, height, kNv12);
    FillNv12(src, height, y, u, v);

    // Direct3D names the channels from the highest bits down, and the pixel is stored
    // little-endian. X8R8G8B8 therefore lies in memory as blue, green, red, X, which puts red at
    // byte 2; A8B8G8R8 puts it at byte 0.
    struct Dest {
        D3DFORMAT format;
        int r, g, b, a;  // byte positions
    };
    for (const Dest& d :
         {Dest{D3DFMT_X8R8G8B8, 2, 1, 0, 3}, Dest{D3DFMT_A8R8G8B8, 2, 1, 0, 3}, Dest{D3DFMT_A8B8G8R8, 0, 1, 2, 3}}) {
        CComPtr<IDirect3DSurface9> dst = Plain(device, width, height, d.format);
        ASSERT_EQ(device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE), D3D_OK);
        for (UINT row = 0; row < height; ++row) {
            const std::vector<uint8_t> pixels = ReadRow(dst, row, width * 4);
            for (size_t i = 0; i < std::size(kBars); ++i) {
                const Rgb expected = Bt601(kBars[i].y, kBars[i].u, kBars[i].v);
                // Bar i covers the pixels 2i and 2i+1; green, with index 3, is at x = 6 and 7,
                // that is from byte 24 of the row.
                for (size_t x = 2 * i; x < 2 * i + 2; ++x) {
                    const uint8_t* p = &pixels[x * 4];
                    SCOPED_TRACE(std::string(kBars[i].name) + " format " + std::to_string(d.format));
                    // Two steps of tolerance leave room for different rounding in the conversion.
                    // Alpha below has none: it must be 0xFF exactly, even in the X8 format where
                    // that byte has no meaning as alpha.
                    EXPECT_NEAR(p[d.r], expected.r, 2);
                    EXPECT_NEAR(p[d.g], expected.g, 2);
                    EXPECT_NEAR(p[d.b], expected.b, 2);
                    EXPECT_EQ(p[d.a], 0xFF);
                }
            }
        }
    }
}

TEST_F(D3D9Test, ZeroedNv12ShowsGreen)
{
    // Nothing is written to the source, so the test relies on a new surface being zero in both
    // planes.
    CComPtr<IDirect3DSurface9> src = Target(device, 16, 16, kNv12);
    CComPtr<IDirect3DSurface9> dst = Plain(device, 16, 16, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE), D3D_OK);
    const std::vector<uint8_t> row = ReadRow(dst, 7, 4);
    // Zero chroma is far from the neutral 128. Red and blue come out at about -223 and -277 and
    // are clamped to 0, while green gains from both chroma terms and ends near 135.
    const Rgb expected = Bt601(0, 0, 0);
    EXPECT_EQ(expected.r, 0);
    EXPECT_GT(expected.g, 100);
    EXPECT_NEAR(row[1], expected.g, 2);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[2], 0);
}

// Blue channel of the pixels of one row of a 32-bit surface.
std::vector<int> Blues(const std::vector<uint8_t>& row)
{
    std::vector<int> blue;
    // Steps by whole pixels and takes byte 0, which is blue only in the layouts with blue lowest,
    // such as A8R8G8B8 and X8R8G8B8. For A8B8G8R8 this would return red.
    for (size_t i = 0; i < row.size(); i += 4) {
        blue.push_back(row[i]);
    }
    return blue;
}

struct ScaleCase {
    const char* name;
    std::vector<uint8_t> source;  // blue values of a one-row picture
    // Must not be above 8, the width of the destination the test creates, and must equal the
    // number of expected values.
    UINT destWidth;
    D3DTEXTUREFILTERTYPE filter;
    std::vector<int> expected;
    // Zero for point sampling, which copies source values unchanged; 3 for linear filtering, where
    // rounding may differ.
    int tolerance;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class Scaling : public D3D9Test, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(Scaling, PointAndBilinear)
{
    const ScaleCase& c = GetParam();
    const UINT width = static_cast<UINT>(c.source.size());
    CComPtr<IDirect3DSurface9> src = Plain(device, width, 1, D3DFMT_A8R8G8B8);
    std::vector<uint8_t> pixels;
    for (uint8_t blue : c.source) {
        // Byte order in memory is blue, green, red, alpha, so the case's value goes first.
        pixels.insert(pixels.end(), {blue, 0, 0, 0xFF});
    }
    WriteRows(src, 0, {pixels});
    // A render target is always 8 wide here; the destination rectangle picks its first destWidth
    // pixels, and only those are read back. The source rectangle covers the whole one-row picture.
    CComPtr<IDirect3DSurface9> dst = Target(device, 8, 1, D3DFMT_A8R8G8B8);
    const RECT from = {0, 0, static_cast<LONG>(width), 1};
    const RECT to = {0, 0, static_cast<LONG>(c.destWidth), 1};
    ASSERT_EQ(device->StretchRect(src, &from, dst, &to, c.filter), D3D_OK);
    const std::vector<int> blue = Blues(ReadRow(dst, 0, c.destWidth * 4));
    // An ASSERT, because the loop indexes both vectors with one counter.
    ASSERT_EQ(blue.size(), c.expected.size());
    for (size_t i = 0; i < blue.size(); ++i) {
        EXPECT_NEAR(blue[i], c.expected[i], c.tolerance) << "pixel " << i;
    }
}

// PointDown halves four pixels to two: the centres fall at 0.5 * 2 = 1 and 1.5 * 2 = 3, so source
// pixels 1 and 3 give 100 and 255. LinearDown averages (0 + 100) / 2 = 50 and (200 + 255) / 2 =
// 227.5. LinearUp spreads 200 over three steps of about 67.
INSTANTIATE_TEST_SUITE_P(
    Cases, Scaling,
    // Point sampling takes the source pixel under each destination pixel's centre, exactly.
    // Bilinear halving averages pixel pairs; bilinear enlarging keeps the edge pixels and spreads
    // the steps between them evenly (Direct3D would sample at centres: 0, 50, 150, 200 here).
    ::testing::Values(
        ScaleCase{"PointDown", {0, 100, 200, 255}, 2, D3DTEXF_POINT, {100, 255}, 0},
        ScaleCase{"NoneIsPoint", {0, 100, 200, 255}, 2, D3DTEXF_NONE, {100, 255}, 0},
        ScaleCase{"LinearDown", {0, 100, 200, 255}, 2, D3DTEXF_LINEAR, {50, 227}, 3},
        ScaleCase{"PointUp", {0, 200}, 4, D3DTEXF_POINT, {0, 0, 200, 200}, 0},
        ScaleCase{"LinearUp", {0, 200}, 4, D3DTEXF_LINEAR, {0, 67, 133, 200}, 3}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST_F(D3D9Test, SameFormatCopyMovesOnlyTheRectangle)
{
    CComPtr<IDirect3DSurface9> src = Plain(device, 8, 4, D3DFMT_X8R8G8B8);
    CComPtr<IDirect3DSurface9> dst = Plain(device, 8, 4, D3DFMT_X8R8G8B8);
    std::vector<std::vector<uint8_t>> rows;
    for (uint8_t y = 0; y < 4; ++y) {
        std::vector<uint8_t> row;
        for (uint8_t x = 0; x < 8; ++x) {
            // Blue is 16 * y + x, a different value for each of the 32 pixels, so a wrong offset
            // in either direction shows up. The other three bytes are constant and are not
            // checked.
            row.insert(row.end(), {static_cast<uint8_t>(16 * y + x), 1, 2, 3});
        }
        rows.push_back(row);
    }
    WriteRows(src, 0, rows);
    // Both rectangles are 2x2, so this is a pure move by 5 columns and 1 row.
    const RECT from = {0, 0, 2, 2};
    const RECT to = {5, 1, 7, 3};
    ASSERT_EQ(device->StretchRect(src, &from, dst, &to, D3DTEXF_NONE), D3D_OK);
    for (UINT y = 0; y < 4; ++y) {
        const std::vector<int> blue = Blues(ReadRow(dst, y, 32));
        for (int x = 0; x < 8; ++x) {
            const bool inside = y >= 1 && y < 3 && x >= 5 && x < 7;
            // Subtracting the destination offset gives the source position: pixel (6, 2) must hold
            // source pixel (1, 1), which is 16 + 1 = 17. Outside the rectangle 0 is expected,
            // which relies on the new destination being zeroed.
            EXPECT_EQ(blue[x], inside ? 16 * (static_cast<int>(y) - 1) + (x - 5) : 0) << x << "," << y;
        }
    }
}

TEST_F(D3D9Test, Nv12CopyCarriesBothPlanes)
{
    CComPtr<IDirect3DSurface9> src = Target(device, 4, 2, kNv12);
    CComPtr<IDirect3DSurface9> dst = Target(device, 4, 2, kNv12);
    // Chroma is given per pixel, but only the values at even positions are stored. The zeros at
    // odd positions must not turn up in the UV row, which reads 50, 70, 60, 80.
    FillNv12(src, 2, {10, 20, 30, 40}, {50, 0, 60, 0}, {70, 0, 80, 0});
    ASSERT_EQ(device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE), D3D_OK);
    // Row 1 is the second luma row; FillNv12 repeats the one luma row it was given over the
    // height.
    EXPECT_EQ(ReadRow(dst, 1, 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    EXPECT_EQ(ReadRow(dst, 2, 4), (std::vector<uint8_t>{50, 70, 60, 80}));  // the UV row after 2 luma rows
}

struct VideoSurfaceCase {
    const char* name;
    // False passes a null device to the call; the fixture's device exists all the same.
    bool ownDevice;
    UINT width;
    UINT height;
    D3DFORMAT format;
    D3DPOOL pool;
    // The cases accept 0, 1 and 2 and refuse 3. Type 2 is the one accepted in system memory, where
    // type 0 is refused.
    DWORD type;
    // At most 4, the size of the output array in the test.
    UINT count;
    HRESULT expected;
};

void PrintTo(const VideoSurfaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoSurfaces : public D3D9Test, public ::testing::WithParamInterface<VideoSurfaceCase> {};

TEST_P(VideoSurfaces, AllOrNothing)
{
    const VideoSurfaceCase& c = GetParam();
    // All four slots start null, so the loop can tell a written slot from an untouched one, both
    // after a failure and beyond the requested count.
    IDirect3DSurface9* surfaces[4] = {};
    IDirect3DDevice9* owner = c.ownDevice ? device.p : nullptr;
    EXPECT_EQ(
        sim::d3d9::CreateVideoSurfaces(owner, c.width, c.height, c.format, c.pool, 0, c.type, c.count, surfaces),
        c.expected);
    const long made = SUCCEEDED(c.expected) ? static_cast<long>(c.count) : 0;
    // Exact only because the fixture holds no live surface of its own. After a refused call it
    // must be 0, so no half-made set is left behind.
    EXPECT_EQ(sim::Live(sim::Object::Surface), made);
    for (long i = 0; i < 4; ++i) {
        // The first made slots must be filled and the others still null. With a count of 2, slots
        // 0 and 1 hold surfaces and slots 2 and 3 do not.
        EXPECT_EQ(surfaces[i] != nullptr, i < made);
        if (surfaces[i] != nullptr) {
            D3DSURFACE_DESC desc{};
            EXPECT_EQ(surfaces[i]->GetDesc(&desc), D3D_OK);
            // Usage must read 0 for each accepted type, so it cannot be used to recognise these
            // surfaces as render targets.
            EXPECT_EQ(desc.Usage, 0u);
            EXPECT_EQ(desc.Pool, c.pool);
            // The array holds raw pointers that own one reference each, so they are released by
            // hand.
            surfaces[i]->Release();
        }
    }
}

// The refused cases change one argument of an otherwise acceptable request. DecoderInSystemMemory
// differs from SoftwareInSystemMemory only in the type, which shows that the pool is checked
// together with the type.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoSurfaces,
    ::testing::Values(
        VideoSurfaceCase{"Decoder", true, 1920, 1088, kNv12, D3DPOOL_DEFAULT, 0, 4, S_OK},
        VideoSurfaceCase{"Processor", true, 720, 576, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, 1, 2, S_OK},
        VideoSurfaceCase{"SoftwareInSystemMemory", true, 64, 64, kNv12, D3DPOOL_SYSTEMMEM, 2, 1, S_OK},
        VideoSurfaceCase{"DecoderInSystemMemory", true, 64, 64, kNv12, D3DPOOL_SYSTEMMEM, 0, 1, E_INVALIDARG},
        VideoSurfaceCase{"ZeroWidth", true, 0, 64, kNv12, D3DPOOL_DEFAULT, 0, 1, E_INVALIDARG},
        VideoSurfaceCase{"ZeroCount", true, 64, 64, kNv12, D3DPOOL_DEFAULT, 0, 0, E_INVALIDARG},
        VideoSurfaceCase{"UnknownFormat", true, 64, 64, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, 0, 1, E_INVALIDARG},
        VideoSurfaceCase{"UnknownType", true, 64, 64, kNv12, D3DPOOL_DEFAULT, 3, 1, E_INVALIDARG},
        VideoSurfaceCase{"NullDevice", false, 64, 64, kNv12, D3DPOOL_DEFAULT, 0, 1, E_INVALIDARG}),
    [](const ::testing::TestParamInfo<VideoSurfaceCase>& info) { return std::string(info.param.name); });

TEST_F(D3D9Test, VideoSurfacesKeepTheirDeviceAlive)
{
    // The other arguments are valid, so a missing output array gets its own code and not
    // E_INVALIDARG. It runs before the count is taken; the total of two surfaces below also shows
    // that it made none.
    EXPECT_EQ(sim::d3d9::CreateVideoSurfaces(device, 64, 64, kNv12, D3DPOOL_DEFAULT, 0, 0, 1, nullptr), E_POINTER);
    const ULONG before = RefCount(device);
    IDirect3DSurface9* surfaces[2] = {};
    ASSERT_EQ(sim::d3d9::CreateVideoSurfaces(device, 64, 64, kNv12, D3DPOOL_DEFAULT, 0, 0, 2, surfaces), S_OK);
    // Each surface holds one reference to its device, so two surfaces add two.
    EXPECT_EQ(RefCount(device), before + 2);
    EXPECT_EQ(sim::d3d9::DefaultPoolSurfaces(device), 2u);
    // The smart pointer's own Release also sets it to null, so the fixture does not release the
    // device a second time. The surfaces' references are now what keeps the device alive.
    device.Release();
    EXPECT_EQ(sim::Live(sim::Object::Device), 1);
    surfaces[0]->Release();
    // The last surface gives up the last reference, and the device goes with it.
    surfaces[1]->Release();
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);
}

}  // namespace
