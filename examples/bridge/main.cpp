// SPDX-License-Identifier: BSD-2-Clause
// Moves pictures between Direct3D 9 and OpenGL through the device's bridge:
//  1. an NV12 frame of the device (four coloured quarters, written by the CPU under a lock) into
//     an OpenGL frame (MoveData2OGL), read back and checked quarter by quarter;
//  2. an OpenGL picture with alpha (opaque, half transparent and transparent columns) back into a
//     32-bit Direct3D surface (MoveData2D3D), which receives it laid over opaque black, checked
//     column by column.
// Direct3D work runs on this (the main) thread; everything that touches OpenGL runs on the OpenGL
// service's thread, reached with RunOnOpenGLThread. Exit code 0 when every check passed, 1
// otherwise (also when the adapter has no bridge). -v (--verbose) also shows the library's INFO log
// lines.
#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <cstddef>
#include <glog/logging.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Ogl::RunOnOpenGLThread;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

namespace {

// A colour as RGB and as BT.601 limited-range YUV (the quarters have 75 % intensity, as colour
// bars have it).
struct Colour {
    const char* name;
    unsigned char r, g, b;
    unsigned char y, u, v;
};
constexpr Colour kRed{"red", 191, 0, 0, 65, 100, 212};
constexpr Colour kGreen{"green", 0, 191, 0, 112, 72, 58};
constexpr Colour kBlue{"blue", 0, 0, 191, 35, 212, 114};
constexpr Colour kWhite{"white", 191, 191, 191, 180, 128, 128};
// The largest difference per channel that the YUV to RGB conversion may make.
constexpr int kTolerance = 6;

// The colour of the NV12 picture at (x, y): red, green on top; blue, white below. Four quarters
// show a picture that arrives flipped, mirrored or with red and blue swapped.
const Colour& QuarterAt(unsigned x, unsigned y, const FrameInfo& info)
{
    const bool right = x >= info.width / 2, bottom = y >= info.height / 2;
    return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
}

// Writes the four quarters into both planes of `frame` under a write lock (this thread).
void DrawQuarters(DataVideoD3D9& frame)
{
    const FrameInfo& info = static_cast<IDataVideo&>(frame).GetFrameInfo();
    const DataVideoD3D9::AutoLock lock(frame, 0);
    const auto luma = static_cast<IDataVideo&>(frame).GetPlane(0);
    const auto chroma = static_cast<IDataVideo&>(frame).GetPlane(1);  // U, V pairs, half size
    for (unsigned y = 0; y < info.height; ++y)
        for (unsigned x = 0; x < info.width; ++x)
            luma.row(y)[x] = QuarterAt(x, y, info).y;
    for (unsigned y = 0; y < info.height / 2; ++y)
        for (unsigned x = 0; x < info.width / 2; ++x) {
            const Colour& colour = QuarterAt(2 * x, 2 * y, info);
            chroma.row(y)[2 * x] = colour.u;
            chroma.row(y)[2 * x + 1] = colour.v;
        }
}

bool Near(int value, int expected)
{
    return std::abs(value - expected) <= kTolerance;
}

// Checks one pixel (bytes R, G, B) against `expected`; prints what it found.
bool CheckPixel(const char* what, unsigned x, unsigned y, const unsigned char* rgb, const Colour& expected)
{
    const bool ok = Near(rgb[0], expected.r) && Near(rgb[1], expected.g) && Near(rgb[2], expected.b);
    std::printf(
        "  %s (%u, %u): %3u %3u %3u, expected %s %3u %3u %3u%s\n", what, x, y, rgb[0], rgb[1], rgb[2], expected.name,
        expected.r, expected.g, expected.b, ok ? "" : "  WRONG");
    return ok;
}

// The OpenGL objects of this program. Made, used and destroyed on the OpenGL thread.
struct OpenGLSide {
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;  // programs, framebuffer and quad
    boost::intrusive_ptr<Tarsil::Ogl::Frame> received;    // receives the NV12 frame
    boost::intrusive_ptr<Tarsil::Ogl::Frame> overlay;     // the picture with alpha sent back
};

// The picture with alpha: three columns of one colour (R 240, G 160, B 40), opaque, half
// transparent and transparent.
constexpr unsigned char kOverlayR = 240, kOverlayG = 160, kOverlayB = 40;
struct Column {
    const char* name;
    unsigned char alpha;
};
constexpr Column kColumns[3] = {{"opaque", 255}, {"half", 128}, {"clear", 0}};

// What a column becomes laid over opaque black: its colour times its alpha.
Colour OverBlack(const Column& column)
{
    const auto times = [&](unsigned char value) {
        return static_cast<unsigned char>((value * column.alpha + 127) / 255);
    };
    return Colour{column.name, times(kOverlayR), times(kOverlayG), times(kOverlayB), 0, 0, 0};
}

// The picture's pixels, bytes B, G, R, A, rows first to last.
std::vector<unsigned char> OverlayPixels(const FrameInfo& info)
{
    std::vector<unsigned char> bgra(4ull * info.width * info.height);
    for (unsigned y = 0; y < info.height; ++y)
        for (unsigned x = 0; x < info.width; ++x) {
            unsigned char* pixel = &bgra[4ull * (static_cast<std::size_t>(y) * info.width + x)];
            pixel[0] = kOverlayB;
            pixel[1] = kOverlayG;
            pixel[2] = kOverlayR;
            pixel[3] = kColumns[x * 3 / info.width].alpha;
        }
    return bgra;
}

// Logging as a program of the framework sets it up: glog starts before the first library call,
// its lines go to standard error from WARNING up (from INFO with -v or --verbose, which shows the
// library's lines on which device and bridge it opened), and no log file is written.
void SetUpLogging(int argc, char** argv)
{
    google::InitGoogleLogging(argv[0]);
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose |= std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--verbose") == 0;
    FLAGS_logtostderr = false;
    FLAGS_stderrthreshold = verbose ? google::GLOG_INFO : google::GLOG_WARNING;
    for (google::LogSeverity severity = google::GLOG_INFO; severity < google::NUM_SEVERITIES; ++severity)
        google::SetLogDestination(severity, "");
}

}  // namespace

