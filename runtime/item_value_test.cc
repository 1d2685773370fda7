/*
 * Runs one table of lines through both the extraction and the trailing check, so each row fixes
 * the value and whether it stands alone.
 */
#include "runtime/item_value.h"

#include <gtest/gtest.h>

#include <string>

namespace folvane {
namespace {

TEST(ItemValue, TheValueRuleForATypedLine) {
  struct Case {
    std::string line;
    std::string value;
    bool alone;
  };
  // A plain value loses only trailing spaces, so "a\t" keeps its tab yet counts as alone, its rest
  // being empty.
  const Case cases[] = {
      {"  my.log ", "my.log", true},
      {"a,b", "a", false},
      {"\"a,b\"", "a,b", true},
      {"", "", true},
      {"\"", "", true},
      {"\"a\" x", "a", false},
      {"\"a\"  \t\n", "a", true},
      {"a\t", "a\t", true},
      {"\t x", "x", true},
      {"a,", "a", false},
      {"\"a\",", "a", false},
      {"  \"a b\" ", "a b", true},
      {"a \"b\"", "a \"b\"", true},
      {"\t\n\"q", "q", true},
      {",", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(itemValue(c.line), c.value) << c.line;
    EXPECT_EQ(onlyBlanksFollowValue(c.line), c.alone) << c.line;
  }
}

}  // namespace
}  // namespace folvane
