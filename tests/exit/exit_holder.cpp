#include "ExitHolder.h"

#include "KeptDevice.h"

namespace {

exittest::KeptDevice kept;

}  // namespace

void KeepDeviceInLibrary()
{
    kept.Open();
}
