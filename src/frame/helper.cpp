#include "frame/helper.h"

#include "frame/general.h"
#include "platform/text/text.h"

namespace brenmoor254::frame {

std::u16string Helper::returnSQLFriendlyString(const std::u16string& theString) { return QuoteSql(theString); }

std::u16string Helper::returnDisplayFriendlyStringFromSQL(const std::u16string& theString) {
  return text::replace_all(theString, u"''", u"'");
}

BRENMOOR254_CLASS_INFO(Helper, automation::ClassBuilder<Helper>(u"Helper")
                                   .method(u"returnSQLFriendlyString", &Helper::returnSQLFriendlyString, {u"theString"})
                                   .method(u"returnDisplayFriendlyStringFromSQL",
                                           &Helper::returnDisplayFriendlyStringFromSQL, {u"theString"})
                                   .build())

}  // namespace brenmoor254::frame
