/*
 * Checks MemoryFileSystem through its public calls, comparing what they return with the entries
 * that the test put in. A fixture builds a small tree in memory anew for every test, and a test
 * that needs other entries makes a file system of its own. Two helpers, one reading a handle to
 * its end and one writing a string, turn the calls into values that fit one comparison. Locks last
 * until a handle is closed, so the order of opens and closes matters throughout. Results are
 * preset to values such as 99 or -1, so that a call that leaves them unset shows up.
 */
#include "platform/file_system_memory_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace folvane {
namespace {

// The whole content behind a handle, read in calls of `size` bytes; the
// sizes each call handed out go to `sizes`.
std::string readAll(FileSystem& fs, FileHandle handle, std::size_t size,
                    std::vector<std::size_t>* sizes = nullptr) {
  std::string out;
  // The size must not be zero: a read of no bytes would give a count of zero, which the loop takes
  // for the end.
  std::string buffer(size, '\0');
  for (;;) {
    // Preset anew for each call, so that a read that stores no count is not mistaken for the end
    // by a zero left from before.
    std::size_t got = 99;
    EXPECT_EQ(fs.read(handle, buffer.data(), size, &got), FileFailure::none);
    if (sizes != nullptr) sizes->push_back(got);
    // A count of zero alone ends the loop; a short one does not. The zero is already in `sizes` by
    // now, so that list ends with it.
    if (got == 0) return out;
    // The tail of the buffer beyond `got` may still hold bytes of an earlier, longer read, so it
    // is left out.
    out.append(buffer, 0, got);
  }
}

// Writes the bytes in one call and gives "" when it worked or "failed" when it did not. The kind
// of failure is lost, so a test that cares about it has to call the file system itself.
std::string write(FileSystem& fs, FileHandle handle, const std::string& bytes) {
  std::size_t written = 99;
  const FileFailure failure = fs.write(handle, bytes.data(), bytes.size(), &written);
  // All or nothing: a write that works takes every byte, and one that fails must still set the
  // count, to 0.
  EXPECT_EQ(written, failure == FileFailure::none ? bytes.size() : 0);
  return failure == FileFailure::none ? "" : "failed";
}

// GoogleTest makes a new object of this class for each test, so files changed or handles opened in
// one test never reach another.
class MemoryFileSystemTest : public ::testing::Test {
 protected:
  MemoryFileSystemTest() {
    // Brings in /bbs as well, just as the device below brings in /dev; the listing of the root
    // relies on both.
    fs_.addDirectory("/bbs/logs");
    // 25 bytes: 10 and 11 for the two texts and 2 for each line end. The count of bytes read is
    // checked against this.
    fs_.addFile("/bbs/CALLERS.LOG", "first line\r\nsecond line\r\n");
    fs_.addDevice("/dev/lpt1");
  }
  MemoryFileSystem fs_;
};

TEST_F(MemoryFileSystemTest, ReadsAFileInChunksOfAtMostReadChunk) {
  // The chunks lie on both sides of the 5-byte buffer. With 3 the chunk is the limit: eight reads
  // of 3, one of 1, then 0. With 7 the buffer is the limit: five reads of 5, then 0.
  for (const std::size_t chunk : {1, 3, 7, 1000}) {
    SCOPED_TRACE(chunk);
    fs_.readChunk = chunk;
    // The counter runs on over all rounds, so each round measures its own share as a difference.
    const std::size_t before = fs_.bytesRead;
    FileHandle handle = -1;
    // An assertion that ends the test, because the handle is not open after a failure and a call
    // on it would stop the whole process.
    ASSERT_EQ(fs_.openForReading("/bbs/CALLERS.LOG", &handle), FileFailure::none);
    std::vector<std::size_t> sizes;
    EXPECT_EQ(readAll(fs_, handle, 5, &sizes), "first line\r\nsecond line\r\n");
    EXPECT_EQ(fs_.bytesRead - before, 25u);
    EXPECT_EQ(sizes.back(), 0u);
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), std::min<std::size_t>(chunk, 5));
    EXPECT_EQ(fs_.close(handle), FileFailure::none);
  }
  EXPECT_EQ(fs_.openHandles(), 0u);
}

