#include "runtime/file_channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_fake.h"
#include "platform/file_system_memory_fake.h"
#include "runtime/file_channels_testing.h"
#include "runtime/item_reader.h"
#include "tests/support/channel_test.h"
#include "tests/support/error_of.h"
#include "tests/support/memory_files.h"

namespace folvane {
namespace {

using namespace std::string_literals;

using testsupport::kOk;

using testsupport::errorOf;

// A character device beside the files, and the name that opens it.
const std::string kDevicePath = kHostHasDriveLetters ? "C:/dev/null" : "/dev/null";
constexpr const char* kDevice = "C:\\DEV\\NULL";

// The channel tests' files, in memory unless the host's own file system is
// the point, and the device.
class ChannelTest : public testsupport::MemoryFilesTest {
 protected:
  ChannelTest() { memory_.addDevice(kDevicePath); }
  // How many entries the working directory holds.
  std::size_t entries() {
    std::vector<std::string> names;
    EXPECT_EQ(memory_.listDirectory(testsupport::kMemoryWorkingDirectory, &names),
              FileFailure::none);
    return names.size();
  }
};

class ChannelBreakTest : public testsupport::MemoryFilesBreakTest {
 protected:
  ChannelBreakTest() { memory_.addDevice(kDevicePath); }
};

// The tests of what the host's file systems do: links, the host's locks,
// permissions. They run in a temporary folder on the disk.
using HostChannelTest = testsupport::HostChannelTest;

// On Windows an open report is shared with nobody: not even a reader can
// open it until it is closed.
#ifdef _WIN32
constexpr bool kOpenReportIsReadable = false;
#else
constexpr bool kOpenReportIsReadable = true;
#endif

// ---------------------------------------------------------------------------
// Opening.

struct OpenCase {
  const char* mode;
  int number;
  std::string name;
  int error;
};

TEST_F(ChannelTest, OpeningChecksInTheirOrder) {
  put("CALLERS.LOG", "x\r\n");
  memory_.addDirectory(pathOf("logs"));
  const OpenCase cases[] = {
      {"", 1, "CALLERS.LOG", 54},
      {"X", 1, "CALLERS.LOG", 54},
      {"X", 0, "", 54},  // the mode comes first
      {"i", 1, "callers.log", kOk},
      {"Input", 1, "callers.log", kOk},
      {"R", 1, "", 52},  // a mode the program never uses passes the first check
      {"R", 1, "CALLERS.LOG", 54},
      {"A", 1, "A+B", 64},
      {"I", 1, "", 52},
      {"I", 1, "KYBD:", 68},
      {"O", 1, "scrn:", 68},
      {"I", 1, "CONS:", 68},
      {"O", 1, "COM1:", 68},
      {"O", 1, "COM2:", 68},
      {"O", 1, "LPT1:", 68},
      {"O", 1, "lpt2:", 68},
      {"O", 1, "LPT3:x", 68},
      {"I", 1, "PIPE:", 68},
      {"I", 0, "KYBD:", 68},  // the device word comes before the number
      {"I", 0, "A+B", 64},    // and so does the canonical name
      {"I", 0, "CALLERS.LOG", 52},
      {"I", 256, "CALLERS.LOG", 52},
      {"I", -1, "CALLERS.LOG", 52},
      {"I", 255, "CALLERS.LOG", kOk},
      {"I", 1, "D:\\CALLERS.LOG", 68},
      {"I", 1, "D:CALLERS.LOG", 68},
      {"I", 1, "MISSING.LOG", 53},
      {"I", 1, "NOWHERE\\CALLERS.LOG", 76},
      {"O", 1, "NOWHERE\\REPORT.TXT", 76},
      {"I", 1, "CALLERS.LOG\\X", 76},  // a file where a folder should be
      {"I", 1, "LOGS", 75},            // a folder given as the log
      {"O", 1, "LOGS", 75},            // and as the report
      {"O", 1, "LOGS\\", 75},
      {"I", 1, "\\", 75},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.number) + " " + c.name);
    EXPECT_EQ(errorOf([&] { openFile(c.mode, c.number, c.name); }), c.error);
    if (c.error != kOk) {
      EXPECT_EQ(findChannel(c.number), nullptr);
      EXPECT_EQ(memory_.openHandles(), 0u) << "a failed open leaves its file open";
    }
    resetRunState();
  }
  EXPECT_FALSE(exists("REPORT.TXT"));
}

TEST_F(ChannelTest, ANumberHasOneChannel) {
  put("CALLERS.LOG", "x");
  openFile("I", 1, "CALLERS.LOG");
  EXPECT_EQ(errorOf([] { openFile("O", 1, "REPORT.TXT"); }), 55);
  EXPECT_EQ(errorOf([] { openFile("I", 2, "CALLERS.LOG"); }), kOk);  // input twice is fine
  closeAll();
  EXPECT_EQ(errorOf([] { openFile("O", 1, "REPORT.TXT"); }), kOk);  // free again
}

