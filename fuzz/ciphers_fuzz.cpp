// The ciphers and the connection-string builder through the dispatch interface: whatever is
// encrypted decrypts to the text (as the code page holds it), the hexadecimal cipher undoes itself
// wherever every sum of codes has two digits, the split and zip of positions undo each other, and
// an assembled connection string reads back with the values given. A failure is an automation error
// of a cipher (5 past the code page or an empty key, 6 above 32,767 characters, 13 a bad digit).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "frame/classes.h"
#include "platform/automation/object.h"
#include "platform/db/connection_string.h"
#include "platform/text/text.h"
#include "support/fuzz_env.h"

using namespace brenmoor254;
using automation::ObjectRef;
using automation::Variant;
using fuzz::check;

namespace {

const ObjectRef& object(const char16_t* progid) {
  fuzz::workspace();  // the configuration with the cipher key
  static std::map<std::u16string, ObjectRef> made;
  auto& o = made[progid];
  if (!o) o = frame::create_object(progid);
  return o;
}

// One call; nothing when it failed with a cipher's error.
std::optional<Variant> call(const char16_t* progid, const char16_t* member, std::span<Variant> args) {
  try {
    return object(progid)->invoke(member, args);
  } catch (const automation::Error& e) {
    check(e.number() == 5 || e.number() == 6 || e.number() == 13,
          fuzz::u8(member) + " failed with " + std::to_string(e.number()) + ": " + fuzz::u8(e.description()));
    return std::nullopt;
  }
}

std::u16string as_code_page(const std::u16string& s) { return text::from_ansi_bytes(text::to_ansi_bytes(s)); }

void check_decrypt(const std::u16string& s) {
  Variant a[] = {Variant(s)};
  auto enc = call(u"brenmoor254.decrypt", u"fEncryptString", a);
  if (!enc) return;
  if (s.empty()) return check(enc->is_empty(), "fEncryptString of \"\" is not Empty");
  check(enc->is_string() && enc->as_string().size() == s.size(), "fEncryptString changed the length");
  Variant b[] = {*enc};
  auto dec = call(u"brenmoor254.decrypt", u"fDecryptString", b);
  check(dec && dec->is_string() && dec->as_string() == as_code_page(s), "fDecryptString does not undo fEncryptString");
}

void check_encoder(const std::u16string& s, const std::u16string& key) {
  // The hexadecimal cipher writes each sum of codes without leading zeros: only sums of two digits
  // read back two at a time.
  bool two_digits = !key.empty();
  if (two_digits) {
    std::u16string k = key;
    while (k.size() < s.size()) k += k;
    for (std::size_t i = 0; i < s.size() && two_digits; ++i) {
      const int sum = text::to_ansi(s[i]) + text::to_ansi(k[i]);
      two_digits = sum >= 16 && sum <= 255;
    }
  }
  Variant a[] = {Variant(s), Variant(key)};
  auto enc = call(u"brenmoor254.Encoder", u"fEncrypt", a);
  if (!enc) return;
  check(enc->is_string(), "fEncrypt gave no text");
  for (char16_t c : enc->as_string())
    check((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'), "fEncrypt wrote a character that is no hexadecimal digit");
  Variant b[] = {*enc, Variant(key)};
  auto dec = call(u"brenmoor254.Encoder", u"fDecrypt", b);
  if (two_digits)
    check(dec && dec->is_string() && dec->as_string() == as_code_page(s), "fDecrypt does not undo fEncrypt");

  Variant c[] = {Variant(s)};
  auto split = call(u"brenmoor254.Encoder", u"fSplitInfo", c);
  if (!split) return check(s.size() > 32767, "fSplitInfo failed on a short text");
  Variant d[] = {*split};
  auto zipped = call(u"brenmoor254.Encoder", u"fZipInfo", d);
  check(zipped && zipped->as_string() == s, "fZipInfo does not undo fSplitInfo");
}

void check_connection_string(FuzzedDataProvider& in, const std::u16string& password) {
  const std::u16string server = fuzz::consume_text(in, 40), user = fuzz::consume_text(in, 40),
                       database = fuzz::consume_text(in, 40);
  const bool encrypt = in.ConsumeBool();
  Variant a[] = {Variant(server), Variant(user), Variant(password), Variant(database), Variant(encrypt)};
  auto made = call(u"brenmoor254.OleDB", u"fAssembleString", a);
  if (!made) return check(encrypt, "fAssembleString failed without encryption");
  const db::ConnectionString cs = db::ConnectionString::parse(made->as_string());
  const std::u16string pwd = encrypt ? a[2].as_string() : password;
  check(cs.get(u"server") == server && cs.get(u"uid") == user && cs.get(u"pwd") == pwd &&
            cs.get(u"database") == database && cs.get(u"driver") == u"SQL Server",
        "the assembled connection string reads back other values: " + fuzz::u8(made->as_string()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::u16string key = fuzz::consume_text(in, 32);
  const std::u16string s = fuzz::consume_text(in, 512);
  check_decrypt(s);
  check_encoder(s, key);
  check_connection_string(in, s);
  return 0;
}
