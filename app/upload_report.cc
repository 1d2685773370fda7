#include "app/upload_report.h"

#include <array>
#include <span>
#include <string>

#include "app/file_numbers.h"
#include "runtime/file_channels.h"
#include "runtime/line_writer.h"
#include "runtime/number.h"
#include "runtime/print_output.h"
#include "runtime/system_values.h"

namespace folvane {

const char kCreditNotice[] = "version " FOLVANE_VERSION ", upload lists for Spitfire boards";

namespace {

// One line of the report file: an output statement of its own.
void reportLine(std::string_view text) {
  selectOutput(kReportFileNumber);
  printText(text, ItemSeparator::endOfLine);
}

// "<lead> N individuals uploaded N ", shared by the console and the file.
void printTotals(std::string_view lead, std::size_t uploaders, long long files) {
  printText(lead, ItemSeparator::none);
  printCount(static_cast<long long>(uploaders), ItemSeparator::none);
  printText("individuals uploaded", ItemSeparator::none);
  printCount(files, ItemSeparator::none);
}

// The lines before an uploader's files: a line, the name, the line of the
// count, three statements. A call of its own, so that the loop over the
// files keeps its registers.
[[gnu::noinline]] void writeHead(LineWriter& report, std::string_view name, std::size_t count) {
  if (count == 1) {
    report.lineTextLine(" ", name, "uploaded this file:");
  } else {
    report.lineTextCountLine(" ", name, "uploaded the following", static_cast<long long>(count),
                             "files:");
  }
}

}  // namespace

void writeReport(const ScanState& scan, UploaderTable::Reader table, std::string_view reportName) {
  // A log without any upload leaves slot 1 empty: it counts no uploader.
  const std::size_t uploaders = table.reportedUploaderCount();

  printText("", ItemSeparator::endOfLine);
  printTab(10);
  printText("Writing ", ItemSeparator::none);
  printText(reportName, ItemSeparator::endOfLine);
  printText("", ItemSeparator::endOfLine);
  printTab(10);
  printTotals("FOLVANE found that", uploaders, scan.fileTotal);
  printText("files!", ItemSeparator::endOfLine);

  const std::string_view title = "Report On Files Uploaded To This System";
  selectOutput(kReportFileNumber);
  printTab(toInteger((toNumber(80) - toNumber(length(title))) / 2));
  printText(title, ItemSeparator::endOfLine);
  reportLine(" ");
  reportLine("   The following listing is provided as a reference for downloaders. Files");
  reportLine("   are grouped under the name of the person who uploaded them. TORMEDIL");
  selectOutput(kReportFileNumber);
  printTotals("   found that", uploaders, scan.fileTotal);
  printText("files from ", ItemSeparator::none);
  printText(scan.startText, ItemSeparator::endOfLine);
  selectOutput(kReportFileNumber);
  printText("   through ", ItemSeparator::none);
  if (scan.endText.empty()) {
    const Text time = currentTime();
    const Text date = currentDate();
    printText(time, ItemSeparator::none);
    printText(" on ", ItemSeparator::none);
    printText(date, ItemSeparator::none);
  } else {
    printText(scan.endText, ItemSeparator::none);
  }
  printText(".", ItemSeparator::endOfLine);
  reportLine("   " + std::string(71, '-'));

  // Each uploader's block, a statement for every line, name and file, as
  // the lines above; the writer appends them to the report's buffer.
  LineWriter report(kReportFileNumber);
  for (UploaderTable::Reader::Walk walk = table.walk(); !walk.done();) {
    const UploaderTable::Reader::Slot slot = walk.next();
    const std::size_t count = slot.count;
    writeHead(report, slot.name, count);
    // Five files to a line in 14-column zones, each file a statement of its
    // own; a full line that is not the last gets one more blank and its
    // line end.
    std::array<std::string_view, 5> line;
    std::size_t j = 0;  // file j of the slot
    std::size_t k = 0;  // files held for the line
    for (const std::string_view file : slot.files) {
      ++j;
      line[k++] = file;
      if (k == line.size()) {
        report.eachToZone(line);
        k = 0;
        if (count > j) report.line(" ");
      }
    }
    report.eachToZone(std::span(line).first(k));
    report.line(" ");
  }
  reportLine(std::string(53, '-'));
  selectOutput(kReportFileNumber);
  printText("FOLVANE ", ItemSeparator::none);
  printText(kCreditNotice, ItemSeparator::endOfLine);
  // The last block goes to the disk before the notice says it is there.
  flushFile(kReportFileNumber);

  printText("", ItemSeparator::endOfLine);
  printTab(10);
  printText("Your Upload Listing is Completed!", ItemSeparator::endOfLine);
}

}  // namespace folvane
