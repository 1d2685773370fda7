/*
 * Drives the writer with a recording output and compares exact bytes. Each screen operation must
 * stay pending until flush, which turns all that was collected into one write. The restore and
 * suspend texts take their own path: they arrive without a flush and leave no write behind.
 */
#include "platform/vt_screen_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace folvane {
namespace {

struct RecordedOutput final : VtOutput {
  std::vector<std::string> writes;
  // A start value other than the empty text tells a text cleared by a call from one never set.
  std::string restore = "unset";
  std::string suspend = "unset";
  void write(std::string_view bytes) override { writes.emplace_back(bytes); }
  void setRestoreText(std::string_view bytes) override { restore = bytes; }
  void setSuspendText(std::string_view bytes) override { suspend = bytes; }
};

TEST(VtScreenWriter, EachOperationIsItsSequence) {
  struct Case {
    const char* what;
    std::function<void(ScreenDevice&)> call;
    std::string bytes;
  };
  const Case cases[] = {
      {"cursor", [](ScreenDevice& d) { d.cursorTo(1, 1); }, "\x1b[1;1H"},
      {"cursor far", [](ScreenDevice& d) { d.cursorTo(255, 254); }, "\x1b[255;254H"},
      {"glyphs", [](ScreenDevice& d) { d.glyphs("ab\xE2\x99\xA5 "); }, "ab\xE2\x99\xA5 "},
      {"scroll area", [](ScreenDevice& d) { d.setScrollArea(24); }, "\x1b[1;24r"},
      {"small scroll area", [](ScreenDevice& d) { d.setScrollArea(2); }, "\x1b[1;2r"},
      {"whole screen", [](ScreenDevice& d) { d.resetScrollArea(); }, "\x1b[r"},
      {"scroll up", [](ScreenDevice& d) { d.scrollUp(); },
       "\x1b"
       "D"},
      {"clear", [](ScreenDevice& d) { d.clear(); }, "\x1b[H\x1b[2J"},
      {"blank row", [](ScreenDevice& d) { d.blankRow(); }, "\x1b[2K"},
      {"bell", [](ScreenDevice& d) { d.bell(); }, "\a"},
  };
  for (const Case& c : cases) {
    // A new output and writer for each case keep the bytes of one operation out of the next.
    RecordedOutput output;
    VtScreenWriter writer(output);
    c.call(writer);
    EXPECT_TRUE(output.writes.empty()) << c.what << ": written before the flush";
    writer.flush();
    EXPECT_EQ(output.writes, std::vector<std::string>{c.bytes}) << c.what;
  }
}

// A renderer's flush: its operations in order, in one write; a flush with
// nothing collected writes nothing.
TEST(VtScreenWriter, AFlushWritesWhatWasCollectedOnce) {
  RecordedOutput output;
  VtScreenWriter writer(output);
  // Nothing is pending yet, so this flush must not produce even an empty write.
  writer.flush();
  EXPECT_TRUE(output.writes.empty());
  writer.setScrollArea(24);
  writer.cursorTo(24, 1);
  writer.scrollUp();
  writer.glyphs("line");
  writer.bell();
  writer.flush();
  // Flushed twice in a row: were the pending bytes not emptied, the first sequence would appear
  // again as a second write.
  writer.flush();
  writer.clear();
  writer.resetScrollArea();
  writer.flush();
  EXPECT_EQ(output.writes, (std::vector<std::string>{"\x1b[1;24r\x1b[24;1H\x1b"
                                                     "Dline\a",
                                                     "\x1b[H\x1b[2J\x1b[r"}));
}

TEST(VtScreenWriter, RestoreAndSuspendTexts) {
  RecordedOutput output;
  VtScreenWriter writer(output);
  writer.setRestore(24, 17);
  writer.setSuspend(24, 17, true);
  EXPECT_EQ(output.restore, "\x1b[r\x1b[24;17H");
  EXPECT_EQ(output.suspend, "\x1b[r\x1b[24;17H\r\n");
  // Moving from row 24 to row 3 forces the cached text to be rebuilt, and without a fresh line it
  // ends at the cursor move.
  writer.setSuspend(3, 1, false);
  EXPECT_EQ(output.suspend, "\x1b[r\x1b[3;1H");
  // Row 0 withdraws both texts.
  writer.setRestore(0, 0);
  writer.setSuspend(0, 0, false);
  EXPECT_EQ(output.restore, "");
  EXPECT_EQ(output.suspend, "");
  // The texts are handed over at once; nothing goes to the screen.
  EXPECT_TRUE(output.writes.empty());
  // This flush shows that the texts did not slip into the pending string either.
  writer.flush();
  EXPECT_TRUE(output.writes.empty());
}

}  // namespace
}  // namespace folvane
