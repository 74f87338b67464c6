// Report: the render URL. Every parameter value of one page instance goes into the query text with
// its checksum, the MD5 digest of the value followed by the page's hash key; date values also carry
// their day, month and year, each with its own checksum.
#include <array>
#include <cstring>

#include "platform/text/dates.h"
#include "platform/text/escape.h"
#include "platform/text/text.h"
#include "reports/Report.h"
#include "reports/cMD5.h"
#include "reports/procedures.h"

namespace brenmoor254::reports {

namespace {

// The digest of the text followed directly by the key. The joined text lives only for this call.
std::u16string checksum(std::u16string_view value, std::u16string_view hashKey) {
  std::u16string message;
  message.reserve(value.size() + hashKey.size());
  message.append(value).append(hashKey);
  return cMD5::digest(message);
}

bool is_date_type(int32_t type) {
  return type == ReportParameterDataType::rpdtDateTime || type == ReportParameterDataType::rpdtDate;
}

// The own value that stands for "no value".
constexpr std::u16string_view null_marker = u"[/NULL]";

}  // namespace

void Report::SetupReportToRender(int16_t& theReportRef, int16_t& theReportPageRef,
                                 std::u16string& strConnectionString) {
  ResetReport();
  std::u16string no_user_context;
  LoadReport(theReportRef, no_user_context, strConnectionString);
  current_page_instance_ref_ = theReportPageRef;  // not checked against the loaded instances
}

// ASCII digits and letters stay; a blank becomes "+"; every other character becomes "%" and its
// ANSI code in uppercase hexadecimal without leading zeros ("-" is "%2D", a tab "%9").
namespace {

using text::escape::Replacement;

// "+" for a blank, "%" and the Windows-1252 code in uppercase hexadecimal (no leading zero) for
// every other character but ASCII letters and digits.
Replacement url_replacement(char16_t c) {
  static constexpr char16_t hex[] = u"0123456789ABCDEF";
  Replacement r;
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
    r.length = 1;
    r.keep = 0xFFFF;
    return r;
  }
  if (c == u' ') {
    r.text[0] = u'+';
    r.length = 1;
    return r;
  }
  const uint8_t code = text::to_ansi(c);
  r.text[0] = u'%';
  r.length = 1;
  if (code >= 16) r.text[r.length++] = hex[code >> 4];
  r.text[r.length++] = hex[code & 0xF];
  return r;
}

const std::array<Replacement, 256>& url_table() {
  static const std::array<Replacement, 256> table = [] {
    std::array<Replacement, 256> t;
    for (int c = 0; c < 256; ++c) t[c] = url_replacement(static_cast<char16_t>(c));
    return t;
  }();
  return table;
}

struct UrlValue {
  static bool special(char16_t c) {
    return !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
  }
  const std::array<Replacement, 256>& table = url_table();
  text::escape::Step replace(const char16_t* s, std::size_t i, std::size_t, char16_t* out) const {
    const char16_t c = s[i];
    const Replacement r = c < 0x100 ? table[c] : url_replacement(c);
    std::memcpy(out, r.text, sizeof r.text);
    out[0] = static_cast<char16_t>(r.text[0] | (c & r.keep));
    return {r.length, 1};
  }
#if BRENMOOR254_ESCAPE_X86
  // Candidates: every byte but an ASCII letter or digit (x <= k unsigned is min(x, k) == x).
  static __m128i candidates(__m128i b) {
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(b, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i digit = _mm_sub_epi8(b, _mm_set1_epi8('0'));
    const __m128i plain = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter),
                                       _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit));
    return _mm_andnot_si128(plain, _mm_set1_epi8(-1));
  }
  __attribute__((target("avx2"))) static __m256i candidates(__m256i b) {
    const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(b, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i digit = _mm256_sub_epi8(b, _mm256_set1_epi8('0'));
    const __m256i plain =
        _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(25)), letter),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit));
    return _mm256_andnot_si256(plain, _mm256_set1_epi8(-1));
  }
#endif
};

}  // namespace

std::u16string Report::EncodeUrlValue(std::u16string_view value) { return text::escape::encode<UrlValue>(value); }

std::u16string Report::BuildDateParts(automation::Date date, int16_t position, const std::u16string& passName,
                                      std::u16string_view hashKey) {
  const text::DateParts parts = text::split_date(date);
  const std::u16string pos = text::decimal(position);
  std::u16string out;
  const auto part = [&](char16_t letter, int number) {
    const std::u16string n = text::decimal(number);
    out += u"&" + passName + letter + u"=" + EncodeUrlValue(n) + u"&PCheckSum" + pos + letter + u"=" +
           checksum(n, hashKey);
  };
  part(u'D', parts.day);
  part(u'M', parts.month);
  part(u'Y', parts.year);
  out += u"&PCheckSumDateCheck" + pos + u"=Y";
  return out;
}

std::u16string Report::ReportRenderURL(std::u16string& theGlobalHashKey, int16_t& ReportPageInstanceRef) {
  const int16_t ref = ReportPageInstanceRef != 0 ? ReportPageInstanceRef : current_page_instance_ref_;
  const auto instance = page_instance(Variant(detail::key_of(ref)));
  const auto set = instance->ParameterSet();
  const int16_t n = set->ParameterCount();
  if (n == 32767) throw automation::Error::overflow();  // positions are counted in 16 bits

  std::u16string query;
  for (int16_t i = 1; i <= n; ++i) {
    if (i > 1) query += u"&";
    Variant position(i);
    const auto p = set->Item(position);
    const std::u16string pos = text::decimal(i);
    const std::u16string pass_name = p->ParameterDefPassName;

    // A temporary parameter keyed by the value wins, then a user-defined one keyed by the
    // definition name; otherwise the parameter's own value.
    std::u16string own = p->get_ParameterValue();
    Variant own_key(own);
    Variant def_name(p->get_ParameterDefName());
    std::u16string value;
    bool is_own = false;
    if (instance->CheckInstanceTempParameterExists(own_key)) {
      value = instance->PageInstanceTempParameterItem(own_key)->ParameterValue;
    } else if (instance->CheckInstanceUserDefinedParameterExists(def_name)) {
      value = instance->PageInstanceUserDefinedParameterItem(def_name)->ParameterValue;
    } else {
      is_own = true;
      // "[/NULL]" is sent as the empty value with the empty value's own checksum.
      value = own == null_marker ? std::u16string() : std::move(own);
    }

    const std::u16string sum = checksum(value, theGlobalHashKey);
    query += pass_name + u"=" + EncodeUrlValue(value) + u"&PCheckSum" + pos + u"=" + sum;
    if (is_date_type(p->get_ParameterDataType()))
      if (auto date = text::parse_date(value)) query += BuildDateParts(*date, i, pass_name, theGlobalHashKey);
    // An own value repeats its checksum pair at the end of its block.
    if (is_own) query += u"&PCheckSum" + pos + u"=" + sum;
  }
  query += u"&ParamCount=" + text::decimal(n);
  return render_page_ + u"?" + query;
}

}  // namespace brenmoor254::reports
