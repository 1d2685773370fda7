/*
 * Checks the text lookup for numbers with and without a row, and that a raised error carries its
 * number, kind, text and the line of the call that raised it.
 */
#include "runtime/run_time_error.h"

#include <gtest/gtest.h>

#include <string>

namespace folvane {
namespace {

TEST(MessageText, CatalogueAndUnprintable) {
  const struct {
    int number;
    std::string text;
  } cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {53, "File not found"},
      {55, "File already open"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& c : cases) EXPECT_EQ(messageText(c.number), c.text) << c.number;
}

TEST(RaiseError, CarriesNumberAndTheCallersPlace) {
  // Must stay two lines above the raiseError call, whose defaulted site argument records that
  // line.
  const int line = __LINE__ + 2;
  try {
    raiseError(53);
    // Reached only if raiseError returns instead of throwing.
    FAIL();
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::error);
    EXPECT_EQ(e.number(), 53);
    EXPECT_EQ(static_cast<int>(e.site().line()), line);
    EXPECT_STREQ(e.what(), "File not found");
  }
}

}  // namespace
}  // namespace folvane
