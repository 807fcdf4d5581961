// SPDX-License-Identifier: BSD-2-Clause
// CComPtr: exactly one COM reference per non-empty pointer, through every way of filling,
// copying, moving and emptying it; and the GUID helpers it relies on.
#include <atlbase.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// These numbers are repeated in __CRT_UUID_DECL below, and the Guid test compares the two, so
// change them together.
DEFINE_GUID(IID_ITestChild, 0x6A1F0C33, 0x2E0B, 0x4B7E, 0x9D, 0x4E, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB);

struct ITestChild : IUnknown {
    virtual int Value() = 0;
};
}  // namespace
// Ties the GUID to the type so that __uuidof(ITestChild) works. It has to stand at global scope,
// which is why the unnamed namespace closes before it and reopens after it.
__CRT_UUID_DECL(ITestChild, 0x6A1F0C33, 0x2E0B, 0x4B7E, 0x9D, 0x4E, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB)

namespace {

// A COM object that records its reference count and its destruction. It may own another
// object, as a device owns its surfaces.
class Counted : public ITestChild {
public:
    Counted(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}

    // Both accepted IIDs get the same pointer, so COM identity holds. Success adds a reference for
    // the caller. A refusal clears the output, and the null check comes first because both later
    // paths write through the pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITestChild) {
            *object = static_cast<ITestChild*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is copied to a local because `delete this` ends the life of the member, and
        // the return value is still needed afterwards.
        ULONG left = --references;
        if (left == 0) {
            log.push_back(name + " destroyed");
            delete this;
        }
        return left;
    }
    int Value() override { return 7; }

    // The creator holds this first reference and must attach or release it. Being public, the
    // count can be read without an AddRef/Release pair disturbing it.
    ULONG references = 1;
    // Released by the destructor, after Release has logged this object's name, so an owner's entry
    // precedes that of the object it owned.
    CComPtr<IUnknown> owned;

private:
    virtual ~Counted() = default;
    // A reference to the fixture's vector, which must outlive the object because the final Release
    // appends to it.
    std::vector<std::string>& log;
    std::string name;
};

class CComPtrTest : public ::testing::Test {
protected:
    // A new object whose only reference the caller's pointer adopts.
    Counted* Make(const char* name) { return new Counted(log, name); }
    std::vector<std::string> log;
};

}  // namespace

TEST_F(CComPtrTest, EachWayOfFillingHoldsOneReference)
{
    Counted* object = Make("a");
    {
        CComPtr<IUnknown> fromRaw(object);
        EXPECT_EQ(object->references, 2u);
        CComPtr<IUnknown> copy(fromRaw);
        CComPtr<IUnknown> assigned;
        assigned = fromRaw;
        CComPtr<IUnknown> fromPointer;
        fromPointer = static_cast<IUnknown*>(object);
        // The raw pointer's own reference plus fromRaw, copy, assigned and fromPointer: 1 + 4 = 5.
        EXPECT_EQ(object->references, 5u);

        CComPtr<IUnknown> moved(std::move(copy));
        EXPECT_EQ(copy, nullptr);
        CComPtr<IUnknown> moveAssigned;
        moveAssigned = std::move(assigned);
        EXPECT_EQ(assigned, nullptr);
        // Two holders were emptied and two new ones filled, so moving has changed no count.
        EXPECT_EQ(object->references, 5u);

        fromRaw = fromRaw;  // self-assignment keeps the reference
        // A move that released its target before looking at the source would empty the pointer
        // here.
        moved = std::move(moved);
        EXPECT_EQ(object->references, 5u);
        EXPECT_EQ(static_cast<IUnknown*>(moved), object);
    }
    EXPECT_EQ(object->references, 1u);
    object->Release();
    EXPECT_EQ(log, std::vector<std::string>{"a destroyed"});
}

TEST_F(CComPtrTest, AssigningAnObjectOwnedOnlyByTheOldOneKeepsItAlive)
{
    Counted* parent = Make("parent");
    Counted* child = Make("child");
    parent->owned.Attach(child);  // the parent holds the child's only reference

    CComPtr<IUnknown> p;
    p.Attach(parent);
    // The new object must gain its reference before the old one is released. The child goes from 1
    // to 2, the parent dies and drops it to 1. In the opposite order the child would reach 0 and
    // be deleted before p could take it.
    p = parent->owned.p;  // releasing the parent releases the child's last other reference
    EXPECT_EQ(log, std::vector<std::string>{"parent destroyed"});
    EXPECT_EQ(child->references, 1u);
    p.Release();
    EXPECT_EQ(log, (std::vector<std::string>{"parent destroyed", "child destroyed"}));
}