TEST_F(HostChannelTest, TheReportCannotBeTheLog) {
  put("callers.log", "CALLER #1\r\n");
  std::filesystem::create_hard_link(folder_ / "callers.log", folder_ / "HARD.TXT");
  std::filesystem::create_directory(folder_ / "sub");
  std::vector<std::string> reports = {"CALLERS.LOG", "Callers.Log", ".\\callers.log",
                                      "sub\\..\\callers.log", "hard.txt"};
  // Symbolic links need a privilege on Windows and do not exist under wine.
#ifndef _WIN32
  std::filesystem::create_symlink(folder_ / "callers.log", folder_ / "soft.txt");
  std::filesystem::create_symlink("../callers.log", folder_ / "sub" / "UP.TXT");
  reports.insert(reports.end(), {"soft.txt", "sub/up.txt"});
#endif
  openFile("I", 1, "callers.log");
  for (const std::string& report : reports) {
    EXPECT_EQ(errorOf([&] { openFile("O", 2, report); }), 55) << report;
  }
  // The same holds with the log opened through a link (a hard one on Windows).
  closeAll();
  openFile("I", 1, reports.back());
  EXPECT_EQ(errorOf([] { openFile("O", 2, "callers.log"); }), 55);
  closeAll();
  EXPECT_EQ(get("callers.log"), "CALLER #1\r\n");
}

TEST_F(ChannelTest, ANewReportGetsItsCanonicalName) {
  openFile("O", 2, "report.text");
  writeBytes(2, "R");
  closeAll();
  EXPECT_EQ(get("REPORT.TEX"), "R");
  EXPECT_FALSE(exists("report.text"));
  // An existing lower-case file is written, not a second one made.
  put("upload.lst", "OLD");
  openFile("O", 2, "UPLOAD.LST");
  writeBytes(2, "NEW");
  closeAll();
  EXPECT_EQ(get("upload.lst"), "NEW");
  EXPECT_EQ(entries(), 2u);  // REPORT.TEX and upload.lst
}

// A name that could mean two files opens neither, for input and for
// output; one that is typed as a file stands on the disk opens that file.
TEST_F(ChannelTest, AnAmbiguousNameOpensNothing) {
  put("report.texas", "TEXAS");
  put("report.text", "TEXT");
  memory_.addDirectory(pathOf("logs.older"));
  memory_.addDirectory(pathOf("logs.oldest"));
  put("logs.older/CALLERS.LOG", "A\r\n");
  for (const char* mode : {"I", "O"}) {
    for (const char* name : {"report.tex", "REPORT.TEX", "logs.old\\callers.log",
                             "logs.old\\new.txt", "logs.olde\\x\\new.txt"}) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      EXPECT_EQ(errorOf([&] { openFile(mode, 2, name); }), 75);
      EXPECT_EQ(findChannel(2), nullptr);
    }
  }
  EXPECT_EQ(fs_.calls(FileOperation::openForReading), 0);
  EXPECT_EQ(fs_.calls(FileOperation::openExisting), 0);
  EXPECT_EQ(fs_.calls(FileOperation::create), 0);

  openFile("O", 2, "report.text");
  writeBytes(2, "NEW");
  closeAll();
  openFile("I", 1, "Report.Texas");
  EXPECT_EQ(readItem(1), "TEXAS");
  closeAll();
  EXPECT_EQ(get("report.text"), "NEW");
  EXPECT_EQ(get("report.texas"), "TEXAS");
  EXPECT_EQ(entries(), 4u);
}

// ---------------------------------------------------------------------------
// Locks.

struct HeldLockCase {
  bool exclusive;  // the other holder's lock
  const char* mode;
  int error;
};

TEST_F(ChannelTest, AFileLockedByAnotherHolderIsASharingConflict) {
  const HeldLockCase cases[] = {
      {true, "O", 70},   // another run writes it
      {true, "I", 70},   // as a log it would be read half written
      {false, "O", 70},  // another run reads it as its log
      {false, "I", kOk},
  };
  for (const HeldLockCase& c : cases) {
    SCOPED_TRACE(std::string(c.exclusive ? "exclusive " : "shared ") + c.mode);
    put("REPORT.TXT", "THE OTHER RUN'S\r\n");
    fs_.holdLock(pathOf("REPORT.TXT"), c.exclusive);
    EXPECT_EQ(errorOf([&] { openFile(c.mode, 2, "report.txt"); }), c.error);
    EXPECT_EQ(findChannel(2) != nullptr, c.error == kOk);
    EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
    fs_.releaseLocks();
    EXPECT_EQ(get("REPORT.TXT"), "THE OTHER RUN'S\r\n");
  }
  EXPECT_EQ(fs_.calls(FileOperation::truncate), 0);
  EXPECT_EQ(fs_.calls(FileOperation::write), 0);
}

// The host's locks, met here by a second open in this process: they belong
// to each open of the file, not to the process.
TEST_F(HostChannelTest, ChannelsLockTheirFilesOnTheHostUntilTheClose) {
  FileSystem& host = hostFileSystem();
  const std::string log = (folder_ / "CALLERS.LOG").string();
  const std::string report = (folder_ / "REPORT.TXT").string();
  put("CALLERS.LOG", "A\r\n");
  put("REPORT.TXT", "OLD");
  const auto opened = [&](const std::string& path, bool forWriting) {
    FileHandle handle = -1;
    const FileFailure result =
        forWriting ? host.openForWriting(path, false, &handle) : host.openForReading(path, &handle);
    if (result == FileFailure::none) host.close(handle);
    return result;
  };
  openFile("I", 1, "CALLERS.LOG");
  openFile("O", 2, "REPORT.TXT");
  EXPECT_EQ(opened(log, false), FileFailure::none);  // a shared lock admits readers
  EXPECT_EQ(opened(log, true), FileFailure::sharingConflict);
  EXPECT_EQ(opened(report, false), FileFailure::sharingConflict);
  EXPECT_EQ(opened(report, true), FileFailure::sharingConflict);
  if (kOpenReportIsReadable) {
    EXPECT_EQ(get("REPORT.TXT"), "OLD");
  }
  // A board that writes its log without locking is not held up, and what it
  // appends is read.
  std::ofstream(folder_ / "CALLERS.LOG", std::ios::app) << "B\r\n";
  EXPECT_EQ(readItem(1), "A");
  EXPECT_EQ(readItem(1), "B");
  closeAll();
  EXPECT_EQ(opened(log, true), FileFailure::none);
  EXPECT_EQ(opened(report, true), FileFailure::none);
  // Devices are never locked: two writers of /dev/null do not meet. (On
  // Windows every name is opened as a file: the long path form makes "NUL"
  // a file too.)
  if (kHostHasDriveLetters) return;
  openFile("O", 2, "/dev/null");
  EXPECT_EQ(opened("/dev/null", true), FileFailure::none);
}

