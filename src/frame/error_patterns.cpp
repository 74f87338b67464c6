#include "frame/error_patterns.h"

#include <new>

namespace brenmoor254::frame {

std::u16string error_text_number(const automation::Error& e) {
  return text::decimal(e.number()) + u": " + e.description();
}

std::u16string error_text_step(const automation::Error& e, std::u16string_view step) {
  return u"Description: " + e.description() + u"<br>Source: " + e.source() + u"<br>Step: " + std::u16string(step);
}

automation::Error as_error(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const automation::Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return automation::Error(7, u"Out of memory");
  } catch (const std::exception& e) {
    return automation::Error(51, u"Internal error: " + text::from_utf8(e.what()));
  } catch (...) {
    return automation::Error(51, u"Internal error");
  }
}

}  // namespace brenmoor254::frame
