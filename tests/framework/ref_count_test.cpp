// SPDX-License-Identifier: BSD-2-Clause
#include "RefCounted.h"

#include <Tarsil/Core/RefCount.h>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Checks RefCountImpl first on one thread, then under contention, and last through
// boost::intrusive_ptr on a heap object whose destructor bumps a counter. The contended tests
// compare exact totals once the threads are joined, so a lost or doubled update shows as a wrong
// number.
constexpr int threadCount = 8;

// Each thread runs its own copy of body, so what a lambda captures by value is copied per thread.
// Joining all threads before returning keeps by-reference captures of the caller's locals valid.
void RunThreads(const std::function<void()>& body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back(body);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// A counted object that reports its destruction, as framework objects implement the interface.
class Counted : public RefCounted<Tarsil::IRefCountable> {
public:
    explicit Counted(std::atomic<int>& destroyed) : destroyed(destroyed) {}

private:
    // Private, so a Counted can be neither a local variable nor deleted directly by a test; it has
    // to end through its count.
    ~Counted() override { destroyed.fetch_add(1); }
    std::atomic<int>& destroyed;
};

TEST(RefCountImpl, StartsAtZeroAndReturnsNewCounts)
{
    Tarsil::RefCountImpl count;
    EXPECT_EQ(count.GetRefCountImpl(), 0u);
    EXPECT_EQ(count.AddRefImpl(), 1u);
    EXPECT_EQ(count.AddRefImpl(), 2u);
    EXPECT_EQ(count.ReleaseImpl(), 1u);
    EXPECT_EQ(count.ReleaseImpl(), 0u);
}

TEST(RefCountImpl, CopyDoesNotCopyReferences)
{
    Tarsil::RefCountImpl original;
    original.AddRefImpl();
    original.AddRefImpl();
    Tarsil::RefCountImpl copy(original);
    EXPECT_EQ(copy.GetRefCountImpl(), 0u);
    copy.AddRefImpl();
    // Assignment keeps the target's own count: copy stays at 1 and does not take over the 2 of
    // original.
    copy = original;
    EXPECT_EQ(copy.GetRefCountImpl(), 1u);
    EXPECT_EQ(original.GetRefCountImpl(), 2u);
}

TEST(RefCountImpl, ExactUnderConcurrentAddRefAndRelease)
{
    constexpr unsigned int rounds = 200000;
    Tarsil::RefCountImpl count;
    count.AddRefImpl();
    RunThreads([&] {
        for (unsigned int i = 0; i < rounds; ++i) {
            count.AddRefImpl();
            count.AddRefImpl();
            count.ReleaseImpl();
        }
    });
    // Each round nets one reference, so 8 threads of 200000 rounds add 1600000 to the initial 1.
    EXPECT_EQ(count.GetRefCountImpl(), 1u + threadCount * rounds);
    RunThreads([&] {
        for (unsigned int i = 0; i < rounds; ++i) {
            count.ReleaseImpl();
        }
    });
    EXPECT_EQ(count.GetRefCountImpl(), 1u);
}

TEST(RefCountImpl, TryAddRefTakesAReferenceOnlyWhileAlive)
{
    Tarsil::RefCountImpl count;
    EXPECT_FALSE(count.TryAddRefImpl());
    EXPECT_EQ(count.GetRefCountImpl(), 0u);
    count.AddRefImpl();
    EXPECT_TRUE(count.TryAddRefImpl());
    EXPECT_EQ(count.GetRefCountImpl(), 2u);
    count.ReleaseImpl();
    count.ReleaseImpl();
    EXPECT_FALSE(count.TryAddRefImpl());
    EXPECT_EQ(count.GetRefCountImpl(), 0u);
}

// Threads take references with TryAddRef while the owner drops the last one, as a registry's
// lookups race with a device's final release: the count reaches 0 exactly once and is never
// brought back from 0.
TEST(RefCountImpl, TryAddRefNeverRevivesACountThatReachedZero)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        Tarsil::RefCountImpl count;
        count.AddRefImpl();
        std::atomic<bool> go{false};
        std::atomic<int> zeros{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&] {
                while (!go.load()) {
                }
                for (int round = 0; round < 100; ++round) {
                    // The short circuit matters: a thread releases only a reference that it really
                    // took.
                    if (count.TryAddRefImpl() && count.ReleaseImpl() == 0) {
                        zeros.fetch_add(1);
                    }
                }
            });
        }
        go.store(true);
        // The owner's release may or may not be the last one, so it counts a zero just as the
        // threads do.
        if (count.ReleaseImpl() == 0) {
            zeros.fetch_add(1);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Asserted only after the joins, because a fatal failure returns from the test and
        // destroying a joinable std::thread terminates the program.
        ASSERT_EQ(zeros.load(), 1) << "attempt " << attempt;
        ASSERT_EQ(count.GetRefCountImpl(), 0u);
    }
}

TEST(IntrusivePtr, SharedAcrossThreadsDestroysOnceWithTheLastHandle)
{
    std::atomic<int> destroyed{0};
    {
        boost::intrusive_ptr<const Counted> object(new Counted(destroyed));
        EXPECT_EQ(object->GetRefCount(), 1u);
        // Captured by value, so every thread holds its own handle; these are gone when RunThreads
        // returns, which brings the count back to 1.
        RunThreads([object] {
            for (int i = 0; i < 20000; ++i) {
                boost::intrusive_ptr<const Tarsil::IRefCountable> copy(object);
            }
        });
        EXPECT_EQ(object->GetRefCount(), 1u);
        EXPECT_EQ(destroyed.load(), 0);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
