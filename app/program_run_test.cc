// End-to-end runs of the built program in a temporary folder, with standard
// input and output redirected: the console bytes, the report bytes and the
// exit status are compared exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/host_paths.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using folvane::testsupport::readFile;
using folvane::testsupport::writeFile;

// Joins lines with CR LF after each.
std::string crlf(std::initializer_list<std::string> lines) {
  // The last line gets its CR LF too, so crlf({"", ""}) is two bare line ends and an expected text
  // built here can be followed directly by the next one.
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// A tab to column c leaves c - 1 blanks before the text, so the expected texts use blanks(29) for
// printTab(30), blanks(4) for column 5 and blanks(9) for column 10.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// What one run leaves behind. The status stays -1 until the program has ended, a value that no
// test here expects.
struct RunResult {
  int status = -1;
  std::string console;
  std::string errors;  // standard error
};

// Gives each test its own temporary folder and runs the built program in it. The redirected
// streams are kept there as .stdin, .console and .stderr, so a test that lists the folder has to
// pass over names that begin with a dot.
class ProgramRun : public ::testing::Test {
 protected:
  // Runs folvane with these arguments (a shell word list) in the folder, or
  // in `directory` below it, with `variables` set in its environment.
  // Unless `errorsExpected` is set, nothing may go to standard error.
  RunResult run(const std::string& arguments, const std::string& input = "",
                const std::map<std::string, std::string>& variables = {},
                const std::string& directory = "", bool errorsExpected = false) {
    // The file is written even for an empty input. A program that asks for a name then meets the
    // end of the file at once, which the tests see as status 62.
    writeFile(dir_ / ".stdin", input);
    RunResult result;
    // Just the working directory follows the directory argument. The stream files stay at the top
    // of the test's folder, where the reads below expect them; an empty directory means that top
    // folder itself.
    result.status = folvane::testsupport::runBuiltProgram(FOLVANE_BINARY,
                                                          {.folder = dir_ / directory,
                                                           .arguments = arguments,
                                                           .input = (dir_ / ".stdin").string(),
                                                           .console = (dir_ / ".console").string(),
                                                           .errors = (dir_ / ".stderr").string(),
                                                           .variables = variables});
    result.console = readFile(dir_ / ".console");
    result.errors = readFile(dir_ / ".stderr");
    // EXPECT and not ASSERT, since an ASSERT returns without a value and cannot stand in a
    // function that returns a result.
    if (!errorsExpected) {
      EXPECT_EQ(result.errors, "");
    }
    return result;
  }

  // Must stay declared before dir_: members are initialised in the order of declaration, and dir_
  // takes its value from folder_.
  folvane::testsupport::TempFolder folder_{"folvane-run-"};
  const fs::path dir_ = folder_.path();
};

// The version is pasted in by the preprocessor from the build's macro, so a new version number
// needs no change to the expected texts.
const std::string kCredit = "version " FOLVANE_VERSION ", upload lists for Spitfire boards";

// Everything showStartUpScreen() prints, from its two empty lines to the empty line after the
// credit. The credit line has one blank more than its tab gives, because the program prints a
// separate blank before the notice.
const std::string kStartUpScreen =
    crlf({"", "", blanks(29) + " FOLVANE, A Spitfire Upload List Generator", "",
          blanks(4) + "This program reads the standard Spitfire 3.0 Callers.log",
          blanks(4) + "that you specify as the input filename and then creates",
          blanks(4) + "an ASCII file which lists uploaded files, grouped under the",
          blanks(4) + "name of the person who uploaded them.", "", blanks(29) + " " + kCredit, ""});

// The two empty strings at the end are the line ends of finish(), so this is all that follows the
// start-up screen when the command line is refused. The misspelt "check you command line" is
// compared as the program prints it.
const std::string kUsage =
    crlf({blanks(4) + "FOLVANE can not proceed based upon the command line",
          blanks(4) + "parameters that you provided. Please check you command line carefully!", "",
          blanks(4) + "Example: FOLVANE /I callers.log /O filename.txt",
          blanks(4) + "or FOLVANE /M for manual entry of filenames.", "", ""});

// Three blanks and 71 dashes make a line of 74 characters.
const std::string kRule74 = "   " + std::string(71, '-');

// The totals argument carries the whole phrase up to the start of the period, such as "2
// individuals uploaded 8 files from Dec 01 1994 00:00:05". The closing stamp is passed without its
// full stop, which is added here.
std::string reportHead(const std::string& totals, const std::string& through) {
  return crlf({blanks(19) + "Report On Files Uploaded To This System", " ",
               "   The following listing is provided as a reference for downloaders. Files",
               "   are grouped under the name of the person who uploaded them. TORMEDIL",
               "   found that " + totals, "   through " + through + ".", kRule74});
}

// Ends every complete report. Tests put it straight after the last block, which proves that no
// further line comes between them.
const std::string kReportTail = crlf({std::string(53, '-'), "FOLVANE " + kCredit});

// The console of a successful run from the reading line to its very end. The notice goes in
// between because it depends on how the log begins. The last nine blanks come from the final tab
// to column 10; of the two line ends that finish() prints, the first ends that line and the second
// makes the empty one.
std::string consoleAfterReading(const std::string& logName, const std::string& notice,
                                const std::string& reportName, const std::string& totals) {
  return blanks(9) + "Reading " + logName + ", Please Wait\r\n" + notice +
         crlf({"", blanks(9) + "Writing " + reportName, "",
               blanks(9) + "FOLVANE found that " + totals, "",
               blanks(9) + "Your Upload Listing is Completed!", "", blanks(9), ""});
}

// The notice for a log that begins with an opening item; the stamp is shown as it stands in the
// log.
std::string startNotice(const std::string& stamp) {
  return crlf({"", blanks(9) + "This callers log starts at " + stamp});
}

// Takes the place of the start notice when the first item of the log is not an opening item.
const std::string kNotStandardNotice =
    crlf({"", blanks(9) + "This is NOT a standard Spitfire 3.0 callers.log! Hold On!"});

// Stops before the address, whose digits the tests do not fix. It is therefore searched for or
// compared as a prefix, never as a whole line. The CR LF in front belongs to the message.
std::string errorLine(const std::string& message) {
  return "\r\n" + message + " in module FOLVANE  at address ";
}

// Two uploaders: JOHN DOE with seven files over two calls (a full line of
// five and two more), ANN with one between them.
const std::string kTwoUploadersLog = crlf({
    "*** This callers log was started Dec 01 1994 00:00:05. <<<",
    "******** CALLER #1 ********",
    "JOHN DOE called at 08:15",
    "Uploaded A1.ZIP at 08:20, 120331 bytes",
    "Uploaded A2.ZIP at 08:21",
    "Uploaded A3.ZIP at 08:22",
    "Uploaded A4.ZIP at 08:23",
    "******** CALLER #2 ********",
    "ANN called at 09:00",
    "Uploaded F.TXT at 09:05",
    "******** CALLER #3 ********",
    "JOHN DOE called at 10:00",
    "Uploaded A5.ZIP at 10:01",
    "Uploaded A6.ZIP at 10:02",
    "Uploaded A7.ZIP at 10:03",
    "This callers log was ended Dec 31 1994 23:59!<<<<<<<<<<<<",
});

// The calls of JOHN DOE are separated by one of ANN, yet his files must come out in one block of
// seven. He is listed first because he appears first in the log; an alphabetical order would begin
// with ANN.
TEST_F(ProgramRun, TwoUploadersGiveTheExactReportAndConsole) {
  writeFile(dir_ / "CALLERS.LOG", kTwoUploadersLog);
  // The cut by position, with numbers: "/I" is at 1 and "/O" at 16, so 16 - 2 = 14 characters are
  // taken, "/I CALLERS.LOG", and the last 11 kept. The line has 29 characters, so the last 29 - 15
  // = 14 are "/O UPLOADS.TXT", of which again 11 are the name.
  const RunResult r = run("/I CALLERS.LOG /O UPLOADS.TXT");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console,
            kStartUpScreen + consoleAfterReading("CALLERS.LOG", startNotice("Dec 01 1994 00:00:05"),
                                                 "UPLOADS.TXT", "2 individuals uploaded 8 files!"));
  // Each file name fills a field of 14 characters: "A1.ZIP" has 6 and takes 8 blanks, "F.TXT" has
  // 5 and takes 9. Five fields make a line, and one more blank stands before its line end.
  const std::string z = blanks(8);
  EXPECT_EQ(
      readFile(dir_ / "UPLOADS.TXT"),
      reportHead("2 individuals uploaded 8 files from Dec 01 1994 00:00:05", "Dec 31 1994 23:59") +
          crlf({" ", "JOHN DOE uploaded the following 7 files:",
                "A1.ZIP" + z + "A2.ZIP" + z + "A3.ZIP" + z + "A4.ZIP" + z + "A5.ZIP" + z + " ",
                "A6.ZIP" + z + "A7.ZIP" + z + " ", " ",
                "ANN uploaded this file:", "F.TXT" + blanks(9) + " "}) +
          kReportTail);
}

