// The caught error patterns and their two text forms.
#include <gtest/gtest.h>

#include "frame/error_patterns.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using namespace frame;

const automation::Error kFailure(-2147217900, u"Invalid column name 'x'.", u"Microsoft OLE DB Provider");

TEST(ErrorPatterns, DebugOffLetsTheFailureReachThePage) {
  reset_thread_context();
  std::u16string last_error = u"earlier";
  EXPECT_EQ(error_number([&] {
              run_caught(last_error, [] { throw kFailure; }, error_text_number);
            }),
            -2147217900);
  EXPECT_EQ(last_error, u"earlier");
}

TEST(ErrorPatterns, DebugOnDescribesTheFailure) {
  reset_thread_context();
  context().debug = true;
  std::u16string last_error;
  std::u16string step = u"4";
  bool ran = run_caught(last_error, [&] { throw kFailure; },
                        [&](const automation::Error& e) { return error_text_step(e, step + u" of 6"); });
  EXPECT_FALSE(ran);
  EXPECT_EQ(last_error,
            u"Description: Invalid column name 'x'.<br>Source: Microsoft OLE DB Provider<br>Step: 4 of 6");
  run_caught(last_error, [] { throw kFailure; }, error_text_number);
  EXPECT_EQ(last_error, u"-2147217900: Invalid column name 'x'.");
  run_caught(last_error, [] { throw std::runtime_error("boom"); }, error_text_number);
  EXPECT_EQ(last_error, u"51: Internal error: boom");
  reset_thread_context();
}

TEST(ErrorPatterns, DiagnosedRunsWriteTheSuccessTextUnlessErrorsOnly) {
  reset_thread_context();
  std::u16string last_error = u"earlier";
  auto zero = [] { return std::u16string(u"0: "); };
  run_diagnosed(last_error, [] {}, error_text_number, zero);
  EXPECT_EQ(last_error, u"earlier");  // debug off
  context().debug = true;
  run_diagnosed(last_error, [] {}, error_text_number, zero);
  EXPECT_EQ(last_error, u"0: ");
  last_error = u"earlier";
  context().errors_only = true;
  run_diagnosed(last_error, [] {}, error_text_number, zero);
  EXPECT_EQ(last_error, u"earlier");
  reset_thread_context();
}

}  // namespace
}  // namespace brenmoor254::testing
