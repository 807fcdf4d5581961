// SPDX-License-Identifier: BSD-2-Clause
// glGetString of the stand-in's opengl32: the real answer, traced as "glGetString" with
// "name=0x1f00" and failed (null, with the fault's last error) by a fault injected on that
// operation, so that tests can see what a driver without a vendor text does to its caller.
// It takes effect where libopengl32sim comes before the OpenGL libraries in the process's symbol
// lookup order, which linking Platform::wgl gives; a process where it does not is told once.
#include "RealGl.h"

#include <D3D9Sim/Machine.h>

#include <dlfcn.h>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) const GLubyte* glGetString(GLenum name)
{
    const auto injected = sim::detail::Enter("glGetString", "name=0x%x", name);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return nullptr;
    }
    return sim::wgl::RealGetString(name);
}

namespace {

void Marker() {}

__attribute__((constructor)) void WarnWhenNotFirst()
{
    Dl_info first{}, self{};
    void* found = dlsym(RTLD_DEFAULT, "glGetString");
    if (found == nullptr || dladdr(found, &first) == 0 || dladdr(reinterpret_cast<void*>(&Marker), &self) == 0)
        return;
    if (first.dli_fbase != self.dli_fbase) {
        std::fprintf(
            stderr, "opengl32sim: glGetString resolves to %s first; faults on \"glGetString\" do not apply there\n",
            first.dli_fname != nullptr ? first.dli_fname : "another library");
    }
}

}  // namespace
