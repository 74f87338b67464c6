#pragma once
// OleDB: assembles an ODBC connection string for SQL Server from its parts, optionally
// unscrambling the password first with the cipher key setting.
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::utilities {

class OleDB final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // "Driver=SQL Server;server=...;uid=...;pwd=...;database=...;". With bEncrypt the password is
  // unscrambled (the key is not repeated: a password longer than the key fails with 5) and
  // written back into sPassword. A value holding ";", "{" or "}", or beginning or ending with a
  // blank, is written in braces with every "}" doubled, so no value can add an item.
  automation::Variant fAssembleString(const std::u16string& sServerName, const std::u16string& sUserID,
                                      automation::Variant& sPassword, const std::u16string& sDatabase,
                                      bool bEncrypt);
};

}  // namespace brenmoor254::utilities
