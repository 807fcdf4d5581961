#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <glog/logging.h>

namespace bench {

bool Initialize(int* argc, char** argv)
{
    FLAGS_logtostderr = true;
    FLAGS_minloglevel = google::GLOG_WARNING;
    google::InitGoogleLogging(argv[0]);
    benchmark::Initialize(argc, argv);
    return !benchmark::ReportUnrecognizedArguments(*argc, argv);
}

}  // namespace bench
