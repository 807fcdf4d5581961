// SPDX-License-Identifier: BSD-2-Clause
// Fixture of the frame and lock tests: a device of adapter 0 on a machine whose surface pitch is
// padded beyond the row, frames made by that device, and direct access to a frame's surface to
// tell what the frame did to it.
#pragma once

#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <sim/SimTest.h>

#include <windows.h>
#include <d3d9.h>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

namespace testsupport::sim {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::IDataVideo;
using FramePtr = boost::intrusive_ptr<DataVideoD3D9>;

constexpr unsigned kPitchAlignment = 512;

class FrameTest : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        ::sim::Machine machine = ::sim::GetMachine();
        machine.adapters.at(0).pitchAlignment = kPitchAlignment;
        ::sim::SetMachine(machine);
        device = Tarsil::Proc::OpenDeviceD3D9(0);
    }
    void TearDown() override
    {
        device.reset();
        SimTest::TearDown();
    }

    FramePtr Make(PixFmt format, unsigned width, unsigned height, int aspectNum = 1, int aspectDen = 1)
    {
        return device->CreateDataVideoD3D9(format, FrameInfo{width, height, aspectNum, aspectDen});
    }

    // A frame of `format` on a 32-bit render-target surface of exactly that size.
    FramePtr MakeOn32BitSurface(PixFmt format, unsigned width, unsigned height)
    {
        return device->CreateDataVideoD3D9(
            format, FrameInfo{width, height, 1, 1}, device->CreateRenderTargetSurface(width, height, D3DFMT_X8R8G8B8));
    }

    boost::intrusive_ptr<DeviceD3D9> device;
};

// The frame's operations that the library keeps private are reached through the interface, as
// the processing graph reaches them.
inline IDataVideo& Video(const FramePtr& frame)
{
    return *frame;
}

inline DataVideoD3D9& Frame(const boost::intrusive_ptr<IDataVideo>& video)
{
    return static_cast<DataVideoD3D9&>(*video);
}

// Pitch and address of the surface from a lock of its own, taken and ended at once.
inline D3DLOCKED_RECT SurfaceLayout(IDirect3DSurface9* surface)
{
    D3DLOCKED_RECT rect{};
    EXPECT_EQ(surface->LockRect(&rect, nullptr, 0), S_OK) << "the surface is locked";
    surface->UnlockRect();
    return rect;
}

// Whether nobody holds the surface's lock: it can be locked and unlocked again.
inline bool SurfaceIsFree(IDirect3DSurface9* surface)
{
    D3DLOCKED_RECT rect{};
    if (surface->LockRect(&rect, nullptr, D3DLOCK_READONLY) < 0)
        return false;
    surface->UnlockRect();
    return true;
}

inline size_t Count(const std::string& operation)
{
    return testsupport::sim::CountCalls(operation);
}

}  // namespace testsupport::sim
