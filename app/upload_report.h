// The upload report: a summary on the console, the report file on
// kReportFileNumber, and the completion notice.
#pragma once

#include <string_view>

#include "app/log_scanner.h"
#include "app/uploader_table.h"

namespace folvane {

// The credit notice shown on the start-up screen and on the report's last line.
extern const char kCreditNotice[];

// Reads the table through the reader its placeHeld handed out.
void writeReport(const ScanState& scan, UploaderTable::Reader table, std::string_view reportName);

}  // namespace folvane
