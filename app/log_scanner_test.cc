#include "app/log_scanner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "platform/file_system_memory_fake.h"
#include "runtime/item_reader.h"
#include "tests/support/in_process_run.h"
#include "tests/support/memory_files.h"

namespace folvane {
namespace {

using namespace std::string_literals;

// The kinds of log the scan must read alike with and without the block
// maps: each a way the bytes send items to the byte rule, or cut them
// where the maps do not reach.
enum class Kind {
  clean,
  commas,
  quotes,
  carriageReturnsOnly,
  mixedLineEnds,
  nuls,
  ctrlZ,
  noOpeningLine,
  longItems,
  endsOnAHeader,
  nameWithoutCalled,
  uploadWithoutAt,
  quotesThenClean,  // blocks the maps do not serve, then blocks they do
};
constexpr Kind kKinds[] = {Kind::clean,
                           Kind::commas,
                           Kind::quotes,
                           Kind::carriageReturnsOnly,
                           Kind::mixedLineEnds,
                           Kind::nuls,
                           Kind::ctrlZ,
                           Kind::noOpeningLine,
                           Kind::longItems,
                           Kind::endsOnAHeader,
                           Kind::nameWithoutCalled,
                           Kind::uploadWithoutAt,
                           Kind::quotesThenClean};

// A log of about `callers` callers of the kind, from the seed.
std::string makeLog(Kind kind, int callers, unsigned seed) {
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* const names[] = {"ROGER JONES", "MARK SMITH", "KENNY SCOTT", "ANN LEE", "CAROL UP"};
  std::string end = "\r\n";
  std::string log;
  const auto line = [&](const std::string& text) {
    log += text;
    if (kind == Kind::carriageReturnsOnly) {
      log += "\r";
    } else if (kind == Kind::mixedLineEnds) {
      const char* const ends[] = {"\r\n", "\r", "\n", "\n\r", "\r\n\n"};
      log += ends[pick(5)];
    } else {
      log += end;
    }
  };
  if (kind != Kind::noOpeningLine) {
    line("            This callers log was started 01-02-1994 10:00:00. <<<");
  }
  line("");
  for (int c = 1; c <= callers; ++c) {
    line("******************* CALLER #" + std::to_string(c) + " *******************");
    std::string name = names[pick(5)];
    if (kind == Kind::commas && pick(4) == 0) name = "SMITH, JOHN";
    if (kind == Kind::nameWithoutCalled && c == callers / 2) {
      line(name + " came at 10:06:35");
      continue;
    }
    line(name + " called at 10:06:35 on 01-02-1994");
    line("Connected at 14400 bps using Node " + std::to_string(pick(8)));
    if (kind == Kind::quotes && pick(3) == 0) line("From \"AUSTIN, TX\" Uploaded X at 1");
    if (kind == Kind::quotesThenClean && c < callers / 2) {
      for (int q = 0; q < 6; ++q) line("\"From\", \"AUSTIN\", \"TX\"");
    }
    if (kind == Kind::nuls && pick(3) == 0)
      line("From AU"s + '\0' + "STIN Uploa"s + '\0' + "ded Q.ZIP at 2");
    if (kind == Kind::longItems && pick(5) == 0) line(std::string(33000 + pick(200), 'L'));
    if (kind == Kind::longItems && pick(5) == 0)
      line("Uploaded " + std::string(3000, 'F') + " at 3");
    const int uploads = pick(4);
    for (int u = 0; u < uploads; ++u) {
      if (kind == Kind::uploadWithoutAt && c == callers / 2) {
        line("Uploaded BROKEN.ZIP");
        continue;
      }
      line("Uploaded F" + std::to_string(pick(40)) + ".ZIP at 08:2" + std::to_string(u) +
           ", 1200 bytes");
    }
    if (kind == Kind::commas) line("Read messages, conference 10, CALLER #, 0 new");
    line("Time on line: 12 minutes, 16 seconds");
    if (pick(20) == 0) line("*** This callers log was ended Dec 31 1994 23:59!<<<<<<<<<<<<");
  }
  if (kind == Kind::endsOnAHeader) {
    line("******************* CALLER #0 *******************");
  } else {
    line("*** This callers log was ended Dec 31 1994 23:59!<<<<<<<<<<<<");
  }
  if (kind == Kind::ctrlZ)
    log +=
        "\x1a"
        "CALLER # after the end\r\n";
  return log;
}

struct Outcome {
  int status = -1;
  std::string console;
  std::string report;
};

Outcome runOn(const std::string& log, std::size_t chunk, bool maps) {
  MemoryFileSystem memory;
  memory.readChunk = chunk;
  const std::string folder = testsupport::kMemoryWorkingDirectory;
  memory.workingDirectory = folder;
  memory.addDirectory(folder);
  memory.addFile(folder + "/CALLERS.LOG", log);
  item_reader_detail::useBlockMaps(maps);
  const testsupport::InProcessRun run =
      testsupport::runInProcess(memory, ClockReading{1995, 1, 2, 3, 4, 5, 0});
  item_reader_detail::useBlockMaps(true);
  Outcome outcome{run.status, run.console, {}};
  if (const std::string* report = memory.file(folder + "/UPLOADS.TXT")) outcome.report = *report;
  return outcome;
}

// Every kind of log, read in blocks of several sizes and shifted across
// their boundaries by blanks before the first item (which the item rule
// drops): the run with the maps gives the console, the report and the
// status of the run by the byte rule alone, an error stop included.
TEST(LogScanner, TheBlockMapsGiveTheRunOfTheByteRule) {
  const std::size_t chunks[] = {65536, 4096, 1000, 97};
  int stops = 0;
  for (const Kind kind : kKinds) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
      const std::string log = makeLog(kind, kind == Kind::longItems ? 12 : 150, seed);
      for (const std::size_t chunk : chunks) {
        for (std::size_t shift = 0; shift<160; shift += chunk> 1000 ? 1 : 53) {
          SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", seed " +
                       std::to_string(seed) + ", blocks of " + std::to_string(chunk) +
                       ", shifted by " + std::to_string(shift));
          const std::string shifted = std::string(shift, ' ') + log;
          const Outcome byRule = runOn(shifted, chunk, false);
          const Outcome withMaps = runOn(shifted, chunk, true);
          ASSERT_EQ(withMaps.status, byRule.status);
          ASSERT_EQ(withMaps.console, byRule.console);
          ASSERT_EQ(withMaps.report, byRule.report);
          if (byRule.status != 0) ++stops;
          if (kind == Kind::clean) {
            ASSERT_EQ(byRule.status, 0) << byRule.console;
          }
          if (chunk > 1000 && shift >= 3) shift += 10;  // a few shifts near each end
        }
      }
    }
  }
  EXPECT_GT(stops, 0) << "no log ended in an error stop";
}

