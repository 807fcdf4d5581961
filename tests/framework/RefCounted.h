// SPDX-License-Identifier: BSD-2-Clause
// Reference counting of the test objects, done as framework objects do it: AddRef, GetRefCount
// and Release forward to a RefCountImpl, and the last Release deletes the object.
#pragma once

#include <Tarsil/Core/RefCount.h>

template <class Interface>
class RefCounted : public Interface {
public:
    unsigned int AddRef() const override { return count.AddRefImpl(); }
    unsigned int GetRefCount() const override { return count.GetRefCountImpl(); }
    unsigned int Release() const override
    {
        const unsigned int left = count.ReleaseImpl();
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    Tarsil::RefCountImpl count;
};
