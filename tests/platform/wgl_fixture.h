// SPDX-License-Identifier: BSD-2-Clause
// Fixture of the WGL_NV_DX_interop tests: the d3d9 fixture's runtime and device, plus a
// headless OpenGL context of the test's own (EGL on Mesa's surfaceless platform) made current on
// the test's thread, GLEW's WGL variables filled by wglewInit(), and helpers that make shared
// surfaces and textures and read or write their pixels. Interop devices opened through
// `OpenInterop` and textures made through `NewTexture` are closed / deleted before the leak check.
#pragma once

#include "D3D9Test.h"

#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>
#include <GL/wglew.h>

#include <cstdint>
#include <memory>
#include <vector>

// A surfaceless OpenGL context, current on the constructing thread until destruction.
class EglContext {
public:
    EglContext()
    {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getDisplay == nullptr)
            return;
        display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE ||
            eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
            return;
        }
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context != EGL_NO_CONTEXT)
            current = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    }
    ~EglContext()
    {
        if (display == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        // The display stays initialised: terminating it unloads Mesa's driver, whose own
        // process-wide allocations would then show as leaks of an unknown module.
    }
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool Current() const { return current; }

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool current = false;
};

// BGRA pixels, four bytes each, rows without padding.
using Pixels = std::vector<uint8_t>;

class WglTest : public D3D9Test {
protected:
    void SetUp() override
    {
        D3D9Test::SetUp();
        if (!HasFatalFailure())
            StartGl();
    }

    void TearDown() override
    {
        for (HANDLE interop : interopDevices)
            if (wglDXCloseDeviceNV != nullptr)
                wglDXCloseDeviceNV(interop);
        interopDevices.clear();
        if (!textures.empty())
            glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        textures.clear();
        gl.reset();
        D3D9Test::TearDown();
    }

    // The context and GLEW's WGL variables, for the machine in force now.
    void StartGl()
    {
        gl = std::make_unique<EglContext>();
        ASSERT_TRUE(gl->Current()) << "no headless OpenGL context";
        // Without GLX, glewInit reports GLEW_ERROR_NO_GLX_DISPLAY after loading the entry points.
        const GLenum loaded = glewInit();
        ASSERT_TRUE(loaded == GLEW_OK || loaded == GLEW_ERROR_NO_GLX_DISPLAY) << loaded;
        ASSERT_EQ(wglewInit(), GLEW_OK);
    }

    HANDLE OpenInterop(IDirect3DDevice9* d3dDevice)
    {
        HANDLE interop = wglDXOpenDeviceNV(d3dDevice);
        if (interop != nullptr)
            interopDevices.push_back(interop);
        return interop;
    }

    GLuint NewTexture()
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        textures.push_back(name);
        return name;
    }

    // A default-pool offscreen plain surface made as a shared resource; `shareHandle` receives
    // its share handle.
    static CComPtr<IDirect3DSurface9> Shared(
        IDirect3DDevice9* owner, UINT width, UINT height, HANDLE* shareHandle, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        CComPtr<IDirect3DSurface9> surface;
        *shareHandle = nullptr;
        EXPECT_EQ(
            owner->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_DEFAULT, &surface, shareHandle), D3D_OK);
        return surface;
    }

    // A shared surface of `width` x `height` with its handle announced, registered on `interop`
    // with texture `name`.
    HANDLE RegisterShared(
        HANDLE interop, UINT width, UINT height, GLuint name, GLenum access, CComPtr<IDirect3DSurface9>& surface)
    {
        HANDLE shareHandle = nullptr;
        surface = Shared(device, width, height, &shareHandle);
        EXPECT_TRUE(wglDXSetResourceShareHandleNV(surface, shareHandle));
        return wglDXRegisterObjectNV(interop, surface, name, GL_TEXTURE_2D, access);
    }

    // A picture whose every byte differs from its neighbours', seeded so pictures differ.
    static Pixels Pattern(UINT width, UINT height, uint8_t seed)
    {
        Pixels pixels(size_t{width} * height * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(seed + i * 7 + i / 13);
        return pixels;
    }

    static void WriteSurface(IDirect3DSurface9* surface, UINT width, const Pixels& pixels)
    {
        const size_t rowBytes = size_t{width} * 4;
        std::vector<std::vector<uint8_t>> rows;
        for (size_t at = 0; at < pixels.size(); at += rowBytes)
            rows.emplace_back(pixels.begin() + at, pixels.begin() + at + rowBytes);
        WriteRows(surface, 0, rows);
    }

    static Pixels ReadSurface(IDirect3DSurface9* surface, UINT width, UINT height)
    {
        Pixels pixels;
        for (UINT y = 0; y < height; ++y) {
            const auto row = ReadRow(surface, y, size_t{width} * 4);
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
        return pixels;
    }

    static void WriteTexture(GLuint name, UINT width, UINT height, const Pixels& pixels)
    {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexSubImage2D(
            GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
            GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    static Pixels ReadTexture(GLuint name, UINT width, UINT height)
    {
        Pixels pixels(size_t{width} * height * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }

    static GLint TextureLevel(GLuint name, GLenum parameter)
    {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    }

    std::unique_ptr<EglContext> gl;
    std::vector<HANDLE> interopDevices;
    std::vector<GLuint> textures;
};
