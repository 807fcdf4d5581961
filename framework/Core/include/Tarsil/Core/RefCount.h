// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Intrusive reference counting of the framework.
///
/// Every shared framework object derives from IRefCountable and is held through
/// boost::intrusive_ptr, which finds intrusive_ptr_add_ref / intrusive_ptr_release below by
/// argument-dependent lookup for every derived class. An implementing class keeps a RefCountImpl
/// member, forwards AddRef / GetRefCount / Release to it, and deletes itself in Release when
/// ReleaseImpl returns 0.
#pragma once

#include <Tarsil/Core/CoreExport.h>

#include <atomic>

namespace Tarsil {

/// The base of every shared framework object: an intrusive reference count reached through
/// virtual calls, so that an object made by one module is released by the code of that module.
class TARSIL_CORE_API IRefCountable {
public:
    // Virtual table: destructor, AddRef, GetRefCount, Release, in this order.
    virtual ~IRefCountable();
    /// Takes one reference; returns the new count.
    virtual unsigned int AddRef() const = 0;
    /// The current count; only a snapshot when other threads hold references.
    virtual unsigned int GetRefCount() const = 0;
    /// Drops one reference; returns the count left. The object destroys itself when it is 0.
    virtual unsigned int Release() const = 0;

protected:
    /// Made and copied only as the base of a counted object.
    IRefCountable() = default;
    /// Copies nothing: the count lives in the derived class's RefCountImpl.
    IRefCountable(const IRefCountable&) = default;
    /// Assigns nothing: the count lives in the derived class's RefCountImpl.
    IRefCountable& operator=(const IRefCountable&) = default;
};

/// A 32-bit atomic reference counter. It starts at 0: the creator takes the first reference.
/// Copying an object does not copy its references, so a copied or assigned counter starts at 0
/// and assignment leaves the target's count alone.
class RefCountImpl {
public:
    /// A counter at 0.
    RefCountImpl() noexcept : count(0) {}
    /// A new counter at 0: references are not copied.
    RefCountImpl(const RefCountImpl&) noexcept : count(0) {}
    /// Leaves this counter as it is.
    RefCountImpl& operator=(const RefCountImpl&) noexcept { return *this; }
    ~RefCountImpl() = default;

    /// Takes one reference; returns the new count. Taking a reference needs no ordering: the
    /// caller already holds one, which keeps the object alive.
    unsigned int AddRefImpl() const noexcept { return count.fetch_add(1, std::memory_order_relaxed) + 1; }

    /// Drops one reference; returns the count left. The decrement releases this thread's writes
    /// to the object, and the thread that sees 0 acquires every other thread's before it
    /// destroys the object. The acquire is a load of the counter rather than a fence, which
    /// ThreadSanitizer does not model.
    unsigned int ReleaseImpl() const noexcept
    {
        const unsigned int left = count.fetch_sub(1, std::memory_order_release) - 1;
        if (left == 0) {
            (void)count.load(std::memory_order_acquire);
        }
        return left;
    }

    /// The current count; only a snapshot when other threads hold references.
    unsigned int GetRefCountImpl() const noexcept { return count.load(std::memory_order_acquire); }

    /// Takes one reference only if the count is not 0, in one atomic step; returns whether it
    /// did. For registries that hold non-owning pointers: an object whose count already reached 0
    /// is being destroyed and must not be handed out again. On success the caller may use the
    /// object as if it had held a reference (acquire ordering).
    bool TryAddRefImpl() const noexcept
    {
        unsigned int current = count.load(std::memory_order_relaxed);
        while (current != 0) {
            if (count.compare_exchange_weak(
                    current, current + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::atomic<unsigned int> count;
};

static_assert(sizeof(unsigned int) == 4, "the reference count is 32 bits wide");

/// One reference taken through the virtual AddRef; `object` must not be null.
TARSIL_CORE_API void intrusive_ptr_add_ref(const IRefCountable* object);
/// One reference dropped through the virtual Release; `object` must not be null.
TARSIL_CORE_API void intrusive_ptr_release(const IRefCountable* object);

}  // namespace Tarsil