// Five and ten are the counts at which a line is exactly full when the files run out. An extra
// empty line after the block would show up here, while the seven files of the test before could
// not reveal it.
TEST_F(ProgramRun, FiveAndTenFilesFillWholeLines) {
  // The stamp is twenty digits, as long as "Dec 01 1994 00:00:05". That it is accepted shows the
  // text is not checked as a date.
  std::string log =
      crlf({"This callers log was started 12345678901234567890. <<<", "CALLER #1", "FIVE called"});
  for (int i = 1; i <= 5; ++i) log += "Uploaded F" + std::to_string(i) + " at\r\n";
  log += crlf({"CALLER #2", "TEN called"});
  for (int i = 1; i <= 10; ++i) log += "Uploaded T" + std::to_string(i) + " at\r\n";
  log += "The end";  // no line end, no closing item
  writeFile(dir_ / "callers.log", log);
  // Lower case throughout: the switches are still found, the log is opened under its lower-case
  // name, and the new report appears as OUT.TXT.
  const RunResult r = run("/i callers.log /o out.txt");
  EXPECT_EQ(r.status, 0);
  const std::string report = readFile(dir_ / "OUT.TXT");
  std::string five, ten1, ten2;
  for (int i = 1; i <= 5; ++i) five += "F" + std::to_string(i) + blanks(12);
  for (int i = 1; i <= 5; ++i) ten1 += "T" + std::to_string(i) + blanks(12);
  for (int i = 6; i <= 9; ++i) ten2 += "T" + std::to_string(i) + blanks(12);
  // T10 is one character longer than T1 to T9, so it takes 11 blanks to fill the same 14.
  ten2 += "T10" + blanks(11);
  const std::string blocks = crlf({" ", "FIVE uploaded the following 5 files:", five + " ", " ",
                                   "TEN uploaded the following 10 files:", ten1 + " ", ten2 + " "});
  // The tail is part of the text searched for, so the second full line of TEN must be followed
  // directly by the closing rule.
  ASSERT_NE(report.find(blocks + kReportTail), std::string::npos) << report;
  // Without a closing item the period ends at the time and date of the run.
  const std::size_t through = report.find("\r\n   through ");
  ASSERT_NE(through, std::string::npos);
  // Skips the CR LF that was part of the search and takes the text up to the next one.
  const std::string line =
      report.substr(through + 2, report.find("\r\n", through + 2) - through - 2);
  // The sum is "   through " with 11 characters, a time of 8, " on " with 4, a date of 10 and the
  // full stop. The 19 in the next check is 11 + 8, the place where " on " begins. The values
  // themselves change with the clock and are not compared.
  EXPECT_EQ(line.size(), 11u + 8 + 4 + 10 + 1) << line;
  EXPECT_EQ(line.substr(19, 4), " on ");
  EXPECT_EQ(line.back(), '.');
}

