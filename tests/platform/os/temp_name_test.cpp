// Temporary names.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/os/temp_name.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

TEST(TempName, RadFiveHexDigitsTmp) {
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::string name = u8(os::temp_name());
    EXPECT_TRUE(std::regex_match(name, std::regex("rad[0-9A-F]{5}\\.tmp"))) << name;
    names.insert(name);
  }
  EXPECT_GT(names.size(), 40u);
}

}  // namespace
}  // namespace brenmoor254::testing
