// The screen devices' contract: the same sequence of device calls (a
// renderer following a screen model) shows the same cells on each device
// as the model holds: the VT writer's bytes carried out by a VT terminal,
// the console writer's calls carried out by a console's cells, and the
// recording fake's calls replayed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_calls_fake.h"
#include "platform/console_writer.h"
#include "platform/screen_device_fake.h"
#include "platform/vt_screen_writer.h"
#include "runtime/cp437.h"
#include "runtime/screen_model.h"
#include "runtime/screen_renderer.h"
#include "tests/support/shown_screen.h"
#include "tests/support/vt_grid.h"

namespace folvane {
namespace {

// Every call goes to each device in turn.
class EveryDevice final : public ScreenDevice {
 public:
  explicit EveryDevice(std::vector<ScreenDevice*> devices) : devices_(std::move(devices)) {}
  void cursorTo(int row, int column) override {
    for (ScreenDevice* d : devices_) d->cursorTo(row, column);
  }
  void glyphs(std::string_view utf8) override {
    for (ScreenDevice* d : devices_) d->glyphs(utf8);
  }
  void setScrollArea(int lastRow) override {
    for (ScreenDevice* d : devices_) d->setScrollArea(lastRow);
  }
  void resetScrollArea() override {
    for (ScreenDevice* d : devices_) d->resetScrollArea();
  }
  void scrollUp() override {
    for (ScreenDevice* d : devices_) d->scrollUp();
  }
  void clear() override {
    for (ScreenDevice* d : devices_) d->clear();
  }
  void blankRow() override {
    for (ScreenDevice* d : devices_) d->blankRow();
  }
  void bell() override {
    for (ScreenDevice* d : devices_) d->bell();
  }
  void flush() override {
    for (ScreenDevice* d : devices_) d->flush();
  }
  void setRestore(int row, int column) override {
    for (ScreenDevice* d : devices_) d->setRestore(row, column);
  }
  void setSuspend(int row, int column, bool freshLine) override {
    for (ScreenDevice* d : devices_) d->setSuspend(row, column, freshLine);
  }

 private:
  std::vector<ScreenDevice*> devices_;
};

// What a device shows: its rows as code points, and its cursor.
struct Shown {
  std::vector<std::u32string> rows;
  int row = 0;
  int column = 0;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
  for (const std::u32string& row : shown.rows) {
    std::string utf8;
    for (const char32_t c : row) appendUtf8(utf8, c);
    *out << "\n  |" << utf8 << "|";
  }
  *out << "\n  cursor " << shown.row << "," << shown.column;
}

// The devices, side by side, on screens of one size; the console's window
// lies inside a larger buffer, away from its top left corner.
struct Devices {
  Devices(int screenRows, int screenColumns)
      : rows(screenRows),
        columns(screenColumns),
        vt(rows, columns),
        vtWriter(vt),
        grid(rows + 5, columns + 7, kOrigin, rows, columns),
        shown(rows, columns) {
    grid.cursor = kOrigin;
    console.attach(grid);
  }

  static constexpr ConsoleCoord kOrigin{3, 2};

  Shown ofModel(const ScreenModel& model) const {
    Shown s{{}, model.cursorRow(), model.cursorColumn()};
    for (int r = 1; r <= rows; ++r) {
      std::u32string row;
      for (int c = 1; c <= columns; ++c) row += cp437ToUnicode(model.cell(r, c));
      s.rows.push_back(row);
    }
    return s;
  }
  Shown ofVt() const {
    Shown s{{}, vt.row, vt.column};
    for (int r = 1; r <= rows; ++r) {
      std::u32string row;
      for (int c = 1; c <= columns; ++c) row += vt.at(r, c);
      s.rows.push_back(row);
    }
    return s;
  }
  Shown ofConsole() const {
    Shown s{{}, grid.cursor.y - kOrigin.y + 1, grid.cursor.x - kOrigin.x + 1};
    for (int r = 1; r <= rows; ++r) {
      const std::u16string line = grid.row(kOrigin.y + r - 1);
      s.rows.emplace_back(line.begin() + kOrigin.x, line.begin() + kOrigin.x + columns);
    }
    return s;
  }
  // The recorded calls since the last look, replayed.
  Shown ofRecording() {
    shown.replay(recording.calls, replayed);
    replayed = recording.calls.size();
    Shown s{{}, shown.row, shown.column};
    for (int r = 1; r <= rows; ++r) {
      std::u32string row;
      for (int c = 1; c <= columns; ++c) row += shown.at(r, c);
      s.rows.push_back(row);
    }
    return s;
  }

  int rows;
  int columns;
  testsupport::VtGrid vt;
  VtScreenWriter vtWriter;
  ConsoleGrid grid;
  ConsoleWriter console;
  RecordingScreenDevice recording;
  testsupport::ShownScreen shown;
  std::size_t replayed = 0;
  EveryDevice every{{&vtWriter, &console, &recording}};
};

TEST(ScreenDevices, TheSameCallsShowTheSameCellsOnEveryDevice) {
  // Output by the console's byte rules, each step flushed as the console
  // flushes every write: rows filled to the last column and past it, line
  // ends that scroll the text area, glyphs of control bytes and of the
  // upper half, tabs, cursor moves, a bell, a clear. (Screens at least 8
  // columns wide: on a narrower one a tab never reaches its stop, and
  // ScreenModel::tab does not return.)
  const std::vector<std::string> steps = {
      "FOLVANE",
      "\r\nline two\r\n",
      std::string(12, '#'),
      "after a full row",
      "\r\n\x01\x03\x1b\xb0\xdb\xff\x7f end",
      "\r\na\tb\tc",
      "\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6",
      "\x1d\x1d\x1eXY\x1f\x1c",
      "\a",
      std::string(30, '*'),
      "\x0c",
      "cleared\r\n\r\n\r\n\r\n\r\nlast",
  };
  for (const auto& [rows, columns] : {std::pair{5, 12}, std::pair{2, 9}, std::pair{4, 8}}) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns));
    Devices devices(rows, columns);
    ScreenModel model(rows, columns);
    ScreenRenderer renderer(devices.every, model);
    model.setObserver(&renderer);
    for (const std::string& step : steps) {
      SCOPED_TRACE("after \"" + step + "\"");
      model.write(step);
      renderer.flush();
      const Shown want = devices.ofModel(model);
      EXPECT_EQ(devices.ofVt(), want) << "the VT writer";
      EXPECT_EQ(devices.ofConsole(), want) << "the console writer";
      EXPECT_EQ(devices.ofRecording(), want) << "the recording";
      ASSERT_FALSE(HasFailure());
    }
    EXPECT_EQ(devices.vt.bells, 1);
    EXPECT_EQ(devices.grid.bells, 1);
    EXPECT_EQ(devices.shown.bells, 1);
  }
}

}  // namespace
}  // namespace folvane