// With no uploader, the tail follows the head with nothing in between, not even the line of one
// blank that stands before a block. The opening stamp is 20 characters long and the closing one
// 17, since the latter has no seconds.
TEST_F(ProgramRun, LogWithoutUploadsReportsNoUploader) {
  writeFile(
      dir_ / "CALLERS.LOG",
      crlf({"This callers log was started 12345678901234567890. <<<", "CALLER #1", "ANN called",
            "Downloaded X.ZIP", "This callers log was ended 12345678901234567!<<<<<<<<<<<<"}));
  // Both counts are zero, and the run still ends with status 0 and a complete report.
  const RunResult r = run("/I CALLERS.LOG /O UPLOADS.TXT");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("FOLVANE found that 0 individuals uploaded 0 files!"),
            std::string::npos);
  EXPECT_EQ(
      readFile(dir_ / "UPLOADS.TXT"),
      reportHead("0 individuals uploaded 0 files from 12345678901234567890", "12345678901234567") +
          kReportTail);
}

// A log that does not begin with the opening item is still read to its end. The start of the
// period then comes from the first node item, and the second one, with a later date, must not
// replace it; without a node item the start stays empty.
TEST_F(ProgramRun, LogWithoutOpeningItem) {
  // The start text of the first case keeps the blank after "On": one blank, a date of 10, a blank
  // and a time of 8 are again 20 characters. In the other two cases no caller comes before the
  // upload, and the file is counted all the same.
  const struct {
    const char* name;
    std::string log;
    std::string startText;
  } cases[] = {
      {"start from the first node item",
       crlf({"CALLER #1", "ANN called", "Uploaded X.ZIP at 1",
             "On 12-01-1994 12:00:00 using Node 1", "Not 12-02-1994 12:00:00 using Node 2"}),
       " 12-01-1994 12:00:00"},
      {"no node item", crlf({"Uploaded X.ZIP at 1", "bye"}), ""},
      // The first item is still examined as an ordinary item.
      {"first item is an upload", crlf({"Uploaded X.ZIP at 1"}), ""},
  };
  for (const auto& c : cases) {
    writeFile(dir_ / "CALLERS.LOG", c.log);
    const RunResult r = run("/I CALLERS.LOG /O UPLOADS.TXT");
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_NE(r.console.find(kNotStandardNotice), std::string::npos) << c.name;
    const std::string report = readFile(dir_ / "UPLOADS.TXT");
    // The line end right after the start text shows that nothing else is printed there, which
    // matters most when the text is empty. The word "files" stays in the plural for one file; the
    // singular is used in the uploader's heading.
    EXPECT_NE(report.find("uploaded 1 files from " + c.startText + "\r\n"), std::string::npos)
        << c.name << "\n"
        << report;
    EXPECT_NE(report.find("uploaded this file:\r\nX.ZIP"), std::string::npos) << c.name;
  }
}

// Faults inside the log stop the run with the number of the error as its exit status: 5 for an
// item that cannot be cut, 62 for a log that ends where another item is needed.
TEST_F(ProgramRun, ErrorStops) {
  // The Ctrl-Z text is written as two literals because a \x escape takes every hex digit that
  // follows it, and the C and A of CALLER are such digits. Ctrl-Z counts as the end of the log, so
  // the caller header behind it is never reached. The name with a comma must fail just like the
  // name without "called".
  const struct {
    const char* name;
    std::string log;
    int status;
    std::string message;
  } cases[] = {
      {"name item without called", crlf({"CALLER #1", "JOHN DOE phoned", "x"}), 5,
       "Illegal function call"},
      {"upload item without at", crlf({"Uploaded X.ZIP now", "x"}), 5, "Illegal function call"},
      {"name with a comma", crlf({"CALLER #1", "SMITH, JOHN called", "x"}), 5,
       "Illegal function call"},
      {"opening item without its stamp", crlf({"This callers log was started today"}), 5,
       "Illegal function call"},
      {"log ends on a caller header", crlf({"Hello", "CALLER #9"}), 62, "Input past end of file"},
      {"log ends on the opening item",
       crlf({"This callers log was started 12345678901234567890. <<<"}), 62,
       "Input past end of file"},
      {"empty log", "", 62, "Input past end of file"},
      {"log starting with Ctrl-Z",
       "\x1a"
       "CALLER #1\r\n",
       62, "Input past end of file"},
  };
  for (const auto& c : cases) {
    writeFile(dir_ / "CALLERS.LOG", c.log);
    // The program opens the report before it scans the log. Old content in the file therefore
    // shows that opening alone does not empty it.
    writeFile(dir_ / "UPLOADS.TXT", "old report");
    const RunResult r = run("/I CALLERS.LOG /O UPLOADS.TXT");
    EXPECT_EQ(r.status, c.status) << c.name;
    const std::size_t at = r.console.find(errorLine(c.message));
    // ASSERT, because the place of the error is cut out from this position in the next step.
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << r.console;
    // The place: four hex digits, a colon, four hex digits, then the line end.
    const std::string place = r.console.substr(at + errorLine(c.message).size());
    // 4 + 1 + 4 + 2 = 11, and as this is all the rest of the console, nothing is printed after the
    // error: the two line ends of finish() are absent from such a run.
    EXPECT_EQ(place.size(), 11u) << c.name << ": " << place;
    EXPECT_EQ(place.substr(4, 1), ":");
    EXPECT_EQ(place.substr(9), "\r\n");
    // Nothing was written to the report, so it keeps its previous content.
    EXPECT_EQ(readFile(dir_ / "UPLOADS.TXT"), "old report") << c.name;
  }
}

