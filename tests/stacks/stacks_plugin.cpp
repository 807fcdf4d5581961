// SPDX-License-Identifier: BSD-2-Clause
// A plugin whose only link to the framework is the core library: stacks_unload loads it, asks it
// for one call stack or for nothing, and frees it, so that the core library is loaded and unloaded
// with it.
#include <Tarsil/Core/Exception.h>

extern "C" __declspec(dllexport) unsigned PluginStackLength()
{
    return static_cast<unsigned>(Tarsil::GetCallStack().size());
}

extern "C" __declspec(dllexport) unsigned PluginNothing()
{
    return 1;
}