int main(int argc, char** argv)
{
    SetUpLogging(argc, argv);
    try {
        // The device of adapter 0, shared with every other user of the adapter in this process.
        const auto device = Tarsil::Proc::OpenDeviceD3D9(0);

        // The bridge. The first call opens it on the OpenGL thread (starting the OpenGL service);
        // it belongs to the device and lives as long as the device. Null means this adapter has
        // no bridge (no WGL_NV_DX_interop, or OpenGL runs on another adapter); the log says why.
        Tarsil::Proc::ConnectD3D92OpenGL* const bridge = device->GetConnection();
        if (!bridge) {
            std::fprintf(stderr, "bridge: adapter 0 has no OpenGL bridge (-v shows the library's lines on why)\n");
            return 1;
        }
        std::printf("opened the device of adapter 0 and its OpenGL bridge\n");

        // An NV12 frame of 640x360. Its decoder surface is rounded up to a multiple of 16 rows:
        // 640x368, with 8 rows below the picture.
        const FrameInfo info{640, 360, 1, 1};
        const auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, info);
        DrawQuarters(*frame);
        const unsigned surfaceWidth = frame->GetAlignedWidth(), surfaceHeight = frame->GetAlignedHeight();
        std::printf(
            "drew a %ux%u NV12 frame on a %ux%u surface\n", info.width, info.height, surfaceWidth, surfaceHeight);

        // On the OpenGL thread: the shader storage, and an OpenGL frame in the format the bridge
        // gives NV12 (RGB24). MoveData2OGL draws the whole source surface over the whole target,
        // so the target has the surface's size: the picture then lands texel for pixel, and its
        // visible part is the frame's geometry (the top-left 640x360).
        OpenGLSide gl;
        std::vector<unsigned char> rgb(3ull * surfaceWidth * surfaceHeight);
        RunOnOpenGLThread([&] {
            gl.shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>();
            gl.received = Tarsil::Ogl::Frame::Create();
            gl.received->Allocate(bridge->PixFmtD3D92Ogl(PixFmt::NV12), surfaceWidth, surfaceHeight);
            // Direct3D converts the NV12 surface to RGB, OpenGL draws it into the frame.
            bridge->MoveData2OGL(frame->GetSurface(), gl.received, *gl.shaders);
            // Rows of R, G, B bytes, first row first.
            gl.received->ReadBack(rgb.data(), 3ull * surfaceWidth);
        });

        // The centre of each quarter, a few pixels on either side of the middle lines and the
        // last visible row: a picture drawn scaled (a target of another size) moves the lines and
        // brings the padding rows into view.
        bool ok = true;
        std::printf("MoveData2OGL: the OpenGL frame, quarter by quarter\n");
        std::vector<std::pair<unsigned, unsigned>> points;
        for (const unsigned x : {info.width / 4, info.width * 3 / 4})
            for (const unsigned y : {info.height / 4, info.height / 2 - 3, info.height / 2 + 2, info.height - 1})
                points.emplace_back(x, y);
        points.emplace_back(info.width / 2 - 3, info.height / 4);
        points.emplace_back(info.width / 2 + 2, info.height / 4);
        for (const auto& [x, y] : points)
            ok &= CheckPixel(
                "OpenGL", x, y, &rgb[3ull * (static_cast<std::size_t>(y) * surfaceWidth + x)], QuarterAt(x, y, info));

        // The way back: a 32-bit Direct3D surface of the picture's size, made on this thread and
        // wrapped as a BGRA frame so that the CPU can read it under a lock.
        const auto back = device->CreateDataVideoD3D9(
            PixFmt::BGRA, info, device->CreateRenderTargetSurface(info.width, info.height, D3DFMT_A8R8G8B8));
        const std::vector<unsigned char> overlay = OverlayPixels(info);
        RunOnOpenGLThread([&] {
            gl.overlay = Tarsil::Ogl::Frame::Create();
            gl.overlay->Allocate(PixFmt::BGRA, info.width, info.height);
            gl.overlay->Upload(overlay.data(), 4ull * info.width);
            // OpenGL lays the picture over opaque black (colour times alpha, alpha 1) in a shared
            // surface; Direct3D copies the frame's size of it into `back`.
            bridge->MoveData2D3D(back->GetSurface(), gl.overlay, *gl.shaders);
        });

        std::printf("MoveData2D3D: the Direct3D surface in the middle of each column\n");
        {
            const DataVideoD3D9::AutoLock lock(*back, D3DLOCK_READONLY);
            const auto plane = static_cast<const IDataVideo&>(*back).GetPlaneConst(0);
            const unsigned y = info.height / 2;
            for (unsigned column = 0; column < 3; ++column) {
                const unsigned x = info.width * (2 * column + 1) / 6;
                const unsigned char* bgra = plane.row(y) + 4 * x;
                const Colour expected = OverBlack(kColumns[column]);
                const unsigned char rgbOfBgra[3] = {bgra[2], bgra[1], bgra[0]};
                ok &= CheckPixel("Direct3D", x, y, rgbOfBgra, expected);
                if (bgra[3] != 255) {
                    std::printf("  Direct3D (%u, %u): alpha %u, expected 255  WRONG\n", x, y, bgra[3]);
                    ok = false;
                }
            }
        }

        // The OpenGL objects go on the OpenGL thread. The frames and the device go at the end of
        // this block, here; the device's last release has the OpenGL thread close the bridge.
        RunOnOpenGLThread([&] { gl = OpenGLSide(); });
        std::printf(ok ? "bridge: every pixel as expected\n" : "bridge: FAILED, pixels differ\n");
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bridge: %s\n", error.what());
        return 1;
    }
}