// The log is opened first, so a missing log ends the run before a report file can be created.
TEST_F(ProgramRun, MissingLogStopsBeforeTheReportIsTouched) {
  const RunResult r = run("/I NOSUCH.LOG /O UPLOADS.TXT");
  EXPECT_EQ(r.status, 53);
  EXPECT_NE(r.console.find(errorLine("File not found")), std::string::npos) << r.console;
  EXPECT_FALSE(fs::exists(dir_ / "UPLOADS.TXT"));
}

// The two spellings differ in case and still name one file. The run has to stop at the second
// open, as writing the report would destroy the log it is about to read.
TEST_F(ProgramRun, SameNameForLogAndReport) {
  writeFile(dir_ / "CALLERS.LOG", kTwoUploadersLog);
  const RunResult r = run("/I CALLERS.LOG /O callers.log");
  EXPECT_EQ(r.status, 55);
  EXPECT_NE(r.console.find(errorLine("File already open")), std::string::npos);
  EXPECT_EQ(readFile(dir_ / "CALLERS.LOG"), kTwoUploadersLog);
}

// A name that ends in a dot has no extension: "UPLOADS." is the file
// UPLOADS, which this run replaces, and no file of a name with a dot at
// its end appears.
TEST_F(ProgramRun, ANameEndingInADotNamesTheFileWithoutExtension) {
  writeFile(dir_ / "CALLERS", kTwoUploadersLog);
  writeFile(dir_ / "UPLOADS", "old report");
  const RunResult r = run("/I callers. /O UPLOADS.");
  EXPECT_EQ(r.status, 0) << r.console;
  // The console shows the names in upper case with their final dot, although the files on the disk
  // have none.
  EXPECT_EQ(r.console,
            kStartUpScreen + consoleAfterReading("CALLERS.", startNotice("Dec 01 1994 00:00:05"),
                                                 "UPLOADS.", "2 individuals uploaded 8 files!"));
  const std::string report = readFile(dir_ / "UPLOADS");
  // Head and tail are enough here; the blocks between them are compared byte by byte in the first
  // test with this log.
  EXPECT_TRUE(report.starts_with(
      reportHead("2 individuals uploaded 8 files from Dec 01 1994 00:00:05", "Dec 31 1994 23:59")))
      << report;
  EXPECT_TRUE(report.ends_with(kReportTail)) << report;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    // Leaves out the stream files that run() keeps in the same folder.
    if (entry.path().filename().string().front() != '.') {
      names.push_back(entry.path().filename().string());
    }
  }
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"CALLERS", "UPLOADS"}));
}

// A report without a write bit (on Windows the read-only attribute) stops
// the run with 75 before anything is written, whoever runs it.
TEST_F(ProgramRun, AReadOnlyReportStaysUntouched) {
  writeFile(dir_ / "CALLERS.LOG", kTwoUploadersLog);
  writeFile(dir_ / "UPLOADS.TXT", "last month");
  fs::permissions(dir_ / "UPLOADS.TXT", fs::perms::owner_read | fs::perms::group_read);
  const RunResult r = run("/I CALLERS.LOG /O UPLOADS.TXT");
  // Write permission comes back right after the run, before the content is read and the folder is
  // removed.
  fs::permissions(dir_ / "UPLOADS.TXT", fs::perms::owner_all);
  EXPECT_EQ(r.status, 75);
  EXPECT_NE(r.console.find(errorLine("Path/File access error")), std::string::npos) << r.console;
  EXPECT_EQ(readFile(dir_ / "UPLOADS.TXT"), "last month");
}

// Two long names that share one 8.3 alias: the report typed as the one on
// the disk is that file; the alias alone names neither and stops the run.
TEST_F(ProgramRun, AReportNameMeansOneFileOrNone) {
  writeFile(dir_ / "CALLERS.LOG", kTwoUploadersLog);
  writeFile(dir_ / "report.texas", "TEXAS");
  writeFile(dir_ / "report.text", "TEXT");
  // The name typed is the full name of one of the two files, apart from case. That file is
  // replaced, and its neighbour with the same alias REPORT.TEX keeps its content.
  RunResult r = run("/I CALLERS.LOG /O report.text");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(readFile(dir_ / "report.texas"), "TEXAS");
  EXPECT_NE(readFile(dir_ / "report.text").find("JOHN DOE"), std::string::npos);

  // The first run has replaced this text, so it is put back for the second one to be checked
  // against.
  writeFile(dir_ / "report.text", "TEXT");
  // "report.tex" is the alias of both files and the full name of neither. The run must not pick
  // one of them, nor create a third file of that name.
  r = run("/I CALLERS.LOG /O report.tex");
  EXPECT_EQ(r.status, 75);
  EXPECT_NE(r.console.find(errorLine("Path/File access error")), std::string::npos) << r.console;
  EXPECT_EQ(readFile(dir_ / "report.texas"), "TEXAS");
  EXPECT_EQ(readFile(dir_ / "report.text"), "TEXT");
  EXPECT_FALSE(fs::exists(dir_ / "REPORT.TEX"));
}

