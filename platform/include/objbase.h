// COM base declarations.
#pragma once

#include <unknwn.h>