struct HostFaultCase {
  const char* what;
  FileOperation operation;
  FileFailure failure;
  const char* mode;
  std::string name;
  int error;
};

TEST_F(ChannelTest, HostRefusalsAtOpenKeepTheirNumbers) {
  put("CALLERS.LOG", "x");
  put("REPORT.TXT", "OLD");
  const HostFaultCase cases[] = {
      {"input permission", FileOperation::openForReading, FileFailure::accessRefused, "I",
       "CALLERS.LOG", 75},
      {"input lock", FileOperation::openForReading, FileFailure::sharingConflict, "I",
       "CALLERS.LOG", 70},
      {"input no handle", FileOperation::openForReading, FileFailure::tooManyOpenFiles, "I",
       "CALLERS.LOG", 67},
      // Without a handle for the listing, the lookup cannot tell whether
      // the file is there.
      {"lookup no handle", FileOperation::listDirectory, FileFailure::tooManyOpenFiles, "I",
       "OTHER.LOG", 67},
      {"lookup no handle for output", FileOperation::listDirectory, FileFailure::tooManyOpenFiles,
       "O", "NEW.TXT", 67},
      {"input I/O error", FileOperation::openForReading, FileFailure::deviceError, "I",
       "CALLERS.LOG", 75},
      {"input no unit", FileOperation::openForReading, FileFailure::noDevice, "I", "CALLERS.LOG",
       68},
      {"input no medium", FileOperation::openForReading, FileFailure::noMedium, "I", "CALLERS.LOG",
       71},
      {"input other", FileOperation::openForReading, FileFailure::other, "I", "CALLERS.LOG", 53},
      {"read-only report", FileOperation::openExisting, FileFailure::accessRefused, "O",
       "REPORT.TXT", 75},
      {"report locked", FileOperation::openExisting, FileFailure::sharingConflict, "O",
       "REPORT.TXT", 70},
      {"read-only medium", FileOperation::openExisting, FileFailure::writeProtected, "O",
       "REPORT.TXT", 70},
      {"no free handle", FileOperation::openExisting, FileFailure::tooManyOpenFiles, "O",
       "REPORT.TXT", 67},
      {"output other", FileOperation::openExisting, FileFailure::other, "O", "REPORT.TXT", 67},
      {"full directory", FileOperation::create, FileFailure::noSpace, "O", "NEW.TXT", 67},
      {"creation refused", FileOperation::create, FileFailure::accessRefused, "O", "NEW.TXT", 75},
      {"create on read-only medium", FileOperation::create, FileFailure::writeProtected, "O",
       "NEW.TXT", 70},
      {"create other", FileOperation::create, FileFailure::other, "O", "NEW.TXT", 75},
      {"status fails", FileOperation::status, FileFailure::deviceError, "I", "CALLERS.LOG", 75},
  };
  for (const HostFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs_.injectFault(c.operation, 1, c.failure);
    EXPECT_EQ(errorOf([&] { openFile(c.mode, 2, c.name); }), c.error);
    EXPECT_EQ(findChannel(2), nullptr);
    EXPECT_EQ(memory_.openHandles(), 0u) << "a failed open leaves its file open";
    resetRunState();
  }
  EXPECT_EQ(get("REPORT.TXT"), "OLD");
  EXPECT_FALSE(exists("NEW.TXT"));
}

// A report without any write bit is read-only, whoever runs the program:
// a privileged user (root), whom the host lets write it, is refused too.
// Any write bit makes it writable as far as the program goes; whether the
// host then lets this user write it is the host's to say.
TEST_F(HostChannelTest, AReadOnlyReportIsRefusedAndKept) {
  using std::filesystem::perms;
  put("PROBE.TXT", "");
  std::filesystem::permissions(folder_ / "PROBE.TXT", perms::owner_read);
  [[maybe_unused]] const bool privileged =
      std::ofstream(folder_ / "PROBE.TXT", std::ios::app).is_open();
  const struct {
    const char* what;
    perms permissions;
    int error;  // kOk: it opens
  } cases[] = {
      {"read for all", perms::owner_read | perms::group_read | perms::others_read, 75},
      {"read for the owner", perms::owner_read, 75},
      {"no permission at all", perms::none, 75},
      {"read and write", perms::owner_read | perms::owner_write, kOk},
#ifndef _WIN32
      {"written by the group only", perms::owner_read | perms::group_write, privileged ? kOk : 75},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("REPORT.TXT", "OLD");
    std::filesystem::permissions(folder_ / "REPORT.TXT", c.permissions);
    EXPECT_EQ(errorOf([] { openFile("O", 2, "report.txt"); }), c.error);
    if (findChannel(2) != nullptr) writeBytes(2, "NEW");
    closeAll();
    std::filesystem::permissions(folder_ / "REPORT.TXT", perms::owner_all);
    EXPECT_EQ(get("REPORT.TXT"), c.error == kOk ? "NEW" : "OLD");
  }
}

