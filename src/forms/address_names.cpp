// Display texts made from name and address parts: the default display name of a location, initials,
// the site's name templates (salutation, known-as name, label name) and the first word of a text.
#include "contacts/address.h"
#include "frame/error_patterns.h"
#include "frame/general.h"
#include "platform/text/text.h"

namespace brenmoor254::contacts {

namespace {

// The template of one name form from app_profile, or its default when the site has none.
std::u16string name_template(std::u16string_view entry, std::u16string_view fallback) {
  std::u16string t = automation::to_string(frame::RunScalar(
      u"SELECT value FROM app_profile WHERE section = 'LabelName' AND entry = '" + std::u16string(entry) + u"'"));
  return t == u"False" ? std::u16string(fallback) : t;
}

// Fills the common placeholders, in their fixed order.
std::u16string fill_name_template(std::u16string t, const std::u16string& Title, const std::u16string& Surname,
                                  const std::u16string& Forenames, const std::u16string& Honour,
                                  const std::u16string& Initials) {
  t = text::replace_all(t, u"<Title>", Title);
  t = text::replace_all(t, u"<Surname>", Surname);
  t = text::replace_all(t, u"<Forenames>", Forenames);
  t = text::replace_all(t, u"<Honours>", Honour);
  return text::replace_all(t, u"<Initials>", Initials);
}

}  // namespace

std::u16string address::DisplayAddressName(std::u16string& Address1, std::u16string& Town, std::u16string& County) {
  std::u16string result;
  frame::run_caught(
      LastError,
      [&] {
        for (int part = 0; part < 3; ++part) {
          std::u16string p = text::trim(part == 0 ? Address1 : part == 1 ? Town : County);
          if (p.empty()) continue;
          result += (part == 2 ? text::ucase(p) : p) + u", ";
        }
        if (!result.empty()) result.resize(result.size() - 2);
      },
      [](const automation::Error& e) { return u"DisplayAddressName:- " + frame::error_text_number(e); });
  return result;
}

Variant address::GetInitials(std::u16string& sInput) {
  if (sInput.empty()) return Variant(u"");
  if (sInput.size() > 32767) throw automation::Error::overflow();  // the position counter is 16-bit
  std::u16string result(1, sInput[0]);
  for (std::size_t i = 0; i < sInput.size(); ++i) {
    char16_t c = sInput[i];
    if (c == u' ' || c == u'.' || c == u'-') {
      result += c;
      if (i + 1 < sInput.size()) result += sInput[i + 1];
      result = text::ucase(result);
    }
  }
  return Variant(std::move(result));
}

Variant address::GetSalutationName(std::u16string& Title, std::u16string& Surname, std::u16string& Forenames,
                                   std::u16string& Honour, std::u16string& Initials, std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  return Variant(text::trim(fill_name_template(name_template(u"Salutation", u"<Title> <Surname>"), Title, Surname,
                                               Forenames, Honour, Initials)));
}

Variant address::GetLabelName(std::u16string& Title, std::u16string& Surname, std::u16string& Forenames,
                              std::u16string& Honour, std::u16string& Initials, std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  return Variant(text::trim(
      fill_name_template(name_template(u"Label", u"<Title> <Surname>"), Title, Surname, Forenames, Honour, Initials)));
}

Variant address::GetKnownAsName(std::u16string& Title, std::u16string& Surname, std::u16string& Forenames,
                                std::u16string& Honour, std::u16string& Initials, std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  std::u16string t =
      fill_name_template(name_template(u"KnownAs", u"<Forename1>"), Title, Surname, Forenames, Honour, Initials);
  // The caller's forenames become their first word.
  Variant word(Forenames);
  std::u16string first = GetFirstWord(word);
  Forenames = automation::to_string(word);
  return Variant(text::trim(text::replace_all(t, u"<Forename1>", first)));
}

std::u16string address::GetFirstWord(Variant& sWord) {
  std::u16string s = sWord.is_null() ? std::u16string() : automation::to_string(sWord);
  if (s.empty()) {
    sWord = Variant(u"");
  } else if (std::size_t space = s.find(u' '); space != std::u16string::npos) {
    sWord = Variant(text::trim(std::u16string_view(s).substr(0, space + 1)));
  }
  return sWord.is_string() ? sWord.as_string() : automation::to_string(sWord);
}

}  // namespace brenmoor254::contacts
