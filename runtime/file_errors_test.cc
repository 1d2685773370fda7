/*
 * Holds the error table to a second copy written out by hand, so a number changed in only one of
 * the two makes the test fail. Every listed kind is looked up at all six steps, then each step
 * helper is checked on one input.
 */
#include "runtime/file_errors.h"

#include <gtest/gtest.h>

#include <array>

namespace folvane {
namespace {

// The numbers every kind of failure gives at every step, as the program has
// always raised them.
TEST(FileErrors, EachKindGivesItsNumberAtEachStep) {
  struct Case {
    FileFailure failure;
    std::array<int, 6> numbers;  // open input, open output, create, read, write, device
  };
  // No row for none: fileErrorNumber expects a real failure.
  const Case cases[] = {
      {FileFailure::notFound, {53, 76, 76, 75, 75, 57}},
      {FileFailure::noSuchFolder, {76, 76, 76, 75, 75, 57}},
      {FileFailure::isFolder, {75, 75, 75, 75, 75, 57}},
      {FileFailure::accessRefused, {75, 75, 75, 75, 75, 57}},
      {FileFailure::sharingConflict, {70, 70, 70, 70, 70, 57}},
      {FileFailure::writeProtected, {70, 70, 70, 70, 70, 57}},
      {FileFailure::noSpace, {53, 67, 67, 75, 61, 57}},
      {FileFailure::tooManyOpenFiles, {67, 67, 67, 67, 67, 67}},
      {FileFailure::outOfMemory, {7, 7, 7, 75, 75, 57}},
      {FileFailure::noDevice, {68, 68, 68, 57, 57, 57}},
      {FileFailure::noMedium, {71, 71, 71, 71, 71, 71}},
      {FileFailure::mediaError, {72, 72, 72, 72, 72, 72}},
      {FileFailure::deviceError, {75, 75, 75, 75, 75, 57}},
      {FileFailure::interrupted, {53, 67, 75, 75, 75, 57}},
      {FileFailure::other, {53, 67, 75, 75, 75, 57}},
  };
  // Must keep the column order of numbers, since one index reads both: for noSpace, index 4 pairs
  // write with 61.
  constexpr FileStep kSteps[] = {FileStep::openInput, FileStep::openOutput, FileStep::create,
                                 FileStep::read,      FileStep::write,      FileStep::device};
  for (const Case& c : cases) {
    for (std::size_t step = 0; step < std::size(kSteps); ++step) {
      // EXPECT lets the loops go on after a mismatch, so one run reports each wrong cell, located
      // by the kind and step printed.
      EXPECT_EQ(fileErrorNumber(c.failure, kSteps[step]), c.numbers[step])
          << "kind " << static_cast<int>(c.failure) << ", step " << step;
    }
  }
  EXPECT_EQ(readStep(true), FileStep::device);
  EXPECT_EQ(writeStep(false), FileStep::write);
}

}  // namespace
}  // namespace folvane
