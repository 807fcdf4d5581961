// SPDX-License-Identifier: BSD-2-Clause
// printf pieces that write a GUID in registry form into a trace line.
#pragma once

#define SIM_GUID_FORMAT "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
#define SIM_GUID_ARGS(g)                                                                                 \
    (g).Data1, (unsigned)(g).Data2, (unsigned)(g).Data3, (unsigned)(g).Data4[0], (unsigned)(g).Data4[1], \
        (unsigned)(g).Data4[2], (unsigned)(g).Data4[3], (unsigned)(g).Data4[4], (unsigned)(g).Data4[5],  \
        (unsigned)(g).Data4[6], (unsigned)(g).Data4[7]
