// SPDX-License-Identifier: BSD-2-Clause
#include "Logging.h"

#include <glog/logging.h>

namespace d3d9probe {

void LogToStandardError(bool verbose)
{
    // Not "log to standard error only", which ignores the threshold: lines at or above the
    // threshold are copied to standard error, and the log files, turned off, take the rest.
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = false;
    FLAGS_stderrthreshold = verbose ? google::GLOG_INFO : google::GLOG_WARNING;
    for (google::LogSeverity severity = google::GLOG_INFO; severity < google::NUM_SEVERITIES; ++severity)
        google::SetLogDestination(severity, "");
}

}  // namespace d3d9probe
