#include "platform/os/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

#include "platform/automation/error.h"

namespace brenmoor254::os {
namespace {

// Limits of one match: backtracking steps, nested backtracking depth, and heap memory (KiB).
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

PCRE2_SPTR16 units(std::u16string_view s) {
  static const char16_t kEmpty = 0;
  return reinterpret_cast<PCRE2_SPTR16>(s.empty() ? &kEmpty : s.data());
}

}  // namespace

bool regex_test(std::u16string_view pattern, std::u16string_view text) {
  using automation::Error;
  std::unique_ptr<pcre2_compile_context, CompileContextFree> cctx(pcre2_compile_context_create(nullptr));
  if (!cctx) throw Error(automation::errnum::InvalidCall, u"Out of memory for the regular expression");
  pcre2_set_max_pattern_length(cctx.get(), 64 * 1024);

  // UTF-16 with invalid sequences tolerated: a lone surrogate in the text is no failure.
  const uint32_t options = PCRE2_CASELESS | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                           PCRE2_DOLLAR_ENDONLY | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  std::unique_ptr<pcre2_code, CodeFree> code(
      pcre2_compile(units(pattern), pattern.size(), options, &error_code, &error_offset, cctx.get()));
  if (!code) throw Error(automation::errnum::RegExpSyntax, u"Syntax error in regular expression");

  std::unique_ptr<pcre2_match_context, MatchContextFree> mctx(pcre2_match_context_create(nullptr));
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!mctx || !data) throw Error(automation::errnum::InvalidCall, u"Out of memory for the regular expression");
  pcre2_set_match_limit(mctx.get(), kMatchLimit);
  pcre2_set_depth_limit(mctx.get(), kDepthLimit);
  pcre2_set_heap_limit(mctx.get(), kHeapLimitKiB);

  int rc = pcre2_match(code.get(), units(text), text.size(), 0, 0, data.get(), mctx.get());
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
    throw Error(automation::errnum::InvalidCall, u"The regular expression needs too much work to test this text");
  throw Error(automation::errnum::InvalidCall, u"The regular expression could not be tested");
}

}  // namespace brenmoor254::os