// ---------------------------------------------------------------------------
// Modes.

TEST_F(ChannelTest, ChannelsAnswerOnlyTheirOwnMode) {
  put("CALLERS.LOG", "A\r\n");
  openFile("I", 1, "CALLERS.LOG");
  openFile("O", 2, "REPORT.TXT");
  EXPECT_EQ(errorOf([] { readItem(3); }), 52);
  EXPECT_EQ(errorOf([] { readItem(0); }), 52);
  EXPECT_EQ(errorOf([] { endOfFile(256); }), 52);
  EXPECT_EQ(errorOf([] { writeByte(3, 'x'); }), 52);
  EXPECT_EQ(errorOf([] { readItem(2); }), 54);
  EXPECT_EQ(errorOf([] { endOfFile(2); }), 54);
  EXPECT_EQ(errorOf([] { writeByte(1, 'x'); }), 54);
  EXPECT_EQ(errorOf([] { writeBytes(1, "x"); }), 54);
}

// ---------------------------------------------------------------------------
// Writing.

// Bytes of a report-like text: every byte value of a line, so that a byte
// lost, doubled or moved shows.
std::string sampleBytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i % 251 == 250 ? '\r' : i % 97);
  return bytes;
}

constexpr std::size_t kW = kOutputWriteSize;

TEST_F(ChannelTest, GathersOutputIntoWholeWrites) {
  put("REPORT.TXT", "OLD CONTENT");
  openFile("O", 2, "REPORT.TXT");
  const std::string sent = sampleBytes(2 * kW + 476);
  for (std::size_t i = 0; i < kW; ++i) writeByte(2, static_cast<std::uint8_t>(sent[i]));
  EXPECT_TRUE(fs_.writeSizes().empty());        // a full buffer waits for one more byte
  EXPECT_EQ(get("REPORT.TXT"), "OLD CONTENT");  // and the old content is not cut yet
  writeByte(2, static_cast<std::uint8_t>(sent[kW]));
  writeBytes(2, std::string_view(sent).substr(kW + 1));
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{kW, kW}));
  EXPECT_EQ(fs_.calls(FileOperation::truncate), 1);
  closeAll();
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{kW, kW, 476}));
  EXPECT_EQ(get("REPORT.TXT"), sent);
}

TEST_F(ChannelTest, ASmallReportIsOneWriteAtTheClose) {
  put("REPORT.TXT", std::string(5000, 'o'));
  openFile("O", 2, "REPORT.TXT");
  writeBytes(2, "line one\r\n");
  writeBlanks(2, 600);
  writeByte(2, 'x');
  EXPECT_TRUE(fs_.writeSizes().empty());
  EXPECT_EQ(get("REPORT.TXT"), std::string(5000, 'o'));
  closeAll();
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{10 + 600 + 1}));
  EXPECT_EQ(get("REPORT.TXT"), "line one\r\n" + std::string(600, ' ') + "x");
}

TEST_F(ChannelTest, BlanksAndBytesShareTheBufferAndTheColumn) {
  openFile("O", 2, "REPORT.TXT");
  EXPECT_EQ(writeBytes(2, std::string(kW - 12, 'x')), (kW - 12) % 256);  // the column wraps
  EXPECT_EQ(writeBlanks(2, 12), 0);  // the buffer is exactly full
  EXPECT_TRUE(fs_.writeSizes().empty());
  EXPECT_EQ(writeBlanks(2, 0), 0);
  EXPECT_TRUE(fs_.writeSizes().empty());  // no byte: no write
  EXPECT_EQ(writeBytes(2, "ab\r\ncd"), 2);
  EXPECT_EQ(writeBlanks(2, 2 * kW), 2);  // across two more writes
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{kW, kW, kW}));
  EXPECT_EQ(writeBytes(2, ""), 2);
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), std::string(kW - 12, 'x') + std::string(12, ' ') + "ab\r\ncd" +
                                   std::string(2 * kW, ' '));
  EXPECT_EQ(errorOf([] { writeBlanks(2, 1); }), 52);
}

// A fault at each write of a report several writes long, of every kind: the
// error is the kind's own number, raised by the write or by the close that
// makes it; the file holds exactly the bytes before the failed write and
// those of it that the host stored; the channel is gone and nothing is
// written twice.
struct GatheredFault {
  const char* what;
  FileFailure failure;
  std::size_t stored;  // bytes of the failed write that reach the file
  int error;
};