TEST_F(CComPtrTest, AttachDetachCopyToAndRelease)
{
    Counted* object = Make("a");
    CComPtr<ITestChild> p;
    p.Attach(object);  // adopts, no AddRef
    EXPECT_EQ(object->references, 1u);

    ITestChild* copy = nullptr;
    EXPECT_EQ(p.CopyTo(&copy), S_OK);
    EXPECT_EQ(copy, object);
    EXPECT_EQ(object->references, 2u);
    EXPECT_EQ(p.CopyTo(nullptr), E_POINTER);
    copy->Release();

    // Detach empties p without a Release, so the count stays 1 and raw now carries the duty to
    // release.
    ITestChild* raw = p.Detach();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(object->references, 1u);
    p.Attach(raw);

    Counted* other = Make("b");
    p.Attach(other);  // releases the one held before
    EXPECT_EQ(log, std::vector<std::string>{"a destroyed"});

    p.Release();
    p.Release();  // releasing an empty pointer does nothing
    EXPECT_EQ(log, (std::vector<std::string>{"a destroyed", "b destroyed"}));
}

TEST_F(CComPtrTest, AddressOfAnEmptyPointerFillsIt)
{
    CComPtr<IUnknown> out;
    // The address is that of the pointer held inside, as COM out parameters need. What is written
    // there is adopted without an AddRef, so assigning nullptr below destroys it.
    IUnknown** slot = &out;
    *slot = Make("a");
    EXPECT_NE(out, nullptr);
    out = nullptr;
    EXPECT_EQ(log, std::vector<std::string>{"a destroyed"});
}

TEST_F(CComPtrTest, QueryInterfaceAndIdentity)
{
    CComPtr<IUnknown> unknown;
    unknown.Attach(Make("a"));
    CComPtr<ITestChild> child;
    ASSERT_EQ(unknown.QueryInterface(&child), S_OK);
    EXPECT_EQ(child->Value(), 7);
    EXPECT_TRUE(child.IsEqualObject(unknown));

    CComPtr<IUnknown> other;
    other.Attach(Make("b"));
    EXPECT_FALSE(unknown.IsEqualObject(other));
    EXPECT_FALSE(unknown.IsEqualObject(nullptr));
    EXPECT_TRUE(CComPtr<IUnknown>().IsEqualObject(nullptr));

    CComPtr<ITestChild> empty;
    CComPtr<ITestChild> none;
    // An empty pointer has no object to ask, so it must answer an error instead of calling through
    // null.
    EXPECT_EQ(empty.QueryInterface(&none), E_POINTER);
}

TEST(Guid, ComparesByValueAndNamesInterfaces)
{
    GUID copy = IID_IUnknown;
    EXPECT_TRUE(IsEqualGUID(copy, IID_IUnknown));
    EXPECT_TRUE(copy == IID_IUnknown);
    // Turns the last byte from 0x46 into 0x47, the smallest possible difference, to catch a
    // comparison that stops early.
    copy.Data4[7] ^= 1;
    EXPECT_TRUE(copy != IID_IUnknown);
    EXPECT_FALSE(IsEqualIID(copy, IID_IUnknown));
    EXPECT_TRUE(__uuidof(ITestChild) == IID_ITestChild);
    EXPECT_TRUE(__uuidof(IUnknown) == IID_IUnknown);
    EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
    EXPECT_EQ(IID_IUnknown.Data4[7], 0x46);
}

TEST(WindowsTypes, SizesAndCodesAreThoseOfWindows)
{
    // Checked at compile time. Where the host's long has eight bytes or its wchar_t four, types
    // built from those would stop the build here.
    static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4, "");
    static_assert(sizeof(BOOL) == 4 && sizeof(WCHAR) == 2 && sizeof(LARGE_INTEGER) == 8, "");
    static_assert(sizeof(GUID) == 16 && sizeof(LUID) == 8, "");
    EXPECT_LT(E_FAIL, 0);
    // 0x80004005 read as a signed 32-bit number.
    EXPECT_EQ(E_FAIL, -2147467259);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
    // Zero has to pass through unchanged: adding the severity and facility bits would turn success
    // into a failure code.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
    // Severity 1 in bit 31, 0x876 shifted left by 16 and 2156 = 0x86C give 0x8876086C.
    EXPECT_EQ(MAKE_HRESULT(1, 0x876, 2156), -2005530516);  // D3DERR_INVALIDCALL
    EXPECT_TRUE(FAILED(E_HANDLE));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_EQ(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), 0x400);

    LARGE_INTEGER value;
    // The parts overlay the 64-bit value, with the lower 32 bits (7) in LowPart and the upper 32
    // bits (5) in HighPart.
    value.QuadPart = 0x0000000500000007LL;
    EXPECT_EQ(value.LowPart, 7u);
    EXPECT_EQ(value.HighPart, 5);
}
