#include "runtime/screen_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/screen_device_fake.h"
#include "runtime/screen_model.h"

namespace folvane {
namespace {

// A model of rows x columns shown through the renderer on a recording device.
struct Shown {
  Shown(int rows, int columns) : model(rows, columns), renderer(device, model) {
    model.setObserver(&renderer);
  }
  // The calls of one console call's changes and its flush.
  std::string step(const std::function<void(ScreenModel&)>& change) {
    const std::size_t from = device.calls.size();
    change(model);
    renderer.flush();
    return device.log(from);
  }

  RecordingScreenDevice device;
  ScreenModel model;
  ScreenRenderer renderer;
};

// Each change of the model as the fewest device calls: a move only where the
// cursor is not known to stand, a run of glyphs per change.
TEST(ScreenRenderer, ChangesBecomeFewCalls) {
  struct Case {
    const char* what;
    int rows;
    int columns;
    bool cursorKnown;  // the terminal's cursor stands on the model's at the start
    std::function<void(ScreenModel&)> change;
    std::string calls;
  };
  const Case cases[] = {
      {"text where the cursor stands", 25, 80, true, [](ScreenModel& m) { m.write("abc"); }, "abc"},
      {"the first text places the cursor", 25, 80, false, [](ScreenModel& m) { m.write("ab"); },
       "[at 1,1]ab"},
      {"glyphs as UTF-8", 25, 80, true, [](ScreenModel& m) { m.write("\x01\x82\xDB"); },
       "\xE2\x98\xBA\xC3\xA9\xE2\x96\x88"},
      {"a line end moves the cursor", 25, 80, true,
       [](ScreenModel& m) {
         m.write("ab");
         m.lineEnd();
         m.write("c");
       },
       "ab[at 2,1]c"},
      {"a full row leaves the cursor unknown", 25, 10, true,
       [](ScreenModel& m) { m.write("0123456789"); }, "0123456789[at 1,10]"},
      {"a move right through a full row", 25, 10, true,
       [](ScreenModel& m) { m.write("0123456789xy"); }, "0123456789[at 2,1]xy"},
      {"clear and bell", 25, 80, true, [](ScreenModel& m) { m.write("ab\x0C\x07"); },
       "ab[clear][bell]"},
      {"home", 25, 80, true, [](ScreenModel& m) { m.write("ab\x0B"); }, "ab[at 1,1]"},
      {"nothing changed, nothing called", 25, 80, true, [](ScreenModel&) {}, ""},
  };
  for (const Case& c : cases) {
    Shown shown(c.rows, c.columns);
    if (c.cursorKnown) shown.renderer.terminalCursorIsOnModel();
    EXPECT_EQ(shown.step(c.change), c.calls) << c.what;
    EXPECT_EQ(shown.device.flushes, c.calls.empty() ? 0 : 1) << c.what;
  }
}

// The first scroll sets the scroll area over the text area; later ones
// scroll it where the cursor already stands on its last row.
TEST(ScreenRenderer, ScrollingSetsTheAreaOnce) {
  Shown shown(25, 80);
  shown.model.setCursor(24, 1);
  shown.renderer.terminalCursorIsOnModel();
  EXPECT_EQ(shown.step([](ScreenModel& m) {
    m.write("x");
    m.lineEnd();
  }),
            "x[area 24][at 24,1][up]");
  EXPECT_EQ(shown.step([](ScreenModel& m) { m.lineEnd(); }), "[up]");
  // The scroll keeps the cursor's column: the move to column 1 comes after.
  EXPECT_EQ(shown.step([](ScreenModel& m) {
    m.write("y");
    m.lineEnd();
  }),
            "y[up][at 24,1]");
  // Away from the last row, the cursor goes there first.
  EXPECT_EQ(shown.step([](ScreenModel& m) {
    m.write("\x0Bz" + std::string(23, '\x1F'));
    m.lineEnd();
  }),
            "[at 1,1]z[at 24,1][up]");
}

TEST(ScreenRenderer, ATwoRowScreenBlanksItsTextRow) {
  Shown shown(2, 10);
  EXPECT_EQ(shown.step([](ScreenModel& m) {
    m.write("a");
    m.lineEnd();
    m.write("b");
    m.lineEnd();
  }),
            "[at 1,1]a[at 1,1][blank row]b[at 1,1][blank row]");
  shown.renderer.finish();
  EXPECT_EQ(shown.device.restore, "");  // no scroll area was ever set
}

// After each flush the device knows how to leave the screen: at an early
// end (only while the scroll area is set) and while suspended (on a fresh
// line unless the cursor stands at the start of one). The end of the run
// puts the area back and drops both.
TEST(ScreenRenderer, RestoreSuspendAndFinish) {
  Shown shown(25, 80);
  shown.renderer.terminalCursorIsOnModel();
  shown.step([](ScreenModel& m) { m.write("ab"); });
  EXPECT_EQ(shown.device.restore, "");
  EXPECT_EQ(shown.device.suspend, "[area all][at 1,3][new line]");
  shown.step([](ScreenModel& m) {
    for (int i = 0; i < 30; ++i) m.lineEnd();
  });
  EXPECT_EQ(shown.device.restore, "[area all][at 24,1]");
  EXPECT_EQ(shown.device.suspend, "[area all][at 24,1]");
  shown.step([](ScreenModel& m) { m.write(std::string(80, '=')); });
  EXPECT_EQ(shown.device.restore, "[area all][at 24,80]");
  EXPECT_EQ(shown.device.suspend, "[area all][at 24,80][new line]");  // a wrap pending

  const std::size_t from = shown.device.calls.size();
  shown.renderer.finish();
  EXPECT_EQ(shown.device.log(from), "[area all][at 24,80]");
  EXPECT_EQ(shown.device.restore, "");
  EXPECT_EQ(shown.device.suspend, "");
}

// A redraw clears the window and draws the model anew: all of it where it
// fits, else the rows up to the cursor's, cut at the window's edge, and
// from then on only the window rows that change.
TEST(ScreenRenderer, RedrawsTheWholeModelOrAView) {
  const auto text = [](ScreenModel& m) {
    m.write("one");
    m.lineEnd();
    m.write("two");
    m.lineEnd();
    m.write("three");
  };
  {
    Shown shown(4, 10);
    shown.step(text);
    shown.renderer.redraw(4, 10);
    EXPECT_EQ(shown.step([](ScreenModel&) {}), "[clear]one[at 2,1]two[at 3,1]three");
  }
  {
    Shown shown(4, 10);
    shown.step(text);
    shown.step([](ScreenModel& m) { m.lineEnd(); });  // sets the scroll area
    shown.renderer.redraw(2, 4);
    EXPECT_EQ(shown.step([](ScreenModel&) {}), "[area all][clear][at 1,1]thre[at 2,1]");
    EXPECT_EQ(shown.renderer.viewOffset(), 1);
    EXPECT_EQ(shown.device.restore, "");  // the redraw put the area back
    EXPECT_EQ(shown.step([](ScreenModel& m) { m.write("ab"); }), "[at 2,1]ab  [at 2,3]");
  }
}

}  // namespace
}  // namespace folvane
