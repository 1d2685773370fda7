#include "app/program_run.h"

#include <cstddef>
#include <string_view>

#include "app/file_numbers.h"
#include "app/log_scanner.h"
#include "app/upload_report.h"
#include "app/uploader_table.h"
#include "runtime/file_channels.h"
#include "runtime/keyboard_entry.h"
#include "runtime/print_output.h"
#include "runtime/run_control.h"
#include "runtime/system_values.h"
#include "runtime/text.h"

namespace folvane {

namespace {

void emptyLine() { printText("", ItemSeparator::endOfLine); }

void lineAt(int c, std::string_view text) {
  printTab(c);
  printText(text, ItemSeparator::endOfLine);
}

void showStartUpScreen() {
  emptyLine();
  emptyLine();
  lineAt(30, " FOLVANE, A Spitfire Upload List Generator");
  emptyLine();
  lineAt(5, "This program reads the standard Spitfire 3.0 Callers.log");
  lineAt(5, "that you specify as the input filename and then creates");
  lineAt(5, "an ASCII file which lists uploaded files, grouped under the");
  lineAt(5, "name of the person who uploaded them.");
  emptyLine();
  printTab(30);
  printText(" ", ItemSeparator::none);
  printText(kCreditNotice, ItemSeparator::endOfLine);
  emptyLine();
}

void showUsage() {
  lineAt(5, "FOLVANE can not proceed based upon the command line");
  lineAt(5, "parameters that you provided. Please check you command line carefully!");
  emptyLine();
  lineAt(5, "Example: FOLVANE /I callers.log /O filename.txt");
  lineAt(5, "or FOLVANE /M for manual entry of filenames.");
}

// The position of a switch word in the command text: "/I", "/O" or "/M"
// where it begins the text or follows a blank, and is followed by a blank
// or the end of the text; 0 when there is none. On this host the slash also
// separates folders, so a plain search would find "/M" in "/MNT/C" and "/O"
// in "/OPT"; a switch glued to its name ("/ICALLERS.LOG") is no switch.
int switchPosition(std::string_view command, std::string_view word) {
  for (std::size_t at = command.find(word); at != std::string_view::npos;
       at = command.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool startsWord = at == 0 || command[at - 1] == ' ';
    const bool endsWord = end == command.size() || command[end] == ' ';
    if (startsWord && endsWord) return static_cast<int>(at) + 1;
  }
  return 0;
}

void showEntryError() {
  emptyLine();
  lineAt(20, " Entry Error. Please Retry.");
  emptyLine();
}

// Asks for both names until each answer is not empty. The names keep the
// case they were typed in.
void enterNames(Text& logName, Text& reportName) {
  for (;;) {
    emptyLine();
    emptyLine();
    logName = enterText(" Enter Name of Log File to Read ");
    if (!logName.empty()) break;
    showEntryError();
  }
  for (;;) {
    emptyLine();
    reportName = enterText(" Enter Output File Name ");
    if (!reportName.empty()) break;
    showEntryError();
  }
  emptyLine();
}

// The two line ends that end every run; the close and the normal end.
void finish() {
  emptyLine();
  emptyLine();
  closeAll();
  endRun();
}

}  // namespace

int runMainLine() {
  clearScreen();
  resetRun();
  ScanState scan;
  UploaderTable table;
  showStartUpScreen();

  const Text command = readCommandTail();
  const int posI = switchPosition(command, "/I");
  const int posO = switchPosition(command, "/O");
  const int posM = switchPosition(command, "/M");
  const int commandLength = length(command);

  Text logName;
  Text reportName;
  if (posM > 0) {
    enterNames(logName, reportName);
  } else if (posI < 1 || posO < 1 || commandLength < 1) {
    showUsage();
    finish();
    return kExitUsage;
  } else {
    // The names are cut by position: "/I", one blank, the log name, one
    // blank, "/O", one blank, the report name to the end of the line.
    logName = middle(command, posI, posO - (posI + 1));
    logName = right(logName, length(logName) - 3);
    reportName = right(command, commandLength - (posO - 1));
    reportName = right(reportName, length(reportName) - 3);
  }

  openFile("I", kLogFileNumber, logName);
  openFile("O", kReportFileNumber, reportName);

  printTab(10);
  printText("Reading ", ItemSeparator::none);
  printText(logName, ItemSeparator::none);
  printText(", Please Wait", ItemSeparator::endOfLine);
  scanLog(scan, table);
  writeReport(scan, table.placeHeld(), reportName);

  emptyLine();
  printTab(10);
  endStatement();
  finish();
  return kExitNormal;
}

}  // namespace folvane