// The switches are words: "/I", "/O" or "/M" at the start or after a blank,
// and before a blank or the end. Host paths hold the same letters after a
// slash; drive C: is the test's folder, so that absolute names such as
// /mnt/c/SF/CALLERS.LOG are found there.
TEST_F(ProgramRun, CommandLineSwitchesAreWords) {
  for (const char* folder : {"mnt/c/SF", "media/usb", "opt/bbs", "home/mike", "logs/in", "io"}) {
    fs::create_directories(dir_ / folder);
  }
  for (const char* log : {"mnt/c/SF/CALLERS.LOG", "media/usb/CALLERS.LOG", "opt/bbs/CALLERS.LOG",
                          "home/mike/CALLERS.LOG", "logs/in/callers.log", "CALLERS.LOG"}) {
    writeFile(dir_ / log, kTwoUploadersLog);
  }
  // Maps C: to the test's folder through the environment of the program that is started; the
  // environment of the test itself is not changed.
  const std::map<std::string, std::string> drive = {{"FOLVANE_DRIVE_C", dir_.string()}};
  // Each /M case gets an empty input, so the console goes as far as this first prompt and the run
  // then stops with 62.
  const std::string manual = crlf({"", ""}) + " Enter Name of Log File to Read ? ";
  // Covers the console up to the writing line, which is far enough to show that both names were
  // cut out correctly. They appear in upper case, as the command line is not shown in the case it
  // was typed in.
  const auto names = [](const std::string& log, const std::string& report) {
    return blanks(9) + "Reading " + log + ", Please Wait\r\n" +
           startNotice("Dec 01 1994 00:00:05") + "\r\n" + blanks(9) + "Writing " + report + "\r\n";
  };
  // Where the cut fails, a length turns negative. In "/O UP.TXT /I CALLERS.LOG" the switches are
  // at 1 and 11, so the log name would have 1 - 12 = -11 characters. In "/I CALLERS.LOG /O" the
  // last 17 - 15 = 2 characters are "/O", and 2 - 3 = -1 remain for the name. Both end with error
  // 5, not with the usage message, because both switches were found.
  const struct {
    const char* name;
    std::string arguments;
    int status;
    std::string after;  // what the console shows after the start-up screen, from its start
  } cases[] = {
      {"/mnt holds /M", "/I /mnt/c/SF/CALLERS.LOG /O /mnt/c/SF/UPLOADS.TXT", 0,
       names("/MNT/C/SF/CALLERS.LOG", "/MNT/C/SF/UPLOADS.TXT")},
      {"/media holds /M", "/I /media/usb/CALLERS.LOG /O /media/usb/UP.TXT", 0,
       names("/MEDIA/USB/CALLERS.LOG", "/MEDIA/USB/UP.TXT")},
      {"/opt holds /O", "/I /opt/bbs/CALLERS.LOG /O /opt/bbs/UP.TXT", 0,
       names("/OPT/BBS/CALLERS.LOG", "/OPT/BBS/UP.TXT")},
      {"/home/mike holds /M", "/I /home/mike/CALLERS.LOG /O /home/mike/UP.TXT", 0,
       names("/HOME/MIKE/CALLERS.LOG", "/HOME/MIKE/UP.TXT")},
      {"/i and /o inside names", "/i logs/in/callers.log /o io/up.txt", 0,
       names("LOGS/IN/CALLERS.LOG", "IO/UP.TXT")},
      {"switches in lower case", "/i callers.log /o up.txt", 0, names("CALLERS.LOG", "UP.TXT")},
      {"mixed case", "/I callers.log /o up.txt", 0, names("CALLERS.LOG", "UP.TXT")},
      // The cut by position keeps its quirks: the name keeps the blank.
      {"two blanks after /I", "'/I  CALLERS.LOG /O UP.TXT'", 53, errorLine("File not found")},
      {"/O before /I", "/O UP.TXT /I CALLERS.LOG", 5, errorLine("Illegal function call")},
      {"/O ends the line", "/I CALLERS.LOG /O", 5, errorLine("Illegal function call")},
      {"/M alone", "/M", 62, manual},
      {"/m after the names", "/I CALLERS.LOG /O UP.TXT /m", 62, manual},
      {"/M between words", "x /M y", 62, manual},
      {"/M at the start of a word only", "/I CALLERS.LOG /O /mnt/UP.TXT", 0,
       names("CALLERS.LOG", "/MNT/UP.TXT")},
      {"/M glued to more", "/MANUAL", 2, kUsage},
      {"/I glued to its name", "/ICALLERS.LOG /O UP.TXT", 2, kUsage},
      {"/O glued to its name", "/I CALLERS.LOG /OUP.TXT", 2, kUsage},
      {"a switch inside a word", "x/I CALLERS.LOG /O UP.TXT", 2, kUsage},
      {"empty command line", "", 2, kUsage},
      {"blanks only", "'   '", 2, kUsage},
      {"/I alone", "/I CALLERS.LOG", 2, kUsage},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.arguments, "", drive);
    EXPECT_EQ(r.status, c.status) << c.name;
    // The start-up screen comes before the command line is examined, so it is expected for refused
    // lines too. ASSERT, because the next check cuts the console at this size and would throw on a
    // shorter text.
    ASSERT_EQ(r.console.substr(0, kStartUpScreen.size()), kStartUpScreen) << c.name;
    // Compares as many characters as the case gives, so an error case can stop before the address
    // and a successful one at the writing line.
    EXPECT_EQ(r.console.substr(kStartUpScreen.size(), c.after.size()), c.after) << c.name;
    // For the usage message the length is checked as well. Together with the prefix above this
    // proves that nothing comes after it.
    if (c.status == 2) {
      EXPECT_EQ(r.console.size(), kStartUpScreen.size() + kUsage.size()) << c.name;
    }
  }
  // The report of the first case: /MNT/C/SF on the console is the folder mnt/c/SF on the disk,
  // reached through C:.
  EXPECT_NE(readFile(dir_ / "mnt/c/SF/UPLOADS.TXT").find("JOHN DOE uploaded"), std::string::npos);
}

