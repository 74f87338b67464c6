#include "utilities/order_number.h"

#include "platform/os/temp_name.h"
#include "platform/text/dates.h"
#include "platform/text/text.h"

namespace brenmoor254::utilities {

std::u16string orderNumber::GetOrderId() {
  std::u16string id = text::ucase(os::temp_name()) + text::format_date_variant(text::now_local());
  for (std::u16string_view drop : {u"RAD", u".TMP", u" ", u"/", u":"}) id = text::replace_all(id, drop, u"");
  return id;
}

BRENMOOR254_CLASS_INFO(orderNumber, automation::ClassBuilder<orderNumber>(u"orderNumber")
                                        .method(u"GetOrderId", &orderNumber::GetOrderId)
                                        .build())

}  // namespace brenmoor254::utilities
