// The file numbers the program opens its two files under.
#pragma once

namespace folvane {

constexpr int kLogFileNumber = 1;     // the callers log, read
constexpr int kReportFileNumber = 2;  // the report, written

}  // namespace folvane