TEST_F(ChannelTest, AFaultAtAnyWriteLeavesAPrefixAndItsOwnError) {
  const std::string sent = sampleBytes(3 * kW + 6000);
  // The same bytes in the pieces a report is written in: texts, blanks, line ends.
  const auto writeAll = [&sent] {
    std::size_t at = 0;
    for (std::size_t piece = 1; at < sent.size(); piece = piece * 7 % 1009 + 1) {
      const std::string_view bytes = std::string_view(sent).substr(at, piece);
      if (piece % 5 == 0) {
        for (const char c : bytes) writeByte(2, static_cast<std::uint8_t>(c));
      } else {
        writeBytes(2, bytes);
      }
      at += bytes.size();
    }
    closeAll();
  };
  put("REPORT.TXT", "OLD");
  openFile("O", 2, "REPORT.TXT");
  ASSERT_EQ(errorOf(writeAll), kOk);
  ASSERT_EQ(get("REPORT.TXT"), sent);
  const std::vector<std::size_t> good = fs_.writeSizes();
  ASSERT_EQ(good.size(), 4u);

  const GatheredFault kinds[] = {
      {"disk full", FileFailure::noSpace, 0, 61},
      {"disk full in a 512-byte block", FileFailure::noSpace, 700, 61},
      {"disk full at a 512-byte block's end", FileFailure::noSpace, 1024, 61},
      {"file size limit", FileFailure::noSpace, kW - 1, 61},
      {"short write", FileFailure::none, 0, 61},
      {"short write in a block", FileFailure::none, 5000, 61},
      {"short write at a block's end", FileFailure::none, 512, 61},
      {"I/O error", FileFailure::deviceError, 300, 75},
      {"locked", FileFailure::sharingConflict, 0, 70},
      {"write-protected", FileFailure::writeProtected, 0, 70},
  };
  for (const GatheredFault& kind : kinds) {
    for (std::size_t k = 0; k < good.size(); ++k) {
      SCOPED_TRACE(std::string(kind.what) + ", write " + std::to_string(k + 1));
      put("REPORT.TXT", "OLD");
      openFile("O", 2, "REPORT.TXT");
      const int writesBefore = fs_.calls(FileOperation::write);
      fs_.injectFault(FileOperation::write, static_cast<int>(k) + 1, kind.failure, kind.stored);
      EXPECT_EQ(errorOf(writeAll), kind.error);
      EXPECT_EQ(findChannel(2), nullptr);
      EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
      EXPECT_EQ(fs_.calls(FileOperation::write) - writesBefore, static_cast<int>(k) + 1);
      std::size_t kept = std::min(kind.stored, good[k]);
      for (std::size_t i = 0; i < k; ++i) kept += good[i];
      EXPECT_EQ(get("REPORT.TXT"), sent.substr(0, kept));
    }
  }
}

// An item and its zone advance, or its line end, in one step give the
// bytes and the column of the item written and then its blanks or CR LF,
// in the common case and past it: across the block writes, for zones of
// every width, columns that wrap and control bytes in items, and on a
// device; so do runs of up to five items to their zones in one step. (The
// buffer's own appends are held against a byte-at-a-time model in
// runtime/output_buffer_test.cc.)
TEST_F(ChannelTest, AnItemInOneStepIsTheItemThenItsBlanksOrLineEnd) {
  const std::string kinds = std::string("\r\n\tab ") + '\0';
  openFile("O", 2, "ONESTEP.TXT");
  openFile("O", 3, "APART.TXT");
  openFile("O", 5, "RUNS.TXT");
  // The device channel takes the same items a byte at a time.
  openFile("O", 4, kDevice);
  std::mt19937 random(14);
  const auto randomItem = [&] {
    std::string bytes(random() % 30, 'a');
    for (char& c : bytes) c = kinds[random() % kinds.size()];
    return bytes;
  };
  for (int item = 0; item < 20000; ++item) {
    if (random() % 4 == 0) {
      const std::string bytes = randomItem();
      writeLine(2, bytes);
      writeLine(5, bytes);
      writeLine(4, bytes);
      ASSERT_EQ(writeBytes(3, bytes + "\r\n"), 0);
      ASSERT_EQ(findChannel(2)->output.column(), 0) << "item " << item;
      ASSERT_EQ(findChannel(4)->output.column(), 0) << "item " << item;
      continue;
    }
    const int zone = 1 + static_cast<int>(random() % 16);
    std::vector<std::string> run(1 + random() % 5);
    std::vector<std::string_view> views;
    std::uint8_t expected = 0;
    for (std::string& bytes : run) {
      bytes = randomItem();
      views.push_back(bytes);
      const std::uint8_t column = writeBytesToZone(2, bytes, zone);
      const std::uint8_t after = writeBytes(3, bytes);
      expected = writeBlanks(3, static_cast<std::size_t>(zone - after % zone));
      ASSERT_EQ(column, expected) << "item " << item;
      ASSERT_EQ(writeBytesToZone(4, bytes, zone), expected) << "item " << item;
    }
    ASSERT_EQ(writeEachToZone(5, views, zone), expected) << "run at item " << item;
  }
  closeAll();
  EXPECT_GT(fs_.writeSizes().size(), 6u);
  EXPECT_EQ(get("ONESTEP.TXT"), get("APART.TXT"));
  EXPECT_EQ(get("RUNS.TXT"), get("APART.TXT"));
  EXPECT_EQ(*memory_.file(kDevicePath), get("APART.TXT"));
}

TEST_F(ChannelTest, BlanksOnADeviceGoOutOneByOne) {
  openFile("O", 2, kDevice);
  EXPECT_EQ(writeBlanks(2, 3), 3);
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{1, 1}));  // the third is held
}

TEST_F(ChannelTest, KeepsTheColumnOfTheLine) {
  openFile("O", 2, "REPORT.TXT");
  ChannelInfo info{};
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.mode, FileMode::output);
  EXPECT_FALSE(info.isDevice);
  EXPECT_EQ(info.column, 0);
  EXPECT_EQ(info.width, 255);
  writeBytes(2, "AB\tC");  // the tab does not count
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 3);
  writeByte(2, '\n');  // nor does a line feed reset it
  writeByte(2, 'D');
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 4);
  writeBytes(2, "xy\r\nabc");
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 3);
  writeByte(2, '\r');
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 0);
  writeBytes(2, std::string(300, '-'));  // wraps at 256
  ASSERT_TRUE(channelInfo(2, &info));
  EXPECT_EQ(info.column, 300 - 256);
  EXPECT_FALSE(channelInfo(3, &info));
}

