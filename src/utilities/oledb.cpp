#include "utilities/oledb.h"

#include "utilities/cipher_codes.h"

namespace brenmoor254::utilities {
namespace {

// An ODBC attribute value: braced when it could otherwise end the item or lose its blanks or tabs
// (readers strip both around an unbraced value).
std::u16string odbc_value(const std::u16string& v) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  bool brace = v.find_first_of(u";{}") != std::u16string::npos || (!v.empty() && (blank(v.front()) || blank(v.back())));
  if (!brace) return v;
  std::u16string out = u"{";
  for (char16_t c : v) {
    out += c;
    if (c == u'}') out += u'}';
  }
  return out + u"}";
}

}  // namespace

automation::Variant OleDB::fAssembleString(const std::u16string& sServerName, const std::u16string& sUserID,
                                           automation::Variant& sPassword, const std::u16string& sDatabase,
                                           bool bEncrypt) {
  std::u16string password = automation::to_string(sPassword);
  if (bEncrypt) {
    // An empty password needs no key character, so it stays empty even without a key setting.
    const std::u16string key = password.empty() ? std::u16string() : detail::cipher_key();
    std::u16string plain;
    for (std::size_t i = 0; i < password.size(); ++i)
      plain += detail::ansi_char(detail::ansi_code(password, i) - detail::ansi_code(key, i));
    password = plain;
    sPassword = password;
  }
  return automation::Variant(u"Driver=SQL Server;server=" + odbc_value(sServerName) + u";uid=" + odbc_value(sUserID) +
                             u";pwd=" + odbc_value(password) + u";database=" + odbc_value(sDatabase) + u";");
}

BRENMOOR254_CLASS_INFO(OleDB, automation::ClassBuilder<OleDB>(u"OleDB")
                                  .method(u"fAssembleString", &OleDB::fAssembleString,
                                          {u"sServerName", u"sUserID", u"sPassword", u"sDatabase", u"bEncrypt"})
                                  .build())

}  // namespace brenmoor254::utilities