TEST_F(MemoryFileSystemTest, WritesOverTheContentFromTheStartUntilTruncated) {
  FileHandle handle = -1;
  ASSERT_EQ(fs_.openForWriting("/bbs/CALLERS.LOG", false, &handle), FileFailure::none);
  EXPECT_EQ(*fs_.file("/bbs/CALLERS.LOG"), "first line\r\nsecond line\r\n");  // untouched
  EXPECT_EQ(fs_.changes("/bbs/CALLERS.LOG"), 0u);
  // Replaces the first five bytes and leaves the handle at offset 5, where the next write goes on.
  EXPECT_EQ(write(fs_, handle, "FIRST"), "");
  EXPECT_EQ(fs_.changes("/bbs/CALLERS.LOG"), 1u);
  EXPECT_EQ(*fs_.file("/bbs/CALLERS.LOG"), "FIRST line\r\nsecond line\r\n");
  // Nine more bytes take the offset to 14. The content is now "FIRST and morecond line" with its
  // line end, until the truncate cuts it at 14.
  EXPECT_EQ(write(fs_, handle, " and more"), "");
  EXPECT_EQ(fs_.truncate(handle), FileFailure::none);
  EXPECT_EQ(*fs_.file("/bbs/CALLERS.LOG"), "FIRST and more");
  EXPECT_EQ(write(fs_, handle, std::string(30, 'x')), "");  // past the old end
  // The offset is 44, the end of the file, so nothing is cut; it still counts as a change. That
  // makes five: three writes and two truncates.
  EXPECT_EQ(fs_.truncate(handle), FileFailure::none);
  EXPECT_EQ(*fs_.file("/bbs/CALLERS.LOG"), "FIRST and more" + std::string(30, 'x'));
  EXPECT_EQ(fs_.close(handle), FileFailure::none);
  EXPECT_EQ(fs_.changes("/bbs/CALLERS.LOG"), 5u);

  // Created empty only with create set, in a folder that stands.
  EXPECT_EQ(fs_.openForWriting("/bbs/logs/NEW.TXT", false, &handle), FileFailure::notFound);
  // The refused open must not leave an empty entry behind.
  EXPECT_EQ(fs_.file("/bbs/logs/NEW.TXT"), nullptr);
  ASSERT_EQ(fs_.openForWriting("/bbs/logs/NEW.TXT", true, &handle), FileFailure::none);
  // The new entry is there as soon as the open returns, before anything is written.
  EXPECT_EQ(*fs_.file("/bbs/logs/NEW.TXT"), "");
  EXPECT_EQ(write(fs_, handle, "report"), "");
  EXPECT_EQ(fs_.close(handle), FileFailure::none);
  EXPECT_EQ(*fs_.file("/bbs/logs/NEW.TXT"), "report");
}

// Each handle only goes the way it was opened, as a descriptor does.
TEST_F(MemoryFileSystemTest, AHandleOnlyReadsOrWritesAsOpened) {
  FileHandle reading = -1;
  FileHandle writing = -1;
  ASSERT_EQ(fs_.openForReading("/bbs/CALLERS.LOG", &reading), FileFailure::none);
  EXPECT_EQ(write(fs_, reading, "x"), "failed");
  EXPECT_EQ(fs_.truncate(reading), FileFailure::other);
  // Has to come before the open for writing, which this handle's shared lock would refuse.
  EXPECT_EQ(fs_.close(reading), FileFailure::none);
  ASSERT_EQ(fs_.openForWriting("/bbs/CALLERS.LOG", false, &writing), FileFailure::none);
  char byte = 0;
  std::size_t got = 99;
  EXPECT_EQ(fs_.read(writing, &byte, 1, &got), FileFailure::other);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(fs_.close(writing), FileFailure::none);
  EXPECT_EQ(*fs_.file("/bbs/CALLERS.LOG"), "first line\r\nsecond line\r\n");
  // Refused writes and truncates do not count as changes.
  EXPECT_EQ(fs_.changes("/bbs/CALLERS.LOG"), 0u);
}