// Drives mapped to folders in the test's folder ("@" below). The DOS name
// rules hold only below a drive's folder, so folders such as .dosemu and
// Spitfire.3.0 may lie above it.
TEST_F(ProgramRun, DrivesMapToHostFolders) {
  const std::string dosemu = "home/sysop/.dosemu/drive_c";
  // The s suffix is needed because a braced list in a range for must have elements of one type,
  // and the first one is a std::string.
  for (const std::string& folder : {dosemu + "/SF", "bbs/Spitfire.3.0"s, "board"s, "outside"s}) {
    fs::create_directories(dir_ / folder);
  }
  for (const std::string& log :
       {dosemu + "/SF/CALLERS.LOG", "bbs/Spitfire.3.0/CALLERS.LOG"s, "board/CALLERS.LOG"s}) {
    writeFile(dir_ / log, kTwoUploadersLog);
  }
  // Symbolic links need a privilege on Windows and do not exist under wine.
#ifdef _WIN32
  const bool links = false;
#else
  fs::create_directory_symlink(dir_ / "board", dir_ / "board-link");
  const bool links = true;
#endif
  // The "@" stands for the test's folder, which is known just at run time; the loop below puts the
  // real path in its place.
  const std::string c = "C=@/" + dosemu;
  const std::string d = "D=@/bbs/Spitfire.3.0";
  // The message quotes the value as it was set.
  const auto badVariable = [](const std::string& assignment) {
    return "folvane: FOLVANE_DRIVE_" + assignment.substr(0, 2) + "\"" + assignment.substr(2) +
           "\" does not name an existing folder by its absolute path\n";
  };
  // The statuses tell the refusals apart: 64 for a name that breaks the name rules, 68 for a place
  // that no drive covers, 55 for one file reached under two names, 78 for a bad variable. The case
  // with --help expects 78, so a bad variable is reported even when help is asked for.
  const struct {
    const char* name;
    std::vector<std::string> drives;  // letter=folder, "@" the test's folder
    std::string directory;            // the working directory below "@"
    std::string arguments;
    int status;
    // Empty when the case must leave no report.
    std::string report;  // where the report must be, below "@"
  } cases[] = {
      {"C: through a dot folder",
       {c},
       "outside",
       R"(/I 'C:\SF\CALLERS.LOG' /O 'C:\SF\UP.TXT')",
       0,
       dosemu + "/SF/UP.TXT"},
      {"the same from inside the drive",
       {c},
       dosemu + "/SF",
       "/I CALLERS.LOG /O UP.TXT",
       0,
       dosemu + "/SF/UP.TXT"},
      {"without the mapping the dot folder is refused",
       {},
       "",
       "/I " + dosemu + "/SF/CALLERS.LOG /O UP.TXT",
       64,
       ""},
      {"C: through a long folder name",
       {"C=@/bbs/Spitfire.3.0"},
       "outside",
       R"(/I 'C:\CALLERS.LOG' /O 'C:\UP.TXT')",
       0,
       "bbs/Spitfire.3.0/UP.TXT"},
      {"a folder with a trailing slash",
       {"C=@/board/"},
       "outside",
       R"(/I 'C:\CALLERS.LOG' /O 'C:\UP.TXT')",
       0,
       "board/UP.TXT"},
      {"two mapped letters",
       {c, d},
       "outside",
       R"(/I 'C:\SF\CALLERS.LOG' /O 'D:\UP.TXT')",
       0,
       "bbs/Spitfire.3.0/UP.TXT"},
      {"a drive that is not the current one stands at its root",
       {c, d},
       "bbs/Spitfire.3.0",
       R"(/I 'C:SF\CALLERS.LOG' /O UP.TXT)",
       0,
       "bbs/Spitfire.3.0/UP.TXT"},
      // C: is the whole folder, D: a folder inside it; there is no @/CALLERS.LOG.
      {"the deepest folder holds the current directory",
       {"C=@", d},
       "bbs/Spitfire.3.0",
       R"(/I '\CALLERS.LOG' /O '\UP.TXT')",
       0,
       "bbs/Spitfire.3.0/UP.TXT"},
      {"a folder reached through a link",
       {"C=@/board-link"},
       "board",
       "/I CALLERS.LOG /O UP.TXT",
       0,
       "board/UP.TXT"},
      {"'..' does not climb above the drive's root",
       {c},
       dosemu,
       R"(/I '..\drive_c\SF\CALLERS.LOG' /O UP.TXT)",
       64,
       ""},
      {"outside every mapping a rooted name is on C:",
       {c},
       "outside",
       R"(/I '\SF\CALLERS.LOG' /O '\SF\UP.TXT')",
       0,
       dosemu + "/SF/UP.TXT"},
      {"outside every mapping a name without a root",
       {c},
       "outside",
       "/I CALLERS.LOG /O UP.TXT",
       68,
       ""},
      {"outside every mapping C: without a root",
       {c},
       "outside",
       R"(/I 'C:SF\CALLERS.LOG' /O UP.TXT)",
       68,
       ""},
      {"an unmapped letter", {c}, dosemu, R"(/I 'E:\CALLERS.LOG' /O UP.TXT)", 68, ""},
      {"an unmapped letter without a root", {}, "board", "/I E:CALLERS.LOG /O UP.TXT", 68, ""},
      {"one file through two letters",
       {"C=@/board", "D=@/board"},
       "outside",
       R"(/I 'C:\CALLERS.LOG' /O 'D:\callers.log')",
       55,
       ""},
      {"one file through a mapping and /",
       {"D=@/board"},
       "",
       R"(/I 'D:\CALLERS.LOG' /O board/CALLERS.LOG)",
       55,
       ""},
      {"a relative folder", {"C=board"}, "", "/I CALLERS.LOG /O UP.TXT", 78, ""},
      {"a folder that does not exist", {c, "D=@/nowhere"}, "", "/I CALLERS.LOG /O UP.TXT", 78, ""},
      {"a file, not a folder", {"C=@/board/CALLERS.LOG"}, "", "/I CALLERS.LOG /O UP.TXT", 78, ""},
      {"an empty value", {"E="}, "", "--help /I CALLERS.LOG /O UP.TXT", 78, ""},
#ifdef _WIN32
      // As Windows users write them: backslashes, "." and ".." (a batch
      // file's %~dp0..\BOARD), the long form of a path.
      {"a folder through .. and .",
       {R"(C=@\outside\..\.\board)"},
       "outside",
       R"(/I 'C:\CALLERS.LOG' /O 'C:\UP.TXT')",
       0,
       "board/UP.TXT"},
      {"a folder in the long form",
       {R"(C=\\?\@\board)"},
       "outside",
       R"(/I 'C:\CALLERS.LOG' /O 'C:\UP.TXT')",
       0,
       "board/UP.TXT"},
      {"a folder through .. that does not exist",
       {R"(C=@\board\..\nowhere)"},
       "",
       "/I CALLERS.LOG /O UP.TXT",
       78,
       ""},
      {"a relative folder through ..",
       {R"(C=board\..\board)"},
       "",
       "/I CALLERS.LOG /O UP.TXT",
       78,
       ""},
#endif
  };
  for (const auto& k : cases) {
    // A case whose mapping goes through the symbolic link is recognised by its folder name and
    // passed over where no link was made.
    const bool throughLink = std::ranges::any_of(k.drives, [](const std::string& drive) {
      return drive.find("-link") != std::string::npos;
    });
    if (!links && throughLink) continue;
    std::map<std::string, std::string> variables;
    // Declared outside the loop because the message check further down needs it. It then holds the
    // last drive of the list, so a case with a bad mapping has to put that one last, as {c,
    // "D=@/nowhere"} does.
    std::string assignment;
    for (const std::string& drive : k.drives) {
      assignment = drive;
      // One "@" is replaced for each drive; a value without it, such as "C=board", stays relative
      // on purpose.
      if (const std::size_t at = assignment.find('@'); at != std::string::npos) {
        assignment.replace(at, 1, dir_.string());
      }
      // The letter is the first character and the folder begins after the equals sign. For "E="
      // the rest is empty, so the variable is set to an empty value and is not left out.
      variables["FOLVANE_DRIVE_" + assignment.substr(0, 1)] = assignment.substr(2);
    }
    const RunResult r = run(k.arguments, "", variables, k.directory, k.status == 78);
    EXPECT_EQ(r.status, k.status) << k.name << "\n" << r.console;
    if (k.status == 78) {
      // One line on standard error that names the variable, and nothing else.
      EXPECT_EQ(r.errors, badVariable(assignment)) << k.name;
      // The answer is given before the program clears the screen, so standard output has to stay
      // empty.
      EXPECT_EQ(r.console, "") << k.name;
    } else {
      EXPECT_EQ(r.console.substr(0, kStartUpScreen.size()), kStartUpScreen) << k.name;
    }
    // The report is removed once it has been read. The next case starts without it, and the loop
    // below can demand that no report is left.
    if (!k.report.empty()) {
      EXPECT_NE(readFile(dir_ / k.report).find("JOHN DOE uploaded"), std::string::npos) << k.name;
      fs::remove(dir_ / k.report);
    }
    // After the expected report is gone, one found here was written to the wrong folder or by a
    // run that should have stopped.
    for (const char* report : {"board/UP.TXT", "bbs/Spitfire.3.0/UP.TXT", "outside/UP.TXT"}) {
      EXPECT_FALSE(fs::exists(dir_ / report)) << k.name << ": " << report;
    }
    // This log is also the report in the two cases with one file under two names, and it must
    // survive them.
    EXPECT_EQ(readFile(dir_ / "board/CALLERS.LOG"), kTwoUploadersLog) << k.name;
  }
}

