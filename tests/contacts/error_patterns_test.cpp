// Which methods let a failure reach the page and which describe it in LastError while the debug
// switch is on, shown with a database that cannot be reached.
#include "contacts/contacts_fixture.h"

namespace brenmoor254::testing {
namespace {

class ErrorPatterns : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    frame::context().connection_string = u"Driver=Nowhere;Database=none";
    frame::context().debug = true;
    put(a, u"LastError", Variant(u"earlier"));
  }
};

// Calls that reach the database at once, with the arguments they need.
struct Call {
  const char16_t* member;
  std::vector<Variant> args;
};

TEST_F(ErrorPatterns, PropagatingMethodsFailEvenWithTheDebugSwitchOn) {
  const Call calls[] = {
      {u"AddIndividual", {Variant(u"Mr")}},
      {u"AddOrganisation", {Variant(u"Acme")}},
      {u"AddContact", {Variant(1), Variant(1)}},
      {u"InsertOrganisationAddress", {Variant(1)}},
      {u"InsertContactAddress", {Variant(1)}},
      {u"CreateIndividualLinkAddress", {Variant(1), Variant(1)}},
      {u"CreateOrganisationLinkAddress", {Variant(1), Variant(1)}},
      {u"CreateContactLinkAddress", {Variant(1), Variant(1)}},
      {u"UpdateIndividualAddress", {Variant(1)}},
      {u"UpdateOrganisationAddress", {Variant(1)}},
      {u"InvalidateLocation", {Variant(1)}},
      {u"InsertTelephoneNumber", {Variant(kTel)}},
      {u"UpdateTelephoneNumber", {Variant(1), Variant(kTel)}},
      {u"GetSalutationName", {}},
      {u"GetKnownAsName", {}},
      {u"GetLabelName", {}},
  };
  for (auto c : calls) {
    EXPECT_EQ(error_number([&] { run(c.member, c.args); }), automation::errnum::DbConnection) << u8(c.member);
    EXPECT_EQ(last_error(), u"earlier") << u8(c.member);
  }
}

TEST_F(ErrorPatterns, CatchingMethodsDescribeTheFailure) {
  const std::u16string description =
      u"[Microsoft][ODBC Driver Manager] Data source name not found and no default driver specified: Nowhere";
  auto v = args({Variant(1)});
  EXPECT_EQ(run(u"InsertIndividualAddress", v).as_long(), 0);
  EXPECT_EQ(last_error(), u"Description: " + description + u"<br>Source: brenmoor254<br>Step: 2 of 6");
  auto w = args({Variant(u"INDIVIDUAL"), Variant(1)});
  EXPECT_EQ(run(u"AmmendLocation", w).as_long(), 0);
  EXPECT_EQ(last_error(), u"Description: " + description + u"<br>Source: brenmoor254<br>Step: 1");
  auto x = args({Variant(1), Variant(1), Variant(u"I")});
  EXPECT_FALSE(run(u"ChangeLocationOwner", x).as_bool());
  EXPECT_EQ(last_error(), u"-2147467259: " + description);
  auto y = args({Variant(1)});
  EXPECT_EQ(run(u"UpdateContactAddress", y).as_long(), 0);
  EXPECT_EQ(last_error(), u"-2147467259: " + description);
}

TEST_F(ErrorPatterns, WithTheDebugSwitchOffTheCatchingMethodsFailToo) {
  frame::context().debug = false;
  const Call calls[] = {
      {u"InsertIndividualAddress", {Variant(1)}},
      {u"AmmendLocation", {Variant(u"INDIVIDUAL"), Variant(1)}},
      {u"ChangeLocationOwner", {Variant(1), Variant(1), Variant(u"I")}},
      {u"UpdateContactAddress", {Variant(1)}},
  };
  for (auto c : calls) {
    EXPECT_EQ(error_number([&] { run(c.member, c.args); }), automation::errnum::DbConnection) << u8(c.member);
    EXPECT_EQ(last_error(), u"earlier") << u8(c.member);
  }
}

}  // namespace
}  // namespace brenmoor254::testing
