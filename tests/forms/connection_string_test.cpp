// The connection-string argument of the fragment builders: a non-empty one replaces the thread's
// connection string before the builder's first database work (the address form, which reads two
// settings first, has a test of its own); an empty one leaves it in place.
#include "forms_fixture.h"

namespace brenmoor254::testing {
namespace {

namespace errnum = automation::errnum;

const std::u16string kNowhere = u"Driver=Nowhere;Database=x";

class ConnectionArgument : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    seed_lookups();
  }
  // Each builder with arguments that make it read labels and a lookup list.
  std::vector<NamedCall> builders() {
    return {
        named(u"AddressDropDownList").with(u"AddressTypes", u"20,21").with(u"DefaultID", 20).with(u"SelectID", u"x"),
        named(u"BuildEmail").with(u"sfEmailType", 40).with(u"sfEmailTypeList", u"40"),
        named(u"BuildTelephone")
            .with(u"TelephoneRef", 0)
            .with(u"IsNew", true)
            .with(u"AddType", 30)
            .with(u"sfEmailTypeList", u"30"),
        named(u"BuildUser")
            .with(u"detailsbitwise", 16)
            .with(u"mandatorybitwise", 0)
            .with(u"IsUpdate", false)
            .with(u"readOnly", u"")
            .with(u"sfTelephoneType", 30)
            .with(u"sfTelephoneTypeList", u"30"),
        named(u"BuildCompany")
            .with(u"detailsbitwise", 16)
            .with(u"mandatorybitwise", 0)
            .with(u"IsUpdate", false)
            .with(u"readOnly", u"")
            .with(u"sfTelephoneType", 30)
            .with(u"sfTelephoneTypeList", u"30"),
        named(u"BuildGrabDetails")
            .with(u"detailsbitwise", 16)
            .with(u"emptybitwise", 0)
            .with(u"sfTelephoneType", 30)
            .with(u"sfTelephoneTypeList", u"30"),
    };
  }
};
FORMS_TEST_SUITE(ConnectionArgument);

TEST_P(ConnectionArgument, NonEmptyArgumentReplacesTheThreadsConnectionString) {
  for (NamedCall& c : builders()) {
    SCOPED_TRACE(u8(c.member()));
    frame::context().connection_string = kNowhere;
    EXPECT_EQ(error_number([&] { c.run(); }), errnum::DbConnection);  // the stored string is really unusable

    frame::context().connection_string = kNowhere;
    c.with(u"connectionString", connection_string_);
    std::u16string html;
    EXPECT_EQ(error_number([&] { html = c.text(); }), 0);
    EXPECT_TRUE(text::contains(html, u"<option value=\"")) << u8(html);
    EXPECT_EQ(frame::context().connection_string, connection_string_);
  }
}

TEST_P(ConnectionArgument, EmptyArgumentLeavesItInPlace) {
  std::vector<NamedCall> all = builders();
  all.push_back(named(u"BuildAddress").with(u"detailsbitwise", 1024).with(u"mandatorybitwise", 0));
  for (NamedCall& c : all) {
    SCOPED_TRACE(u8(c.member()));
    frame::context().connection_string = connection_string_;
    c.with(u"connectionString", u"");
    EXPECT_EQ(error_number([&] { c.run(); }), 0);
    EXPECT_EQ(frame::context().connection_string, connection_string_);
  }
}

}  // namespace
}  // namespace brenmoor254::testing