// Names typed at the prompts are echoed in the case they were typed in, while the report is
// created in upper case: "report.txt" on the console is REPORT.TXT on the disk.
TEST_F(ProgramRun, ManualEntryFromRedirectedInput) {
  writeFile(dir_ / "callers.log", kTwoUploadersLog);
  const std::string logPrompt = crlf({"", ""}) + " Enter Name of Log File to Read ? ";
  const std::string reportPrompt = "\r\n Enter Output File Name ? ";
  const std::string entryError = crlf({"", blanks(19) + " Entry Error. Please Retry.", ""});
  // Each answer ends with a carriage return, and a line feed after it does not become part of the
  // next answer. Two blanks count as an empty answer. After "a,b" the prompt returns without the
  // two empty lines before it, because the question is repeated inside enterText(), not by the
  // loop in enterNames().
  const struct {
    const char* name;
    std::string arguments;
    std::string input;
    int status;
    std::string after;   // the console after the start-up screen, up to the reading notice
    std::string report;  // the report file that must exist afterwards
  } cases[] = {
      {"both names", "/M", "callers.log\rreport.txt\r", 0,
       logPrompt + "callers.log\r\n" + reportPrompt + "report.txt\r\n\r\n", "REPORT.TXT"},
      {"empty answers repeat their own prompt", "/m", "\r  \rcallers.log\r\rrep.txt\r", 0,
       logPrompt + "\r\n" + entryError + logPrompt + "  \r\n" + entryError + logPrompt +
           "callers.log\r\n" + reportPrompt + "\r\n" + entryError + reportPrompt +
           "rep.txt\r\n\r\n",
       "REP.TXT"},
      {"/M wins over /I and /O", "/I NONE /O NONE /M", "callers.log\r\nx\r", 0,
       logPrompt + "callers.log\r\n" + reportPrompt + "x\r\n\r\n", "X"},
      {"a line of two items is refused", "/M", "a,b\rcallers.log\ry\r", 0,
       logPrompt + "a,b\r\n" + crlf({"", "Redo from start"}) +
           " Enter Name of Log File to Read ? " + "callers.log\r\n" + reportPrompt + "y\r\n\r\n",
       "Y"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.arguments, c.input);
    EXPECT_EQ(r.status, c.status) << c.name;
    ASSERT_EQ(r.console.substr(0, kStartUpScreen.size()), kStartUpScreen) << c.name;
    // The 17 characters added are nine blanks and the eight of "Reading ". They show that the
    // dialogue ended and the run went on to the log with no further prompt.
    EXPECT_EQ(r.console.substr(kStartUpScreen.size(), c.after.size() + 17),
              c.after + blanks(9) + "Reading ")
        << c.name;
    EXPECT_TRUE(fs::exists(dir_ / c.report)) << c.name;
    // Two line ends in a row are the mark of finish(), so the run came to its normal end.
    EXPECT_EQ(r.console.substr(r.console.size() - 4), "\r\n\r\n") << c.name;
  }
}

