// The C interface's input surface: a call of a member of an object, by any name and kind, with
// variants built from the input (any type tag, texts of any bytes, made-up and released handles).
// Every call must return an error number or succeed; clearing what it handed back must be sound.
// Classes that write files or open databases named by their arguments are left out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "brenmoor254/brenmoor254.h"

namespace {

const char* const kClasses[] = {
    "brenmoor254.cMD5",      "brenmoor254.Helper",           "brenmoor254.decrypt",
    "brenmoor254.OleDB",     "brenmoor254.Encoder",          "brenmoor254.cccheck",
    "brenmoor254.orderNumber", "brenmoor254.RegEx",          "brenmoor254.Codes",
    "HalvaneDCT.Dictionary", "brenmoor254.ReportParameter",  "brenmoor254.ReportOriginalParameter",
    "brenmoor254.ReportPageInstanceTpParam", "brenmoor254.nothing"};

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() { return n ? (--n, *p++) : 0; }
  template <class T>
  T value() {
    T v{};
    size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
  std::string text(size_t most) {
    size_t k = byte() % (most + 1);
    if (k > n) k = n;
    std::string s(reinterpret_cast<const char*>(p), k);
    p += k;
    n -= k;
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  brenmoor254_object obj = 0, other = 0, released = 0;
  brenmoor254_create(kClasses[r.byte() % (sizeof kClasses / sizeof *kClasses)], &obj, nullptr);
  brenmoor254_create("brenmoor254.cMD5", &other, nullptr);  // object arguments are this one
  brenmoor254_create("brenmoor254.cMD5", &released, nullptr);
  brenmoor254_release(released);

  std::string member = r.text(32);
  const int32_t kind = r.byte() % 6;
  const size_t count = r.byte() % 12;
  std::vector<brenmoor254_variant> args(count);
  for (auto& v : args) {
    brenmoor254_variant_init(&v);
    const uint8_t tag = r.byte();
    switch (tag % 14) {
      case 0: {
        std::string s = r.text(64);
        brenmoor254_variant_set_string(&v, s.data(), s.size());
        break;
      }
      case 1: v.type = BRENMOOR254_LONG; v.value.int32 = r.value<int32_t>(); break;
      case 2: v.type = BRENMOOR254_INTEGER; v.value.int16 = r.value<int16_t>(); break;
      case 3: v.type = BRENMOOR254_DOUBLE; v.value.dbl = r.value<double>(); break;
      case 4: v.type = BRENMOOR254_DATE; v.value.date = r.value<double>(); break;
      case 5: v.type = BRENMOOR254_CURRENCY; v.value.currency = r.value<int64_t>(); break;
      case 6: v.type = BRENMOOR254_BOOLEAN; v.value.boolean = r.value<int16_t>(); break;
      case 7: v.type = BRENMOOR254_BYTE; v.value.byte = r.byte(); break;
      case 8: v.type = BRENMOOR254_NULL; break;
      case 9: v.type = BRENMOOR254_MISSING; break;
      case 10: brenmoor254_variant_set_object(&v, (tag & 0x80) ? other : 0); break;
      case 11:  // a handle nobody issued, or a released one: clearing it later releases nothing
        v.type = BRENMOOR254_OBJECT;
        v.value.object = (tag & 0x80) ? released : r.value<uint64_t>();
        break;
      case 12: v.type = r.value<int32_t>(); break;  // any tag at all, with an empty value
      default: break;  // Empty
    }
  }
  brenmoor254_variant result;
  brenmoor254_variant_init(&result);
  brenmoor254_error error{0, nullptr, nullptr};
  int32_t rc = brenmoor254_invoke(obj, member.c_str(), kind, args.data(), count, &result, &error);
  if (rc != 0 && error.number != rc) __builtin_trap();
  brenmoor254_error_clear(&error);
  brenmoor254_variant_clear(&result);
  brenmoor254_variant_clear_array(args.data(), count);
  brenmoor254_release(obj);
  brenmoor254_release(other);
  return 0;
}
