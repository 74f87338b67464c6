#include "platform/os/temp_name.h"

#include <random>

namespace brenmoor254::os {

std::u16string temp_name() {
  // One generator per thread, seeded from the system's entropy source.
  thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<unsigned> digit(0, 15);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string name = u"rad";
  for (int i = 0; i < 5; ++i) name += kHex[digit(gen)];
  return name + u".tmp";
}

}  // namespace brenmoor254::os
