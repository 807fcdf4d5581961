// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Core/RefCount.h>

namespace Tarsil {

// Forwards boost::intrusive_ptr's hooks to the object's own virtual counting.
IRefCountable::~IRefCountable() = default;

void intrusive_ptr_add_ref(const IRefCountable* object)
{
    object->AddRef();
}

void intrusive_ptr_release(const IRefCountable* object)
{
    // May destroy the object, so nothing may touch it afterwards.
    object->Release();
}

}  // namespace Tarsil