TEST_F(ChannelTest, AGoodRunReplacesTheReportWhole) {
  put("REPORT.TXT", std::string(5000, 'o'));
  openFile("O", 2, "REPORT.TXT");
  writeBytes(2, "NEW REPORT\r\n");
  EXPECT_EQ(get("REPORT.TXT").size(), 5000u);  // untouched before the first block
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), "NEW REPORT\r\n");  // no byte 26, nothing of the old
}

TEST_F(ChannelTest, AFailedRunKeepsTheReportItNeverWrote) {
  put("CALLERS.LOG", "A\r\n");
  put("REPORT.TXT", "LAST WEEK'S REPORT\r\n");
  openFile("I", 1, "CALLERS.LOG");
  openFile("O", 2, "REPORT.TXT");
  readItem(1);
  EXPECT_EQ(errorOf([] { readItem(1); }), 62);
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), "LAST WEEK'S REPORT\r\n");
  EXPECT_EQ(fs_.calls(FileOperation::truncate), 0);
}

TEST_F(ChannelTest, ANewReportThatGotNothingIsEmpty) {
  openFile("O", 2, "REPORT.TXT");
  closeAll();
  EXPECT_TRUE(exists("REPORT.TXT"));
  EXPECT_EQ(get("REPORT.TXT"), "");
}

TEST_F(ChannelTest, AShortWriteClosesTheChannelAndKeepsWhatWasStored) {
  put("REPORT.TXT", "OLD OLD OLD");
  openFile("O", 2, "REPORT.TXT");
  const std::string sent(kW + 600, 'r');
  fs_.injectFault(FileOperation::write, 1, FileFailure::none, 100);
  EXPECT_EQ(errorOf([&] { writeBytes(2, sent); }), 61);
  EXPECT_EQ(findChannel(2), nullptr);
  EXPECT_EQ(errorOf([] { writeByte(2, 'x'); }), 52);
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), std::string(100, 'r'));
}

struct WriteFaultCase {
  const char* what;
  FileOperation operation;
  int nth;
  FileFailure failure;
  std::size_t stored;
  int error;
  std::string left;  // the file afterwards
};

TEST_F(ChannelTest, AFailedWriteClosesTheChannelAndLosesNothingWritten) {
  std::string sent;
  for (std::size_t i = 0; i < 2 * kW + 100; ++i) sent += static_cast<char>('a' + i % 26);
  const std::string firstBlock = sent.substr(0, kW);
  const WriteFaultCase cases[] = {
      {"disk full", FileOperation::write, 2, FileFailure::noSpace, 0, 61, firstBlock},
      {"quota", FileOperation::write, 2, FileFailure::noSpace, 10, 61, sent.substr(0, kW + 10)},
      {"too large", FileOperation::write, 2, FileFailure::noSpace, 0, 61, firstBlock},
      {"I/O error", FileOperation::write, 2, FileFailure::deviceError, 0, 75, firstBlock},
      {"locked", FileOperation::write, 2, FileFailure::sharingConflict, 0, 70, firstBlock},
      {"first block short", FileOperation::write, 1, FileFailure::none, kW - 1, 61,
       sent.substr(0, kW - 1)},
      {"truncate refused", FileOperation::truncate, 1, FileFailure::deviceError, 0, 75, "OLD"},
  };
  for (const WriteFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    put("REPORT.TXT", "OLD");
    openFile("O", 2, "REPORT.TXT");
    fs_.injectFault(c.operation, c.nth, c.failure, c.stored);
    EXPECT_EQ(errorOf([&] { writeBytes(2, sent); }), c.error);
    EXPECT_EQ(findChannel(2), nullptr);
    EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
    EXPECT_EQ(get("REPORT.TXT"), c.left);
  }
}

TEST_F(ChannelTest, AFailedLastBlockIsReportedByCloseAll) {
  put("CALLERS.LOG", "A\r\n");
  openFile("O", 2, "REPORT.TXT");
  openFile("I", 3, "CALLERS.LOG");
  writeBytes(2, "last line");
  fs_.injectFault(FileOperation::write, 1, FileFailure::noSpace);
  EXPECT_EQ(errorOf([] { closeAll(); }), 61);
  EXPECT_EQ(findChannel(2), nullptr);
  EXPECT_NE(findChannel(3), nullptr);  // left for the next closeAll
  EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
  EXPECT_EQ(findChannel(3), nullptr);
  EXPECT_EQ(fs_.calls(FileOperation::write), 1);  // the failed block is not written again
}

TEST_F(ChannelTest, FlushFileWritesTheHeldBytesAndKeepsTheChannelOpen) {
  put("REPORT.TXT", "LAST WEEK'S REPORT");
  openFile("O", 2, "REPORT.TXT");
  flushFile(2);  // nothing held: the old content stays, as at a close
  EXPECT_EQ(get("REPORT.TXT"), "LAST WEEK'S REPORT");
  writeBytes(2, "NEW\r\n");
  flushFile(2);
  EXPECT_EQ(get("REPORT.TXT"), "NEW\r\n");
  flushFile(2);  // nothing held again: no write
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{5}));
  ASSERT_NE(findChannel(2), nullptr);
  writeBytes(2, "MORE");
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), "NEW\r\nMORE");
  EXPECT_EQ(fs_.calls(FileOperation::truncate), 1);
}

