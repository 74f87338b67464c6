#include "platform/automation/error.h"

#include "platform/text/text.h"

namespace brenmoor254::automation {

Error::Error(int32_t number, std::u16string description, std::u16string source)
    : number_(number), description_(std::move(description)), source_(std::move(source)) {
  what_ = std::to_string(number_) + ": " + text::to_utf8(description_);
}

Error Error::invalid_call() { return Error(errnum::InvalidCall, u"Invalid procedure call or argument"); }
Error Error::overflow() { return Error(errnum::Overflow, u"Overflow"); }
Error Error::subscript_out_of_range() { return Error(errnum::SubscriptOutOfRange, u"Subscript out of range"); }
Error Error::type_mismatch() { return Error(errnum::TypeMismatch, u"Type mismatch"); }
Error Error::object_not_set() {
  return Error(errnum::ObjectNotSet, u"Object variable or With block variable not set");
}
Error Error::invalid_use_of_null() { return Error(errnum::InvalidUseOfNull, u"Invalid use of Null"); }
Error Error::cannot_create(std::u16string_view progid) {
  return Error(errnum::CannotCreateObject,
               u"ActiveX component can't create object: '" + std::u16string(progid) + u"'");
}
Error Error::member_not_supported(std::u16string_view member) {
  return Error(errnum::MemberNotSupported,
               u"Object doesn't support this property or method: '" + std::u16string(member) + u"'");
}
Error Error::wrong_argument_count() {
  return Error(errnum::WrongArgumentCount, u"Wrong number of arguments or invalid property assignment");
}
Error Error::key_in_use() {
  return Error(errnum::KeyInUse, u"This key is already associated with an element of this collection");
}
Error Error::no_current_record() {
  return Error(errnum::NoCurrentRecord,
               u"Either BOF or EOF is True, or the current record has been deleted. Requested operation "
               u"requires a current record.");
}

}  // namespace brenmoor254::automation
