// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Conf/PixFmtDescription.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace Tarsil {

namespace {

using Plane = PixFmtDescription::Plane;

struct Layout {
    PixFmt format;
    const char* name;
    unsigned char planeCount;
    Plane planes[2];
};

// The formats whose layout is known.
constexpr Layout layouts[] = {
    {PixFmt::RGB24, "rgb24", 1, {{3, 0, 0}}},
    {PixFmt::BGR24, "bgr24", 1, {{3, 0, 0}}},
    {PixFmt::NV12, "nv12", 2, {{1, 0, 0}, {2, 1, 1}}},
    {PixFmt::ARGB, "argb", 1, {{4, 0, 0}}},
    {PixFmt::RGBA, "rgba", 1, {{4, 0, 0}}},
    {PixFmt::ABGR, "abgr", 1, {{4, 0, 0}}},
    {PixFmt::BGRA, "bgra", 1, {{4, 0, 0}}},
    {PixFmt::BGR0, "bgr0", 1, {{4, 0, 0}}},
    // 120 has no name of its own, but frames are locked in it as one 32-bit plane.
    {static_cast<PixFmt>(120), "PixFmt(120)", 1, {{4, 0, 0}}},
};

std::string UnknownName(PixFmt format)
{
    return "PixFmt(" + std::to_string(static_cast<int>(format)) + ")";
}

}  // namespace

// Every value from 0 to 255 is described up front, so that Find for them is a plain index.
// Values outside that range are described on first use and kept for the process.
struct PixFmtTable {
    static constexpr int directSize = 256;

    std::array<std::unique_ptr<PixFmtDescription>, directSize> direct;
    std::mutex othersMutex;
    std::map<int, std::unique_ptr<PixFmtDescription>> others;

    PixFmtTable()
    {
        for (const Layout& layout : layouts) {
            direct[static_cast<int>(layout.format)].reset(
                new PixFmtDescription(layout.format, layout.name, layout.planeCount, layout.planes));
        }
        for (int value = 0; value < directSize; ++value) {
            if (!direct[value]) {
                direct[value] = MakeUnknown(static_cast<PixFmt>(value));
            }
        }
    }

    static std::unique_ptr<PixFmtDescription> MakeUnknown(PixFmt format)
    {
        return std::unique_ptr<PixFmtDescription>(new PixFmtDescription(format, UnknownName(format), 0, nullptr));
    }

    const PixFmtDescription* Find(PixFmt format)
    {
        const int value = static_cast<int>(format);
        if (value >= 0 && value < directSize) {
            return direct[value].get();
        }
        std::lock_guard<std::mutex> lock(othersMutex);
        std::unique_ptr<PixFmtDescription>& slot = others[value];
        if (!slot) {
            slot = MakeUnknown(format);
        }
        return slot.get();
    }

    static PixFmtTable& Instance()
    {
        // Built on first use, thread-safely; never destroyed, so descriptions stay valid for
        // code that runs during the process's exit.
        static PixFmtTable* const table = new PixFmtTable();
        return *table;
    }
};

PixFmtDescription::PixFmtDescription(PixFmt format, std::string name, unsigned char planeCount, const Plane* planes)
    : format(format), name(std::move(name)), planeCount(planeCount)
{
    for (unsigned char plane = 0; plane < planeCount && plane < MaxPlanes; ++plane) {
        this->planes[plane] = planes[plane];
    }
}

const PixFmtDescription* PixFmtDescription::Find(PixFmt format)
{
    return PixFmtTable::Instance().Find(format);
}

int PixFmtDescription::GetPlanePixelSize(unsigned char plane) const noexcept
{
    return plane < planeCount ? planes[plane].pixelBytes : 0;
}

int PixFmtDescription::GetPlaneShiftX(unsigned char plane) const noexcept
{
    return plane < planeCount ? planes[plane].shiftX : 0;
}

int PixFmtDescription::GetPlaneShiftY(unsigned char plane) const noexcept
{
    return plane < planeCount ? planes[plane].shiftY : 0;
}

}  // namespace Tarsil