TEST_F(ChannelTest, AFailedFlushFileClosesTheChannelLikeAFailedBlock) {
  put("CALLERS.LOG", "A\r\n");
  openFile("I", 1, "CALLERS.LOG");
  const WriteFaultCase cases[] = {
      {"disk full", FileOperation::write, 2, FileFailure::noSpace, 0, 61, std::string(kW, 'r')},
      {"short", FileOperation::write, 2, FileFailure::none, 7, 61, std::string(kW + 7, 'r')},
      {"I/O error", FileOperation::write, 2, FileFailure::deviceError, 0, 75, std::string(kW, 'r')},
      {"truncate refused", FileOperation::truncate, 1, FileFailure::deviceError, 0, 75, "OLD"},
  };
  for (const WriteFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    put("REPORT.TXT", "OLD");
    openFile("O", 2, "REPORT.TXT");
    fs_.injectFault(c.operation, c.nth, c.failure, c.stored);
    // One whole write goes out at its next byte; the flush writes the rest.
    const int failure = errorOf([] {
      writeBytes(2, std::string(kW + 88, 'r'));
      flushFile(2);
    });
    EXPECT_EQ(failure, c.error);
    EXPECT_EQ(findChannel(2), nullptr);
    EXPECT_EQ(get("REPORT.TXT"), c.left);
  }
  EXPECT_EQ(errorOf([] { flushFile(1); }), 54);
  EXPECT_EQ(errorOf([] { flushFile(2); }), 52);
  EXPECT_EQ(errorOf([] { flushFile(0); }), 52);
}

TEST_F(ChannelTest, AFailedCloseOfTheReportIsReported) {
  openFile("O", 2, "REPORT.TXT");
  writeBytes(2, "x");
  fs_.injectFault(FileOperation::close, 1, FileFailure::deviceError);
  EXPECT_EQ(errorOf([] { closeAll(); }), 75);
  EXPECT_EQ(findChannel(2), nullptr);
}

// ---------------------------------------------------------------------------
// Character devices.

