// SPDX-License-Identifier: BSD-2-Clause
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <string>
#include <vector>

namespace bench {

bool Initialize(int* argc, char** argv)
{
    FLAGS_logtostderr = true;
    FLAGS_minloglevel = google::GLOG_WARNING;
    google::InitGoogleLogging(argv[0]);

    // The defaults first, so that the same flags given on the command line come later and win.
    static std::vector<std::string> defaults = {
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_repetitions=" + std::to_string(kRepetitions),
        std::string("--benchmark_min_time=") + kMinTimePerRepetition,
    };
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + *argc);
    for (size_t i = 0; i < defaults.size(); ++i)
        arguments.insert(arguments.begin() + 1 + static_cast<long>(i), defaults[i].data());
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    const bool understood = !benchmark::ReportUnrecognizedArguments(count, arguments.data());
    // What remains (the program's own arguments) goes back to the caller.
    for (int i = 0; i < count; ++i)
        argv[i] = arguments[i];
    *argc = count;
    return understood;
}

}  // namespace bench
