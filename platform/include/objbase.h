// SPDX-License-Identifier: BSD-2-Clause
// COM base declarations.
#pragma once

#include <unknwn.h>
