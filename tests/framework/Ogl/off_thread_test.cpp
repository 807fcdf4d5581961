// SPDX-License-Identifier: BSD-2-Clause
// Calls that would touch the context from another thread are refused before they do.
#include <Tarsil/Ogl/EnableState.h>
#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/Mesh.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>
#include <Tarsil/Ogl/ShaderStorage.h>
#include <Tarsil/Ogl/Surface.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tarsil::Ogl;

TEST(OglOffThread, CallsOutsideTheOpenGLThreadThrowALogicErrorAndChangeNothing)
{
    // Made on the OpenGL thread, used from this one.
    std::unique_ptr<ShaderStorage> shaders;
    std::unique_ptr<Texture> texture;
    auto frame = Frame::Create();
    RunOnOpenGLThread([&] {
        shaders = std::make_unique<ShaderStorage>();
        texture = std::make_unique<Texture>();
        frame->Allocate(Tarsil::PixFmt::BGRA, 4, 2);
    });
    std::vector<std::uint8_t> pixels(4 * 4 * 2, 1);

    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"Frame::Allocate", [&] { frame->Allocate(Tarsil::PixFmt::BGR24, 8, 8); }},
        {"Frame::Upload", [&] { frame->Upload(pixels.data(), 16); }},
        {"Frame::ReadBack", [&] { frame->ReadBack(pixels.data(), 16); }},
        {"Frame::Draw", [&] { frame->Draw(shaders->Quad(), *shaders); }},
        {"Texture::Texture", [] { Texture made; }},
        {"Surface::Surface", [] { Surface made; }},
        {"Surface::Attach", [&] { shaders->FBO().Attach(*texture); }},
        {"Mesh::Mesh", [] { Mesh made(Mesh::FullQuad()); }},
        {"Mesh::Draw", [&] { shaders->Quad().Draw(); }},
        {"ShaderStorage::ShaderStorage", [] { ShaderStorage made; }},
        {"EnableState::EnableState", [] { EnableState blend(GL_BLEND); }},
    };
    ASSERT_FALSE(OglManager::GetInstance().IsOpenGLThread());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind(std::string(c.operation) + " called outside the OpenGL thread\n", 0), 0u) << text;
            // The stack starts at the raising function, not at the helper that builds the error.
            const std::string stack = text.substr(text.find('\n') + 1);
            const std::string first = stack.substr(0, stack.find('\n'));
            EXPECT_NE(first.find("RequireOpenGLThread"), std::string::npos) << stack;
            EXPECT_EQ(first.find("WithCallStack"), std::string::npos) << stack;
        }
    }
    // The refused Allocate left the frame as it was.
    EXPECT_EQ(frame->GetFormat(), Tarsil::PixFmt::BGRA);
    EXPECT_EQ(frame->GetWidth(), 4u);
    EXPECT_EQ(frame->GetHeight(), 2u);

    // Dropped here, freed on the OpenGL thread (the queue runs in order, so by the next task).
    const GLuint textureName = texture->GetName();
    const GLuint frameTextureName = frame->GetFirstTexture()->GetName();
    const GLuint framebufferName = shaders->FBO().GetName();
    shaders.reset();
    texture.reset();
    frame.reset();
    RunOnOpenGLThread([&] {
        EXPECT_FALSE(glIsTexture(textureName));
        EXPECT_FALSE(glIsTexture(frameTextureName));
        EXPECT_FALSE(glIsFramebuffer(framebufferName));
    });
}
