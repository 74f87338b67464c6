#pragma once
// Encoder: a keyed scrambling whose output is hexadecimal digits only, with its building blocks.
// The key comes from the caller; the operations lengthen the caller's key (fGetKeyMod doubles it
// until it reaches the position asked for).
#include <cstdint>
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class Encoder final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // The ANSI code of key character `position` (from 1), in decimal; error 5 below 1.
  std::u16string fGetKeyMod(int16_t position, std::u16string& key);
  // Each character's code plus the key code, in upper-case hexadecimal without leading zeros.
  std::u16string fMakeHex(const std::u16string& str, std::u16string& sKey);
  // The reverse of fMakeHex, two digits at a time; error 13 for a pair that is not hexadecimal.
  std::u16string fMakeStr(const std::u16string& str, std::u16string& sKey);
  // Odd positions, then even positions.
  std::u16string fSplitInfo(const std::u16string& str);
  // The reverse of fSplitInfo.
  std::u16string fZipInfo(const std::u16string& str);
  std::u16string fEncrypt(const std::u16string& str, std::u16string& sKey);
  automation::Variant fDecrypt(const std::u16string& str, std::u16string& sKey);
};

}  // namespace brenmoor254::utilities
