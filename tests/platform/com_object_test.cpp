// SPDX-License-Identifier: BSD-2-Clause
// The COM plumbing shared by the stand-in's objects: exact reference counts, the live count of the
// object's kind, QueryInterface over the listed interfaces, the traced form of QueryInterface and
// handing out a newly made object.
#include <sim/SimTest.h>

#include <D3D9Sim/ComObject.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Checks reference counting and QueryInterface in sim::ComObject through a small object that lists
// two interfaces. Each object starts with one reference, and the tests follow it to its end by the
// counts that AddRef and Release answer, by a flag that the destructor sets and by the live count
// of its kind. Out pointers often start as a non-null dummy, so that a refused call must be seen
// to write null.
DEFINE_GUID(IID_ITestBase, 0x5a1d0c01, 0x0d3e, 0x4b6f, 0x9a, 0x10, 0x2c, 0x44, 0x71, 0x0e, 0x8b, 0x01);
DEFINE_GUID(IID_ITestDerived, 0x5a1d0c02, 0x0d3e, 0x4b6f, 0x9a, 0x10, 0x2c, 0x44, 0x71, 0x0e, 0x8b, 0x02);
// Left out of TestObject's list, so asking for it must be refused.
DEFINE_GUID(IID_ITestOther, 0x5a1d0c03, 0x0d3e, 0x4b6f, 0x9a, 0x10, 0x2c, 0x44, 0x71, 0x0e, 0x8b, 0x03);

// Value gives the tests something to call through a returned pointer, to show that it leads to a
// working object.
struct ITestBase : IUnknown {
    virtual int STDMETHODCALLTYPE Value() = 0;
};
// Single inheritance keeps base and derived at one address, so a void pointer from QueryInterface
// can be cast to either.
struct ITestDerived : ITestBase {};

// sim::Live counts by kind, so the expected 1 and 0 hold only while a test makes no other object
// of this kind.
constexpr sim::Object kKind = sim::Object::Surface;

// `destroyed` is set by the destructor, so a test sees that the last Release really deleted it.
class TestObject final : public sim::ComObject<ITestDerived, kKind, IID_ITestBase, IID_ITestDerived> {
public:
    // `destroyed` may be null; otherwise the bool must outlive the object.
    explicit TestObject(bool* destroyed = nullptr, bool hasDerived = true)
        : destroyed(destroyed), hasDerived(hasDerived)
    {
    }

    int STDMETHODCALLTYPE Value() override { return 42; }

    // The last argument tells whether this object has the interface. With hasDerived false it is
    // false for IID_ITestDerived alone, so IID_ITestBase is still answered.
    HRESULT Traced(REFIID riid, void** object)
    {
        return AnswerTraced(
            "ITestDerived::QueryInterface", "thing", riid, object, hasDerived || riid != IID_ITestDerived);
    }

private:
    // Private, so a test can neither delete the object directly nor put it on the stack; it has to
    // go through Release.
    ~TestObject() override
    {
        if (destroyed)
            *destroyed = true;
    }

    bool* const destroyed;
    const bool hasDerived;
};

using ComObjectTest = testsupport::sim::SimTest;

TEST_F(ComObjectTest, CountsAreExactAndTheLastReleaseDeletes)
{
    bool destroyed = false;
    auto* object = new TestObject(&destroyed);
    EXPECT_EQ(sim::Live(kKind), 1);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(sim::Live(kKind), 1);
    // The object is gone after this call, so only the flag and the live count may be looked at.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(sim::Live(kKind), 0);
}

// The test keeps its own reference throughout, so the workers' 80000 pairs never bring the count
// to zero.
TEST_F(ComObjectTest, CountsStayExactUnderConcurrentAddRefAndRelease)
{
    bool destroyed = false;
    auto* object = new TestObject(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    // `destroyed` is a plain bool, so it is read only after the threads have been joined.
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(destroyed);
    // Answers 0 only if the count was back at exactly 1; a lost increment or decrement would show
    // here.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST_F(ComObjectTest, QueryInterfaceAnswersForIUnknownAndTheListedInterfacesOnly)
{
    struct Case {
        const char* name;
        const IID& riid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},       {"base", IID_ITestBase, S_OK},
        {"derived", IID_ITestDerived, S_OK},    {"unlisted", IID_ITestOther, E_NOINTERFACE},
        {"null IID", GUID_NULL, E_NOINTERFACE},
    };
    auto* object = new TestObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(c.riid, &answer), c.expected);
        if (c.expected == S_OK) {
            // The same object, with one new reference.
            EXPECT_EQ(answer, static_cast<ITestDerived*>(object));
            EXPECT_EQ(static_cast<ITestBase*>(answer)->Value(), 42);
            // Drops the reference that the query added, from 2 to 1, ready for the next case.
            EXPECT_EQ(object->Release(), 1u);
        } else {
            EXPECT_EQ(answer, nullptr);
            // An answer of 2 shows that the refused query left the count at 1.
            EXPECT_EQ(object->AddRef(), 2u);
            object->Release();
        }
    }
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(ComObjectTest, TracedQueryInterfaceIsRecordedAndCanBeFailed)
{
    auto* object = new TestObject(nullptr, false);
    char expectedArguments[64];
    std::snprintf(expectedArguments, sizeof expectedArguments, "thing=%p", static_cast<void*>(object));

    // Clears what came before, so that the trace holds just the one call checked below.
    sim::ClearTrace();
    void* answer = nullptr;
    ASSERT_EQ(object->Traced(IID_ITestBase, &answer), S_OK);
    EXPECT_EQ(answer, static_cast<ITestDerived*>(object));
    // Gives back the successful query's reference; otherwise the final Release could not answer 0.
    object->Release();
    const std::vector<sim::Call> calls = sim::Trace();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "ITestDerived::QueryInterface");
    EXPECT_EQ(calls[0].arguments, expectedArguments);

    // An interface of the list that this object lacks, a null out pointer and an injected fault.
    answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->Traced(IID_ITestDerived, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(object->Traced(IID_IUnknown, nullptr), E_POINTER);
    // IID_IUnknown would normally succeed, so E_OUTOFMEMORY can come only from the fault, which
    // names the operation string that Traced passes.
    sim::InjectFault(sim::Fault{"ITestDerived::QueryInterface", 1, E_OUTOFMEMORY, 0});
    answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->Traced(IID_IUnknown, &answer), E_OUTOFMEMORY);
    EXPECT_EQ(answer, nullptr);
    // No failed call took a reference.
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(ComObjectTest, HandOutLeavesTheOnlyReferenceWithTheCallerOrDeletesTheObject)
{
    bool destroyed = false;
    void* answer = nullptr;
    ASSERT_EQ(sim::HandOut(new TestObject(&destroyed), IID_ITestBase, &answer), S_OK);
    EXPECT_FALSE(destroyed);
    // Answers 0 because the creator's reference is already gone and the caller's was the only one
    // left.
    EXPECT_EQ(static_cast<ITestBase*>(answer)->Release(), 0u);
    EXPECT_TRUE(destroyed);

    // Both objects report to the same flag, so it is cleared before the second is made.
    destroyed = false;
    answer = reinterpret_cast<void*>(1);
    // On a refusal the caller gets no pointer to release, so HandOut itself has to end the
    // object's life.
    EXPECT_EQ(sim::HandOut(new TestObject(&destroyed), IID_ITestOther, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(sim::Live(kKind), 0);
}

}  // namespace
