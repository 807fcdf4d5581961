// SPDX-License-Identifier: BSD-2-Clause
// Frames on the platform's real surfaces: the lock's pitch and plane offsets, planes that read
// and write the surface's memory, and clones that share the pixels.
#include "InterfaceFixture.h"

#include <vector>

using Tarsil::PixFmt;
using Tarsil::Proc::DataVideoD3D9;

namespace {

struct FrameCase {
    const char* name;
    PixFmt format;
    unsigned int width, height;
    std::vector<unsigned int> planeRowBytes;  // per plane: bytes of one visible row
    std::vector<unsigned int> planeRows;
};

const std::vector<FrameCase> frameCases = {
    {"Nv12", PixFmt::NV12, 64, 48, {64, 64}, {48, 24}},
    {"Bgra", PixFmt::BGRA, 40, 30, {160}, {30}},
};

class Frames : public InterfaceTest, public testing::WithParamInterface<FrameCase> {};

// The frame through the interface that the processing graph sees.
Tarsil::Proc::IDataVideo& Video(DataVideoD3D9& frame)
{
    return frame;
}

// A byte that differs from row to row and plane to plane.
unsigned char Pattern(size_t plane, unsigned long long row, unsigned long long column)
{
    return static_cast<unsigned char>(plane * 97 + row * 7 + column * 3 + 1);
}

}  // namespace

TEST_P(Frames, PlanesSitAtTheLocksPitchAndOffsets)
{
    const FrameCase& c = GetParam();
    auto frame = MakeFrame(c.format, c.width, c.height);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(frame->GetSurface()->GetDesc(&desc), S_OK);

    DataVideoD3D9::AutoLock lock(*frame, 0);
    const AVFrame& view = Video(*frame).GetFrame();
    ASSERT_NE(view.data[0], nullptr);
    for (size_t i = 0; i < c.planeRowBytes.size(); ++i) {
        SCOPED_TRACE(i);
        const auto plane = Video(*frame).GetPlane(static_cast<unsigned char>(i));
        EXPECT_EQ(plane.data(), view.data[i]);
        EXPECT_EQ(plane.stride(), view.linesize[i]);
        EXPECT_GE(plane.stride(), static_cast<long long>(c.planeRowBytes[i]));
        EXPECT_EQ(plane.rowBytes(), c.planeRowBytes[i]);
        EXPECT_EQ(plane.rows(), c.planeRows[i]);
    }
    if (c.format == PixFmt::NV12) {
        // The chroma plane follows the luma plane of the surface's full height, at the same pitch.
        EXPECT_EQ(view.data[1] - view.data[0], static_cast<long long>(view.linesize[0]) * desc.Height);
        EXPECT_EQ(view.linesize[1], view.linesize[0]);
    }
}

TEST_P(Frames, PlanesWriteTheSurfacesMemory)
{
    const FrameCase& c = GetParam();
    auto frame = MakeFrame(c.format, c.width, c.height);
    std::vector<long long> offsets;
    {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        for (size_t i = 0; i < c.planeRowBytes.size(); ++i) {
            const auto plane = Video(*frame).GetPlane(static_cast<unsigned char>(i));
            offsets.push_back(plane.data() - Video(*frame).GetFrame().data[0]);
            for (unsigned long long y = 0; y < plane.rows(); ++y)
                for (unsigned long long x = 0; x < plane.rowBytes(); ++x)
                    plane.row(y)[x] = Pattern(i, y, x);
        }
    }
    // Read back through Direct3D itself, at the pitch it gives now.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(frame->GetSurface()->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    const auto* bytes = static_cast<const unsigned char*>(locked.pBits);
    int wrong = 0;
    for (size_t i = 0; i < c.planeRowBytes.size(); ++i)
        for (unsigned long long y = 0; y < c.planeRows[i]; ++y)
            for (unsigned long long x = 0; x < c.planeRowBytes[i]; ++x)
                wrong += bytes[offsets[i] + y * locked.Pitch + x] != Pattern(i, y, x);
    frame->GetSurface()->UnlockRect();
    EXPECT_EQ(wrong, 0);
}

TEST_P(Frames, ClonesShareThePixels)
{
    const FrameCase& c = GetParam();
    auto frame = MakeFrame(c.format, c.width, c.height);
    auto clone = boost::static_pointer_cast<DataVideoD3D9>(Video(*frame).Clone(Tarsil::CloneMode::Shallow));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetSurface(), frame->GetSurface());
    {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        Video(*frame).GetPlane(0).row(1)[2] = 0x5A;
    }
    DataVideoD3D9::AutoLock lock(*clone, D3DLOCK_READONLY);
    EXPECT_EQ(Video(*clone).GetPlaneConst(0).row(1)[2], 0x5A);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, Frames, testing::ValuesIn(frameCases),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });
