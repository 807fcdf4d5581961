// SPDX-License-Identifier: BSD-2-Clause
// Where a captured machine file comes from: the time of the capture and the operating system as it
// reports itself. Neither names the user, the computer or a path.
#pragma once

#include <string>

namespace d3d9probe {

// "2027-01-03T22:50:18Z".
std::string UtcNow();

// "Windows 10.0.19045", with " (Wine 8.0)" when Wine says it runs the program; on the stand-in
// "simulated machine on Linux 6.1.0-18-amd64".
std::string OperatingSystemText();

}  // namespace d3d9probe
