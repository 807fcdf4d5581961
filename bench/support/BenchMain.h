#pragma once

namespace bench {

// Reads the benchmark flags and keeps the library's informational log lines out of the output, so
// that it shows the table and the ratio lines; warnings and errors still reach stderr. Returns
// false, after saying why, when an argument is not understood.
bool Initialize(int* argc, char** argv);

}  // namespace bench