TEST_F(MemoryFileSystemTest, ADeviceReadsEmptyAndKeepsWhatIsWritten) {
  FileHandle handle = -1;
  ASSERT_EQ(fs_.openForWriting("/dev/lpt1", false, &handle), FileFailure::none);
  FileHandle second = -1;  // never locked
  ASSERT_EQ(fs_.openForWriting("/dev/lpt1", false, &second), FileFailure::none);
  // Both handles add to the end of the same bytes. If each wrote at an offset of its own, "two"
  // would land on top of "one ".
  EXPECT_EQ(write(fs_, handle, "one "), "");
  EXPECT_EQ(write(fs_, second, "two"), "");
  EXPECT_EQ(fs_.truncate(handle), FileFailure::other);
  FileStatus status;
  EXPECT_EQ(fs_.status(handle, &status), FileFailure::none);
  EXPECT_TRUE(status.isCharDevice);
  EXPECT_FALSE(status.isRegular);
  EXPECT_EQ(fs_.close(handle), FileFailure::none);
  EXPECT_EQ(fs_.close(second), FileFailure::none);
  EXPECT_EQ(*fs_.file("/dev/lpt1"), "one two");
  ASSERT_EQ(fs_.openForReading("/dev/lpt1", &handle), FileFailure::none);
  // What was written is seen through file(), never through a read of the device.
  EXPECT_EQ(readAll(fs_, handle, 16), "");
  EXPECT_EQ(fs_.close(handle), FileFailure::none);
}

TEST_F(MemoryFileSystemTest, StatusTellsFilesFoldersAndDevicesApart) {
  struct Case {
    const char* path;
    bool isDirectory;
    bool isCharDevice;
    bool isRegular;
  };
  const Case cases[] = {
      {"/", true, false, false},
      {"/bbs", true, false, false},
      {"/bbs/logs/", true, false, false},
      {"/bbs/CALLERS.LOG", false, false, true},
      {"//bbs//CALLERS.LOG", false, false, true},
      {"/dev/lpt1", false, true, false},
  };
  // Kept in the order of the cases, so that 3 and 4 are the two spellings of CALLERS.LOG; that
  // comparison has to come before the sort.
  std::vector<std::uint64_t> inodes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileStatus status;
    ASSERT_EQ(fs_.statusOfPath(c.path, &status), FileFailure::none);
    EXPECT_EQ(status.isDirectory, c.isDirectory);
    EXPECT_EQ(status.isCharDevice, c.isCharDevice);
    EXPECT_EQ(status.isRegular, c.isRegular);
    // All entries share one device number, so the inode alone has to tell them apart.
    EXPECT_EQ(status.device, 1u);
    inodes.push_back(status.inode);
  }
  // One entry, one inode, whichever path names it; the handle agrees.
  EXPECT_EQ(inodes[3], inodes[4]);
  // unique drops only neighbours that are equal, hence the sort. Six paths name five entries, so
  // five inodes remain.
  std::sort(inodes.begin(), inodes.end());
  EXPECT_EQ(std::unique(inodes.begin(), inodes.end()) - inodes.begin(), 5);
  FileHandle handle = -1;
  ASSERT_EQ(fs_.openForReading("/bbs/CALLERS.LOG", &handle), FileFailure::none);
  FileStatus byHandle;
  FileStatus byPath;
  EXPECT_EQ(fs_.status(handle, &byHandle), FileFailure::none);
  EXPECT_EQ(fs_.statusOfPath("/bbs/CALLERS.LOG", &byPath), FileFailure::none);
  EXPECT_EQ(byHandle.inode, byPath.inode);
  EXPECT_EQ(fs_.close(handle), FileFailure::none);
}

TEST_F(MemoryFileSystemTest, ListsTheNamesDirectlyInAFolder) {
  fs_.addFile("/bbs/logs/OLD.LOG", "");
  // Brings in the folder "deeper", which the listing must name without naming the X inside it.
  fs_.addFile("/bbs/logs/deeper/X", "");
  fs_.addFile("/bbsx", "");  // shares the folder's name as a prefix
  // Something stale to begin with: a listing replaces what the vector held and does not add to it.
  std::vector<std::string> names = {"left over"};
  EXPECT_EQ(fs_.listDirectory("/bbs", &names), FileFailure::none);
  // Sorted so that the check does not rest on the order of the listing. Strings compare by byte,
  // which puts capitals before small letters.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CALLERS.LOG", "logs"}));
  EXPECT_EQ(fs_.listDirectory("/bbs/logs/", &names), FileFailure::none);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"OLD.LOG", "deeper"}));
  EXPECT_EQ(fs_.listDirectory("/", &names), FileFailure::none);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bbs", "bbsx", "dev"}));
}

