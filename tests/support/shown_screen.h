// Test support: a screen that carries out recorded screen-device calls
// (platform/screen_device_fake.h) on a grid of cells.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_device_fake.h"

namespace folvane::testsupport {

// A screen that carries out the renderer's device calls as the device's
// contract has them, so that what it shows can be compared with the model.
// The cursor's place is lost after the scroll area is set or reset and after
// a run of glyphs that reaches the last column (a terminal may home it or
// hold a wrap pending); a call that needs it then fails the test, as does a
// cell off the screen or a scroll with the cursor off the area's last row.
class ShownScreen {
 public:
  ShownScreen(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), U' ') {
    bottom_ = rows;
  }

  void replay(const std::vector<ScreenCall>& calls, std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i));
      take(calls[i]);
      if (testing::Test::HasFatalFailure()) return;
    }
  }

  char32_t at(int r, int c) const { return cells_[idx(r, c)]; }
  // Every cell holds c, as if the shell had written over the screen.
  void fill(char32_t c) {
    for (auto& cell : cells_) cell = c;
  }
  int row = 0, column = 0, bells = 0;  // row 0: the cursor's place is unknown

 private:
  using Kind = ScreenCall::Kind;

  std::size_t idx(int r, int c) const {
    return static_cast<std::size_t>((r - 1) * columns_ + c - 1);
  }

  void take(const ScreenCall& call) {
    switch (call.kind) {
      case Kind::cursorTo:
        ASSERT_TRUE(call.row >= 1 && call.row <= rows_ && call.column >= 1 &&
                    call.column <= columns_)
            << "cursor to " << call.row << "," << call.column;
        row = call.row;
        column = call.column;
        break;
      case Kind::glyphs:
        print(call.text);
        break;
      case Kind::setScrollArea:
        ASSERT_TRUE(call.row >= 2 && call.row <= rows_) << "scroll area to " << call.row;
        bottom_ = call.row;
        row = column = 0;
        break;
      case Kind::resetScrollArea:
        bottom_ = rows_;
        row = column = 0;
        break;
      case Kind::scrollUp:
        ASSERT_EQ(row, bottom_) << "a scroll with the cursor off the area's last row";
        for (int r = 1; r < bottom_; ++r)
          for (int c = 1; c <= columns_; ++c) cells_[idx(r, c)] = cells_[idx(r + 1, c)];
        for (int c = 1; c <= columns_; ++c) cells_[idx(bottom_, c)] = U' ';
        break;
      case Kind::clear:
        for (auto& cell : cells_) cell = U' ';
        row = column = 1;
        break;
      case Kind::blankRow:
        ASSERT_GT(row, 0) << "a row blanked with the cursor unknown";
        for (int c = 1; c <= columns_; ++c) cells_[idx(row, c)] = U' ';
        break;
      case Kind::bell:
        ++bells;
        break;
    }
  }

  void print(const std::string& text) {
    ASSERT_FALSE(text.empty());
    ASSERT_GT(row, 0) << "glyphs with the cursor unknown";
    std::size_t i = 0;
    while (i < text.size()) {
      const auto b = static_cast<unsigned char>(text[i]);
      ASSERT_GE(b, 0x20) << "a control byte " << int(b) << " in a run of glyphs";
      ASSERT_LE(column, columns_) << "a run past the row's last column";
      const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
      for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      i += static_cast<std::size_t>(n);
      cells_[idx(row, column)] = c;
      ++column;
    }
    if (column > columns_) row = column = 0;
  }

  int rows_, columns_;
  std::vector<char32_t> cells_;
  int bottom_;
};

}  // namespace folvane::testsupport
