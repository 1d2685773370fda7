// Test support: a terminal that carries out the bytes of a VtScreenWriter
// (platform/vt_screen_writer.h) on a grid of cells: the sequences that
// writer sends (CUP, DECSTBM, IND, ED, EL, BEL) and UTF-8 glyphs, with a
// wrap held pending after the last column as a VT100 does. A sequence it
// does not know fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/vt_screen_writer.h"

namespace folvane::testsupport {

// Plays the bytes given to write() onto an in-memory screen, so that a test can compare cells,
// cursor and bell count with what it expects. write() hands each ESC to escape() and other bytes
// except BEL to glyph(); both move the same public, 1-based cursor and share the pending wrap and
// the scroll area's last row. No partial sequence is kept between calls, so each escape or UTF-8
// glyph must arrive whole in one write.
class VtGrid final : public VtOutput {
 public:
  VtGrid(int rows, int columns)
      : rows_(rows),
        columns_(columns),
        bottom_(rows),
        cells_(static_cast<std::size_t>(rows * columns), U' ') {}

  int row = 1, column = 1, bells = 0;

  char32_t at(int r, int c) const { return cells_[idx(r, c)]; }

  void write(std::string_view bytes) override {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i + 1);
      } else if (b == 7) {
        ++bells;
        ++i;
      } else {
        i = glyph(bytes, i);
      }
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  void setRestoreText(std::string_view) override {}
  void setSuspendText(std::string_view) override {}

 private:
  // Rows and columns count from 1: with 80 columns, row 2, column 3 is cell 82.
  std::size_t idx(int r, int c) const {
    return static_cast<std::size_t>((r - 1) * columns_ + c - 1);
  }

  void scrollArea() {
    // Copies from the top down, so each row is read before it is overwritten. The area always
    // starts at row 1; only its last row can change.
    for (int r = 1; r < bottom_; ++r)
      for (int c = 1; c <= columns_; ++c) cells_[idx(r, c)] = cells_[idx(r + 1, c)];
    for (int c = 1; c <= columns_; ++c) cells_[idx(bottom_, c)] = U' ';
  }

  // IND: down one row, the area scrolling from its last row.
  void index() {
    // Below the area the cursor still moves down, but at the screen's last row it stays put and
    // nothing scrolls.
    if (row == bottom_) {
      scrollArea();
    } else if (row < rows_) {
      ++row;
    }
  }

  std::size_t escape(std::string_view bytes, std::size_t i) {
    EXPECT_LT(i, bytes.size()) << "an escape at the end of a write";
    if (i >= bytes.size()) return i;
    // Any escape drops a held wrap, so the next glyph goes where the cursor then stands.
    pending_ = false;
    if (bytes[i] == 'D') {
      index();
      return i + 1;
    }
    EXPECT_EQ(bytes[i], '[') << "an escape other than CSI or IND";
    std::vector<int> numbers{0};
    bool any = false;
    for (++i; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
        // Tells a bare CSI H or CSI r, which take defaults, from one with digits, as numbers
        // always holds at least one 0.
        any = true;
      } else if (c == ';') {
        numbers.push_back(0);
      } else {
        break;
      }
    }
    const char final = i < bytes.size() ? bytes[i] : '\0';
    switch (final) {
      case 'H':
        row = any ? numbers[0] : 1;
        column = numbers.size() > 1 ? numbers[1] : 1;
        EXPECT_TRUE(row >= 1 && row <= rows_ && column >= 1 && column <= columns_)
            << "cursor to " << row << "," << column;
        break;
      case 'J':
        EXPECT_EQ(numbers[0], 2) << "ED other than the whole screen";
        for (auto& cell : cells_) cell = U' ';
        break;
      case 'K':
        EXPECT_EQ(numbers[0], 2) << "EL other than the whole row";
        for (int c = 1; c <= columns_; ++c) cells_[idx(row, c)] = U' ';
        break;
      case 'r':
        bottom_ = any ? numbers[1] : rows_;
        EXPECT_TRUE(bottom_ >= 2 && bottom_ <= rows_) << "scroll area to " << bottom_;
        row = column = 1;  // DECSTBM homes the cursor
        break;
      default:
        ADD_FAILURE() << "an unknown sequence ending in " << final;
    }
    return i + 1;
  }

  std::size_t glyph(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    EXPECT_GE(b, 0x20) << "a control byte " << int(b) << " among the glyphs";
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Keeps the lead byte's payload bits: E2 94 80 gives 2, then 0x94, then U+2500.
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    if (pending_) {
      pending_ = false;
      column = 1;
      index();
    }
    cells_[idx(row, column)] = c;
    if (column < columns_) {
      ++column;
    } else {
      // The column stays on the last one, so filling the bottom right cell scrolls nothing until
      // another glyph follows.
      pending_ = true;
    }
    return i + static_cast<std::size_t>(n);
  }

  int rows_, columns_, bottom_;
  std::vector<char32_t> cells_;
  bool pending_ = false;
};

}  // namespace folvane::testsupport