// Items that end at every place of a block, by blocks of every size from
// shorter than a line to a few lines: a caller's name, cut where it stands
// in one block, must still be the name of uploads read after the next block
// came in, and every other item must come out as the byte rule reads it.
TEST(LogScanner, ItemsAtEveryPlaceOfABlockGiveTheRunOfTheByteRule) {
  std::string log = "            This callers log was started 01-02-1994 10:00:00. <<<\r\n";
  const char* const names[] = {"ANN LEE", "MARK SMITH", "KENNY SCOTT"};
  for (int c = 0; c < 12; ++c) {
    log += "**** CALLER #" + std::to_string(c) + " ****\r\n";
    log += std::string(names[c % 3]) + " called at 10:0" + std::to_string(c % 10) + "\r\n";
    for (int u = 0; u <= c % 4; ++u) {
      log +=
          "Uploaded F" + std::to_string(c * 10 + u) + ".ZIP at 08:2" + std::to_string(u) + "\r\n";
    }
  }
  log += "*** This callers log was ended Dec 31 1994 23:59!<<<<<<<<<<<<\r\n";
  for (std::size_t chunk = 20; chunk <= 160; ++chunk) {
    SCOPED_TRACE("blocks of " + std::to_string(chunk));
    const Outcome byRule = runOn(log, chunk, false);
    const Outcome withMaps = runOn(log, chunk, true);
    ASSERT_EQ(byRule.status, 0) << byRule.console;
    ASSERT_EQ(withMaps.status, byRule.status);
    ASSERT_EQ(withMaps.console, byRule.console);
    ASSERT_EQ(withMaps.report, byRule.report);
  }
}

// Each error stop the scan can meet ends the run at the same item, with the
// same console and no report, with the maps and without.
TEST(LogScanner, ErrorStopsComeAtTheSameItem) {
  // The place of an error stop is that of the failing call in the
  // scanner's source, by its line: the same for the same call, whichever
  // way the item came.
  struct Case {
    std::string log;
    int status;
    const char* place;
  };
  const std::string opening =
      "            This callers log was started 01-02-1994 10:00:00. <<<\r\n";
  const std::string caller = "**** CALLER #1 ****\r\nANN LEE called at 10:00\r\n";
  const Case cases[] = {
      {opening + caller + "Uploaded A.ZIP\r\nlast\r\n", 5, ":006A\r\n"},
      {opening + caller + "**** CALLER #2 ****\r\nno name here\r\nlast\r\n", 5, ":005D\r\n"},
      {opening + caller + "*** This callers log was ended Dec 31\r\n", 5, ":0073\r\n"},
      {"**** CALLER #1 ****\r\nANN called\r\n01-02-1994 10:00 using Node 1\r\n", 5, ":0051\r\n"},
      {opening + caller + "**** CALLER #2 ****\r\n", 62, ":004C\r\n"},
      {opening + caller + "**** CALLER #2 ****\r\n\x1a", 62, ":004C\r\n"},
      {opening, 62, ":004C\r\n"},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {65536u, 7u}) {
      SCOPED_TRACE(testing::PrintToString(c.log) + " in blocks of " + std::to_string(chunk));
      const Outcome byRule = runOn(c.log, chunk, false);
      const Outcome withMaps = runOn(c.log, chunk, true);
      EXPECT_EQ(byRule.status, c.status);
      EXPECT_NE(withMaps.console.find(c.place), std::string::npos) << withMaps.console;
      EXPECT_EQ(withMaps.status, byRule.status);
      EXPECT_EQ(withMaps.console, byRule.console);
      EXPECT_EQ(withMaps.report, byRule.report);
    }
  }
}

}  // namespace
}  // namespace folvane