TEST_F(ChannelTest, ACharacterDeviceGetsAOneByteBuffer) {
  openFile("O", 2, kDevice);
  const FileChannel* channel = findChannel(2);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->isDevice);
  EXPECT_EQ(channel->output.capacity(), 1u);
  EXPECT_FALSE(channel->truncatePending);
  writeBytes(2, "AB");
  EXPECT_EQ(fs_.calls(FileOperation::write), 1);  // A out, B held
  writeByte(2, 26);                               // dropped
  EXPECT_EQ(fs_.calls(FileOperation::write), 1);
  endOutputStatement(2);
  EXPECT_EQ(fs_.calls(FileOperation::write), 2);
  endOutputStatement(2);  // nothing held
  EXPECT_EQ(fs_.calls(FileOperation::write), 2);
  writeByte(2, 'C');
  closeAll();
  EXPECT_EQ(fs_.calls(FileOperation::write), 3);
  EXPECT_EQ(fs_.writeSizes(), (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(*memory_.file(kDevicePath), "ABC");
}

TEST_F(ChannelTest, ADeviceWriteFailureIsADeviceError) {
  openFile("O", 2, kDevice);
  writeByte(2, 'A');
  fs_.injectFault(FileOperation::write, 1, FileFailure::noSpace);
  EXPECT_EQ(errorOf([] { endOutputStatement(2); }), 57);
  EXPECT_EQ(findChannel(2), nullptr);
  openFile("O", 2, kDevice);
  writeByte(2, 'A');
  fs_.injectFault(FileOperation::write, 1, FileFailure::none, 0);
  EXPECT_EQ(errorOf([] { writeByte(2, 'B'); }), 57);
}

TEST_F(ChannelTest, ADeviceAsTheLogReadsAsEmptyAndMayBeOpenedTwice) {
  openFile("I", 1, kDevice);
  EXPECT_TRUE(findChannel(1)->isDevice);
  EXPECT_EQ(endOfFile(1), -1);
  EXPECT_EQ(errorOf([] { readItem(1); }), 62);
  // Neither the name test nor the same-file test concerns devices.
  EXPECT_EQ(errorOf([] { openFile("O", 2, kDevice); }), kOk);
  closeAll();
  openFile("I", 1, kDevice);
  fs_.injectFault(FileOperation::read, 1, FileFailure::deviceError);
  EXPECT_EQ(errorOf([] { endOfFile(1); }), 57);
}

TEST_F(ChannelTest, CloseAllWithNothingOpenDoesNothing) {
  EXPECT_EQ(errorOf([] { closeAll(); }), kOk);
  EXPECT_EQ(fs_.calls(FileOperation::close), 0);
}

// ---------------------------------------------------------------------------
// A break while files are opened and written.

// An open that waits (a FIFO) and is cut short by a signal, without a
// break, is simply made again.
TEST_F(ChannelBreakTest, AnInterruptedOpenIsMadeAgain) {
  put("CALLERS.LOG", "A\r\n");
  fs_.injectFault(FileOperation::openForReading, 1, FileFailure::interrupted);
  openFile("I", 1, "CALLERS.LOG");
  EXPECT_EQ(fs_.calls(FileOperation::openForReading), 2);
  fs_.injectFault(FileOperation::create, 1, FileFailure::interrupted);
  openFile("O", 2, "NEW.TXT");
  closeAll();
  EXPECT_TRUE(exists("NEW.TXT"));

  // With a break requested, the interrupted open raises it.
  fs_.injectFault(FileOperation::openForReading, 1, FileFailure::interrupted);
  terminal_.breakAtLook = terminal_.breakLooks + 1;
  EXPECT_TRUE(breaks([] { openFile("I", 1, "CALLERS.LOG"); }));
  EXPECT_EQ(findChannel(1), nullptr);
}

// A folder listing that a request cuts short (a long one, listed for a
// name that is not there as typed) is made again; with a break requested
// meanwhile, the break is raised instead.
TEST_F(ChannelBreakTest, AnInterruptedListingIsMadeAgain) {
  put("callers.log", "A\r\n");
  const int before = fs_.calls(FileOperation::listDirectory);
  fs_.injectFault(FileOperation::listDirectory, 1, FileFailure::interrupted);
  openFile("I", 1, "CALLERS.LOG");
  EXPECT_EQ(fs_.calls(FileOperation::listDirectory), before + 2);
  closeAll();

  fs_.injectFault(FileOperation::listDirectory, 1, FileFailure::interrupted);
  terminal_.breakAtLook = terminal_.breakLooks + 1;
  EXPECT_TRUE(breaks([] { openFile("I", 1, "CALLERS.LOG"); }));
  EXPECT_EQ(findChannel(1), nullptr);
}

// A block of the report is a point where a requested break is raised; the
// block stays held, and the close writes it out.
TEST_F(ChannelBreakTest, ABreakAtABlockOfTheReportKeepsItForTheClose) {
  put("REPORT.TXT", "OLD");
  openFile("O", 2, "REPORT.TXT");
  const std::string sent(kW + 88, 'r');
  terminal_.breakRequested = true;
  EXPECT_TRUE(breaks([&] { writeBytes(2, sent); }));
  EXPECT_TRUE(fs_.writeSizes().empty());
  closeAll();
  EXPECT_EQ(get("REPORT.TXT"), std::string(kW, 'r'));
}

// A write that a signal cuts short (a pipe, a FIFO, a device that waits)
// goes on with the bytes it did not store, each byte written once; a break
// requested meanwhile is raised instead, and the rest stays held for the
// stop's close.
TEST_F(ChannelBreakTest, AnInterruptedWriteGoesOnWithItsRestOrBreaks) {
  struct Case {
    std::size_t stored;  // bytes of the block stored before the cut
    bool breakMeanwhile;
  };
  std::string sent;
  for (std::size_t i = 0; i < kW + 88; ++i) sent += static_cast<char>('a' + i % 26);
  for (const Case c :
       {Case{0, false}, Case{100, false}, Case{0, true}, Case{100, true}, Case{kW - 1, true}}) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", break " << c.breakMeanwhile);
    put("REPORT.TXT", "OLD");
    openFile("O", 2, "REPORT.TXT");
    fs_.injectFault(FileOperation::write, 1, FileFailure::interrupted, c.stored);
    // The block's own look comes first; the look after the cut, second.
    if (c.breakMeanwhile) terminal_.breakAtLook = terminal_.breakLooks + 2;
    EXPECT_EQ(breaks([&] { writeBytes(2, sent); }), c.breakMeanwhile);
    if (c.breakMeanwhile) {
      // The bytes stored stay stored; the rest is held (the file cannot be
      // read while the channel holds it on every host).
      ASSERT_NE(findChannel(2), nullptr);
      const OutputBuffer& held = findChannel(2)->output;
      ASSERT_EQ(held.size(), kW - c.stored);
      EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(held.data()), held.size()) ==
                  std::string_view(sent).substr(c.stored, kW - c.stored));
      closeAll();
      EXPECT_EQ(get("REPORT.TXT"), sent.substr(0, kW));
    } else {
      closeAll();
      EXPECT_EQ(get("REPORT.TXT"), sent);
    }
  }
}

// The close of a break stop writes out a disk file's held bytes; of a file
// that takes only some at once (a pipe nobody reads) it writes those, drops
// the rest without an error, and closes every channel all the same.
TEST_F(ChannelBreakTest, TheCloseWithoutWaitingDropsWhatAFileDoesNotTakeAtOnce) {
  struct Case {
    std::optional<std::size_t> takenAtOnce;
    std::size_t expected;
  };
  for (const Case c : {Case{std::nullopt, 300}, Case{120, 120}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << "expected " << c.expected);
    put("REPORT.TXT", "OLD");
    put("CALLERS.LOG", "A\r\n");
    openFile("I", 1, "CALLERS.LOG");
    openFile("O", 2, "REPORT.TXT");
    const std::string sent(300, 'r');
    writeBytes(2, sent);
    fs_.takeAtOnce(c.takenAtOnce);
    const int before = fs_.callsWithoutWaiting();
    EXPECT_EQ(errorOf([] { closeAllWithoutWaiting(); }), kOk);
    EXPECT_EQ(fs_.callsWithoutWaiting(), before + 1);
    EXPECT_EQ(get("REPORT.TXT"), sent.substr(0, c.expected));
    EXPECT_EQ(findChannel(1), nullptr);
    EXPECT_EQ(findChannel(2), nullptr);
    fs_.takeAtOnce(std::nullopt);
  }
}

}  // namespace
}  // namespace folvane
