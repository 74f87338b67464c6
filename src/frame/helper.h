#pragma once
// Helper: the SQL-friendly and display-friendly forms of a text, for pages and the report classes.
#include <string>

#include "platform/automation/object.h"

namespace brenmoor254::frame {

class Helper final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;

  // Every apostrophe doubled.
  std::u16string returnSQLFriendlyString(const std::u16string& theString);
  // Every pair of apostrophes made one, scanning left to right.
  std::u16string returnDisplayFriendlyStringFromSQL(const std::u16string& theString);
};

}  // namespace brenmoor254::frame
