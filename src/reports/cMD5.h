#pragma once
// cMD5: the MD5 digest of a text. The message bytes are the low 8 bits of each UTF-16 code unit
// (so U+0000..U+00FF give their ISO-8859-1 byte and U+20AC gives 0xAC); the digest is written as
// 32 lowercase hexadecimal digits.
#include <string>
#include <string_view>

#include "platform/automation/object.h"

namespace brenmoor254::reports {

class cMD5 final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  std::u16string md5(std::u16string& sMessage);

  // The same digest for C++ callers (the render URL's checksums).
  static std::u16string digest(std::u16string_view message);
};

}  // namespace brenmoor254::reports
