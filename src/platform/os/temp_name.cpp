#include "platform/os/temp_name.h"

#include <random>

#include "platform/os/hex.h"

namespace brenmoor254::os {

std::u16string temp_name() {
  // One generator per thread, seeded from the system's entropy source.
  thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::u16string name = u"rad";
  for (int i = 0; i < 5; ++i) name += kHexDigits[digit(gen)];
  return name + u".tmp";
}

}  // namespace brenmoor254::os
