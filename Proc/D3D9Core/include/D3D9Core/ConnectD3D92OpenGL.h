// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// ConnectD3D92OpenGL: a device's bridge to the OpenGL context of the framework's OpenGL thread.
#pragma once

#include <D3D9Core/D3D9CoreExport.h>

#include <Tarsil/Conf/PixFmt.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <boost/intrusive_ptr.hpp>

namespace Tarsil::Ogl {
class Frame;
class ShaderStorage;
}  // namespace Tarsil::Ogl

namespace Tarsil::Proc {

/// A device's bridge to the OpenGL context of the framework's OpenGL thread.
///
/// The bridge moves pictures between Direct3D 9 surfaces of its device and OpenGL frames on the
/// card, through WGL_NV_DX_interop: each transfer goes through a Direct3D surface shared with an
/// OpenGL texture, one per format and size. The bridge keeps at most 8 of them: a transfer that
/// needs a ninth format and size releases the one used least recently, and a steady format and
/// size keeps using one.
///
/// Lifetime: a device makes its bridge with DeviceD3D9::GetConnection, owns it and destroys it
/// on the OpenGL thread when the device goes; users only borrow the pointer (valid while the
/// device lives) and cannot delete it.
///
/// Threads: the transfers run on the OpenGL thread only (in a task of the OpenGL service when
/// the caller is elsewhere); PixFmtD3D92Ogl on any thread. The bridge has no lock of its own: its
/// transfers are serialised by the one OpenGL thread.
///
/// Errors are raised as std::logic_error whose what() text is the message, a line feed and the
/// call stack.
class D3D9CORE_API ConnectD3D92OpenGL {
protected:
    /// First in the virtual table; protected, so that users cannot delete the bridge.
    virtual ~ConnectD3D92OpenGL() = default;
    /// Only the library makes bridges.
    ConnectD3D92OpenGL() = default;

public:
    /// Copies nothing: the interface has no state of its own.
    ConnectD3D92OpenGL(const ConnectD3D92OpenGL&) {}
    /// Assigns nothing: the interface has no state of its own.
    ConnectD3D92OpenGL& operator=(const ConnectD3D92OpenGL&) { return *this; }

    /// Draws the NV12 picture of `source`, a surface of the bridge's device, over the whole first
    /// texture of `target`, converted to RGB by Direct3D (BT.601 limited range). The whole source
    /// surface is drawn over the whole texture: give a target of the surface's size (a 1920x1080
    /// decoder frame lives in a 1920x1088 surface) and crop with the frame's geometry. Runs on
    /// the OpenGL thread only, with the service's `shaders`; their framebuffer is left attached
    /// to the target's texture.
    /// @throws std::logic_error for a null surface or frame, a frame without texture, a call
    /// from another thread, a source that is not NV12, and any refusal of Direct3D or the
    /// interop; the shared surface is left unlocked whatever happens.
    virtual void MoveData2OGL(
        const CComPtr<IDirect3DSurface9>& source, const boost::intrusive_ptr<Tarsil::Ogl::Frame>& target,
        const Tarsil::Ogl::ShaderStorage& shaders) = 0;
    /// Lays the picture of `source` over opaque black (colour times alpha, alpha 1) and copies
    /// the frame's size of it into `target`, a 32-bit RGB surface (A8R8G8B8 or X8R8G8B8) of the
    /// bridge's device at least as large as the frame. Runs on the OpenGL thread only, with the
    /// service's `shaders`. Leaves the blend factors and the clear colour set, and the shaders'
    /// framebuffer attached to a texture of the bridge.
    /// @throws std::logic_error for a null surface or frame, a frame without texture, a call
    /// from another thread, a target of another format or smaller than the frame, and any
    /// refusal of Direct3D or the interop; the shared surface is left unlocked whatever happens.
    virtual void MoveData2D3D(
        const CComPtr<IDirect3DSurface9>& target, const boost::intrusive_ptr<Tarsil::Ogl::Frame>& source,
        const Tarsil::Ogl::ShaderStorage& shaders) = 0;
    /// The format of the OpenGL frame that receives a Direct3D frame of `format`: NV12 gives
    /// RGB24. Any thread.
    /// @throws std::logic_error for any other format.
    virtual Tarsil::PixFmt PixFmtD3D92Ogl(Tarsil::PixFmt format) = 0;
};

}  // namespace Tarsil::Proc