// One name without a carriage return is too little for the two questions. The end of the input
// must stop the run with an error; an empty answer would bring the same prompt back again and
// again.
TEST_F(ProgramRun, ManualEntryStopsWhenInputRunsOut) {
  const RunResult r = run("/M", "callers.log");
  EXPECT_EQ(r.status, 62);
  EXPECT_NE(r.console.find(errorLine("Input past end of file")), std::string::npos) << r.console;
}

// A report or a log that another process holds open for writing through the
// host file system (as a second run holds its report) is a sharing conflict:
// 70, before anything is written. Where the host's opens take no lock (two
// opens for writing of one file both succeed), there is no conflict to show.
TEST_F(ProgramRun, AFileHeldForWritingElsewhereIsASharingConflict) {
  folvane::FileSystem& host = folvane::hostFileSystem();
  // A separate file, so that finding out how the host behaves does not touch the log or the
  // report.
  const std::string probe = folvane::testsupport::hostPath(dir_ / "PROBE.TXT");
  folvane::FileHandle first = 0;
  folvane::FileHandle second = 0;
  // The second argument is true for this file, which does not exist yet, and false below for files
  // that do.
  ASSERT_EQ(host.openForWriting(probe, true, &first), folvane::FileFailure::none);
  // Whether the host locks is tried out, not derived from the platform. The first handle has to be
  // still open at the second attempt.
  const bool locks = host.openForWriting(probe, false, &second) != folvane::FileFailure::none;
  // The second handle is valid just when its open succeeded, which is the case without locks.
  if (!locks) host.close(second);
  host.close(first);
  // GTEST_SKIP returns from the test, so nothing below runs on such a host.
  if (!locks) GTEST_SKIP() << "this host's opens for writing take no lock";

  writeFile(dir_ / "CALLERS.LOG", kTwoUploadersLog);
  writeFile(dir_ / "UPLOADS.TXT", "held report");
  // Either file can be the held one. The log is merely read by the program, and a writer elsewhere
  // is a conflict for it all the same.
  for (const char* held : {"UPLOADS.TXT", "CALLERS.LOG"}) {
    SCOPED_TRACE(held);
    folvane::FileHandle handle = 0;
    ASSERT_EQ(host.openForWriting(folvane::testsupport::hostPath(dir_ / held), false, &handle),
              folvane::FileFailure::none);
    const RunResult r = run("/I CALLERS.LOG /O UPLOADS.TXT");
    // Closed before the contents are read, and before the next round holds the other file and
    // needs this one free.
    host.close(handle);
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.console.find(errorLine("Permission denied")), std::string::npos) << r.console;
    EXPECT_EQ(readFile(dir_ / "UPLOADS.TXT"), "held report");
    EXPECT_EQ(readFile(dir_ / "CALLERS.LOG"), kTwoUploadersLog);
  }
}

}  // namespace