// What the host answers for paths that name nothing, or go through a file.
TEST_F(MemoryFileSystemTest, PathsThatNameNothingFailAsTheHostsDo) {
  constexpr FileFailure ok = FileFailure::none;
  constexpr FileFailure notFound = FileFailure::notFound;
  constexpr FileFailure noSuchFolder = FileFailure::noSuchFolder;
  constexpr FileFailure isFolder = FileFailure::isFolder;
  // One row gives the expected answer of five calls for the same path.
  struct Case {
    const char* path;
    FileFailure read;      // openForReading
    FileFailure existing;  // openForWriting without create
    FileFailure create;    // openForWriting with create
    FileFailure status;    // statusOfPath
    FileFailure list;      // listDirectory
  };
  // Create makes the last name only, never a folder on the way, so /missing/NONE.LOG stays
  // notFound. The small-letter callers.log can be created because it is a different name from
  // CALLERS.LOG.
  const Case cases[] = {
      {"/bbs/NONE.LOG", notFound, notFound, ok, notFound, notFound},
      {"/bbs/callers.log", notFound, notFound, ok, notFound, notFound},
      {"/missing/NONE.LOG", notFound, notFound, notFound, notFound, notFound},
      {"/missing/deeper/NONE.LOG", notFound, notFound, notFound, notFound, notFound},
      {"/bbs/CALLERS.LOG/X", noSuchFolder, noSuchFolder, noSuchFolder, noSuchFolder, noSuchFolder},
      {"/bbs/CALLERS.LOG/X/Y", noSuchFolder, noSuchFolder, noSuchFolder, noSuchFolder,
       noSuchFolder},
      {"/bbs/CALLERS.LOG", ok, ok, ok, ok, noSuchFolder},
      {"/bbs/logs", ok, isFolder, isFolder, ok, ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new file system for each row, since the open with create may add a file. That open also
    // comes last within the row, after the calls that expect the path to be missing.
    MemoryFileSystem fs;
    fs.addDirectory("/bbs/logs");
    fs.addFile("/bbs/CALLERS.LOG", "x");
    FileStatus status;
    EXPECT_EQ(fs.statusOfPath(c.path, &status), c.status);
    std::vector<std::string> names;
    EXPECT_EQ(fs.listDirectory(c.path, &names), c.list);
    FileHandle handle = -1;
    EXPECT_EQ(fs.openForReading(c.path, &handle), c.read);
    if (c.read == ok) {
      // Closed at once, or its lock would refuse the opens for writing that follow. The condition
      // matters too: without an open there is no handle to close.
      EXPECT_EQ(fs.close(handle), ok);
    }
    EXPECT_EQ(fs.openForWriting(c.path, false, &handle), c.existing);
    if (c.existing == ok) {
      EXPECT_EQ(fs.close(handle), ok);
    }
    EXPECT_EQ(fs.openForWriting(c.path, true, &handle), c.create);
    if (c.create == ok) {
      EXPECT_EQ(fs.close(handle), ok);
    }
    EXPECT_EQ(fs.openHandles(), 0u);
  }
  // A folder opened for reading is no file to read.
  FileHandle handle = -1;
  ASSERT_EQ(fs_.openForReading("/bbs", &handle), FileFailure::none);
  char byte = 0;
  std::size_t got = 99;
  EXPECT_EQ(fs_.read(handle, &byte, 1, &got), FileFailure::isFolder);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(fs_.close(handle), FileFailure::none);
}

// Shared locks for reading, an exclusive one for writing, each until its
// handle is closed; a refused open leaves the file as it was.
TEST_F(MemoryFileSystemTest, OpensLockAgainstEachOther) {
  // `second` is the answer expected while the first handle is still open.
  struct Case {
    const char* what;
    bool firstWrites;
    bool secondWrites;
    FileFailure second;
  };
  const Case cases[] = {
      {"two readers", false, false, FileFailure::none},
      {"a writer after a reader", false, true, FileFailure::sharingConflict},
      {"a reader after a writer", true, false, FileFailure::sharingConflict},
      {"two writers", true, true, FileFailure::sharingConflict},
  };
  // Readers spell the path with extra slashes and writers do not, so a conflict is found only if
  // locks go by the entry and not by the text of the path.
  const auto open = [this](bool writing, FileHandle* handle) {
    return writing ? fs_.openForWriting("/bbs/CALLERS.LOG", true, handle)
                   : fs_.openForReading("//bbs/CALLERS.LOG/", handle);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHandle first = -1;
    FileHandle second = -1;
    ASSERT_EQ(open(c.firstWrites, &first), FileFailure::none);
    EXPECT_EQ(open(c.secondWrites, &second), c.second);
    // A refused open adds no handle.
    EXPECT_EQ(fs_.openHandles(), c.second == FileFailure::none ? 2u : 1u);
    if (c.second == FileFailure::none) {
      EXPECT_EQ(fs_.close(second), FileFailure::none);
    }
    EXPECT_EQ(fs_.close(first), FileFailure::none);
    // The same open that may have been refused above must work once the first handle is gone.
    ASSERT_EQ(open(c.secondWrites, &second), FileFailure::none) << "after the close";
    EXPECT_EQ(fs_.close(second), FileFailure::none);
    EXPECT_EQ(*fs_.file("/bbs/CALLERS.LOG"), "first line\r\nsecond line\r\n");
  }
  // Another file is not locked by these.
  FileHandle log = -1;
  FileHandle other = -1;
  ASSERT_EQ(fs_.openForWriting("/bbs/CALLERS.LOG", false, &log), FileFailure::none);
  EXPECT_EQ(fs_.openForWriting("/bbs/UPLOADS.TXT", true, &other), FileFailure::none);
  EXPECT_EQ(fs_.close(other), FileFailure::none);
  EXPECT_EQ(fs_.close(log), FileFailure::none);
}

// Paths below a drive root, as a host with drive letters names them; the
// working directory is what the test sets.
TEST_F(MemoryFileSystemTest, KeepsDriveRootsBesideTheSlashRoot) {
  // Made without the fixture's tree, so that the slash root is empty and any drive root listed in
  // it by mistake would show.
  MemoryFileSystem fs;
  fs.workingDirectory = "C:/BBS";
  fs.addFile("C:/BBS/CALLERS.LOG", "log");
  fs.addFile("D:/CALLERS.LOG", "other");
  std::string here;
  EXPECT_EQ(fs.currentDirectory(&here), FileFailure::none);
  EXPECT_EQ(here, "C:/BBS");
  std::vector<std::string> names;
  EXPECT_EQ(fs.listDirectory("C:/", &names), FileFailure::none);
  EXPECT_EQ(names, std::vector<std::string>{"BBS"});
  EXPECT_EQ(fs.listDirectory("D:/", &names), FileFailure::none);
  EXPECT_EQ(names, std::vector<std::string>{"CALLERS.LOG"});
  EXPECT_EQ(fs.listDirectory("/", &names), FileFailure::none);
  // Drive roots stand beside "/" and are not entries in it.
  EXPECT_TRUE(names.empty());
  FileStatus status;
  EXPECT_EQ(fs.statusOfPath("C:/", &status), FileFailure::none);
  EXPECT_TRUE(status.isDirectory);
  // No path added here lies below E:, so that root does not exist.
  EXPECT_EQ(fs.statusOfPath("E:/", &status), FileFailure::notFound);
  FileHandle handle = -1;
  ASSERT_EQ(fs.openForReading("C:/BBS/CALLERS.LOG", &handle), FileFailure::none);
  EXPECT_EQ(readAll(fs, handle, 8), "log");
  EXPECT_EQ(fs.close(handle), FileFailure::none);
  // The same file name on two drives stays two files.
  EXPECT_EQ(*fs.file("D:/CALLERS.LOG"), "other");
}

// Adding an entry makes the folders on the way; a folder added again keeps
// what it holds; a file added again replaces the old one.
TEST_F(MemoryFileSystemTest, AddingEntriesMakesTheFoldersOnTheWay) {
  fs_.addFile("/a/b/c/FILE", "one");
  FileStatus status;
  ASSERT_EQ(fs_.statusOfPath("/a/b", &status), FileFailure::none);
  EXPECT_TRUE(status.isDirectory);
  fs_.addDirectory("/a/b/");
  EXPECT_EQ(*fs_.file("/a/b/c/FILE"), "one");
  ASSERT_EQ(fs_.statusOfPath("/a/b/c/FILE", &status), FileFailure::none);
  // Remembered to show that adding the file again makes a new entry with a new inode, not the old
  // entry with other bytes.
  const std::uint64_t inode = status.inode;
  fs_.addFile("/a/b/c/FILE", "two");
  EXPECT_EQ(*fs_.file("/a/b/c/FILE"), "two");
  ASSERT_EQ(fs_.statusOfPath("/a/b/c/FILE", &status), FileFailure::none);
  EXPECT_NE(status.inode, inode);
  EXPECT_EQ(fs_.file("/a/b"), nullptr);  // a folder has no bytes
}

}  // namespace
}  // namespace folvane
