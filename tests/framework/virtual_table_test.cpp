// SPDX-License-Identifier: BSD-2-Clause
// The interfaces' virtual tables are a binary contract between libraries built apart: each
// operation must sit in its fixed slot. Slot numbers count the destructor as one slot, as the
// contract does; the Itanium C++ ABI gives the destructor two entries, so entry = slot + 1.
// The contract numbers the slots as the Microsoft ABI lays them out; that layout is checked by
// MsAbiVirtualTables.cmake.
#include <Tarsil/Proc/IFactoryDataVideo.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Tarsil::Proc::IDataVideo;
using Tarsil::Proc::IFactoryDataVideo;
using Tarsil::Proc::Details::PlaneTemplate;

struct SlotCase {
    const char* name;
    long entry;  // the virtual table entry, -1 when not a virtual function
    int slot;
};

// The entry of a virtual member function, read from its pointer-to-member (Itanium ABI on x86:
// one plus the entry's byte offset in the table).
template <class MemberFunction>
long EntryOf(MemberFunction function)
{
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(function) == sizeof(representation), "Itanium pointer-to-member");
    std::memcpy(&representation, &function, sizeof(representation));
    if ((representation.pointer & 1) == 0) {
        return -1;
    }
    return static_cast<long>((representation.pointer - 1) / sizeof(void*));
}

#define SLOT(Class, name, Type, slot)                          \
    SlotCase                                                   \
    {                                                          \
#name, EntryOf(static_cast <Type>(&Class::name)), slot \
    }

void CheckSlots(const std::vector<SlotCase>& cases)
{
#if !(defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
    GTEST_SKIP() << "reads the Itanium ABI's pointer-to-member layout of x86";
#endif
    for (const SlotCase& c : cases) {
        EXPECT_EQ(c.entry, c.slot + 1) << c.name << " should be slot " << c.slot;
    }
}

TEST(VirtualTable, IDataVideoSlotsAreInContractOrder)
{
    using V = IDataVideo;
    using Plane0 = PlaneTemplate<0>;
    using Plane1 = PlaneTemplate<1>;
    CheckSlots({
        SLOT(V, AddRef, unsigned int (V::*)() const, 1),
        SLOT(V, GetRefCount, unsigned int (V::*)() const, 2),
        SLOT(V, Release, unsigned int (V::*)() const, 3),
        SLOT(V, GetDuration, long long (V::*)() const, 4),
        SLOT(V, SetDuration, void(V::*)(long long), 5),
        SLOT(V, GetTimeStamp, long long (V::*)() const, 6),
        SLOT(V, SetTimeStamp, void(V::*)(long long), 7),
        SLOT(V, CutFromBegin, void(V::*)(long long), 8),
        SLOT(V, CutFromCenter, void(V::*)(long long, long long), 9),
        SLOT(V, CutFromEnd, void(V::*)(long long), 10),
        SLOT(V, GetFrameInfo, const Tarsil::Conf::FrameInfo& (V::*)() const, 11),
        SLOT(V, GetAlignedWidth, unsigned int (V::*)() const, 12),
        SLOT(V, GetAlignedHeight, unsigned int (V::*)() const, 13),
        SLOT(V, GetPixelFormat, Tarsil::PixFmt(V::*)() const, 14),
        SLOT(V, GetInterlaceMode, V::InterlaceMode(V::*)() const, 15),
        SLOT(V, SetInterlaceMode, void(V::*)(V::InterlaceMode), 16),
        // The Itanium ABI keeps the order of declaration, which is the Microsoft ABI's reversed for
        // overloads (see MsAbiVirtualTables.cmake): the GetFrame pair is swapped here.
        SLOT(V, GetFrame, AVFrame & (V::*)(), 17),
        SLOT(V, GetFrame, const AVFrame& (V::*)() const, 18),
        SLOT(V, SetPixelAspect, void(V::*)(int, int), 19),
        SLOT(V, GetPlane, Plane0(V::*)(unsigned char), 20),
        SLOT(V, GetPlaneConst, Plane1(V::*)(unsigned char) const, 21),
        SLOT(V, GetExtraPlaneConst, Plane1(V::*)(V::ExtraPlane) const, 22),
        SLOT(V, SetExtraPlaneConst, void(V::*)(V::ExtraPlane, const Plane1&), 23),
        SLOT(V, GetUnusedCopy, boost::intrusive_ptr<V>(V::*)() const, 24),
        SLOT(V, Clone, boost::intrusive_ptr<V>(V::*)(Tarsil::CloneMode) const, 25),
        SLOT(V, Subframe, void(V::*)(unsigned int, unsigned int, unsigned int, unsigned int), 26),
        SLOT(
            V, PicturePad,
            void(V::*)(unsigned int, unsigned int, unsigned int, unsigned int, const unsigned char* const), 27),
    });
}

TEST(VirtualTable, IFactoryDataVideoSlotsAreInContractOrder)
{
    using F = IFactoryDataVideo;
    CheckSlots({
        SLOT(F, AddRef, unsigned int (F::*)() const, 1),
        SLOT(F, GetRefCount, unsigned int (F::*)() const, 2),
        SLOT(F, Release, unsigned int (F::*)() const, 3),
        SLOT(F, GetSupportedPixFmts, const std::vector<Tarsil::PixFmt>& (F::*)() const, 4),
        SLOT(
            F, CreateData, boost::intrusive_ptr<IDataVideo>(F::*)(Tarsil::PixFmt, const Tarsil::Conf::FrameInfo&) const,
            5),
    });
}

}  // namespace
