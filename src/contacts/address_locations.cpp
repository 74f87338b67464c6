// New locations with their first link (the insert family) and links from further owners to an
// existing location (the link family). Both keep one main location per owner, make an owner's first
// link its main one, and give a member account without an invoice address the new one.
#include "contacts/address.h"
#include "contacts/record_sql.h"
#include "frame/error_patterns.h"

namespace brenmoor254::contacts {

using detail::num;
using detail::quoted;

namespace {

// "'" + trimmed text + "', " or "null, " when the untrimmed text is empty.
std::u16string trimmed_or_null(const std::u16string& s) {
  return s.empty() ? u"null, " : quoted(text::trim(s)) + u", ";
}

// The main flag of a new link: the owner's first link is main whatever was asked; making one main
// clears the mark on the owner's other links first. Main comes back as the SQL text written.
void settle_main_flag(const schema::LinkTable& t, int32_t owner, std::u16string& Main) {
  if (detail::compare_number(frame::RunScalar(detail::main_count_sql(t, owner)), 0) == 0) Main = u"Y";
  if (Main == u"Y") {
    frame::RunStatement(detail::main_reset_sql(t, owner));
    Main = u"'Y'";
  } else {
    Main = u"Null";
  }
}

// Whether the owner's member account still has no invoice address.
bool invoice_missing(const schema::LinkTable& t, int32_t owner) {
  return detail::compare_number(frame::RunScalar(detail::invoice_missing_sql(t, owner)), 0) > 0;
}

struct NewLocation {
  const schema::LinkTable& table;
  int32_t owner;
  std::u16string& Display;
  std::u16string& Differentiator;
  std::u16string& Address1;
  std::u16string& Address2;
  std::u16string& Address3;
  std::u16string& Town;
  std::u16string& County;
  std::u16string& Postcode;
  std::u16string& Country;
  int32_t CountryRef;
  int32_t AddressType;
  int32_t Region1;
  int16_t Region2;
  std::u16string& Main;
  uint8_t& EditLink;
  bool* IsInvoiceAddress;  // null for contacts, which have no member account
  std::u16string& Comments;
};

// The insert family. step is the marker the caller's error text reports; result is the location
// key once the link exists. A location the database rejects (key 0) ends the call: no link and no
// member address may point to it.
void insert_location(address& self, NewLocation& n, std::u16string& step, int32_t& result) {
  if (n.Display.empty()) n.Display = self.DisplayAddressName(n.Address1, n.Town, n.County);
  if (n.CountryRef > 0) n.Country = detail::country_description(n.CountryRef);

  std::u16string sql(schema::location_insert_head);
  sql += trimmed_or_null(n.Display);
  for (const std::u16string* part : {&n.Address1, &n.Address2, &n.Address3, &n.Town, &n.County})
    sql += trimmed_or_null(*part);
  sql += n.Postcode.empty() ? u"null, " : quoted(text::ucase(text::trim(n.Postcode))) + u", ";
  sql += trimmed_or_null(n.Country);
  sql += n.CountryRef > 0 ? num(n.CountryRef) + u", " : u"null, ";
  sql += n.Region1 > 0 ? num(n.Region1) + u", " : u"null, ";
  sql += n.Region2 > 0 ? num(n.Region2) + u")" : u"null)";

  if (n.EditLink != 0) n.EditLink = 1;

  step = u"2";
  const int32_t location = detail::key_of(frame::RunInsert(sql));
  if (location == 0) {
    self.LastSql = sql;  // shows the page the statement that was rejected
    return;
  }

  step = u"3";
  settle_main_flag(n.table, n.owner, n.Main);

  step = u"4";
  std::u16string link = std::u16string(n.table.insert_head) + num(n.owner) + u", " +
                        quoted(text::trim(n.Differentiator)) + u", " + num(n.AddressType) + u", " + num(location) +
                        u", " + u"getdate(), " + n.Main + u", " + num(n.EditLink) + u", " +
                        (n.Comments.empty() ? std::u16string(u"NULL)") : quoted(n.Comments) + u")");
  frame::RunStatement(link);

  step = u"5";
  result = location;
  if (n.IsInvoiceAddress) {
    if (invoice_missing(n.table, n.owner)) *n.IsInvoiceAddress = true;
    if (*n.IsInvoiceAddress)
      frame::RunStatement(u"UPDATE member SET receipt_location = " + num(location) + u", invoice_location = " +
                          num(location) + u" WHERE " + std::u16string(n.table.owner) + u" = " + num(n.owner));
  }

  step = u"6";
  self.LastSql = link;
}

// The link family: attaches an existing location to one more owner.
int32_t link_location(address& self, const schema::LinkTable& t, int32_t owner, int32_t LocationRef,
                      int32_t AddressType, std::u16string& Main, uint8_t EditLink, bool* IsInvoiceAddress,
                      const std::u16string& Differentiator) {
  settle_main_flag(t, owner, Main);
  std::u16string link = std::u16string(t.link_head) + num(owner) + u", " + num(AddressType) + u", " + num(LocationRef) +
                        u", " + u"getdate(), " + Main + u", " + quoted(Differentiator) + u", " + num(EditLink) + u")";
  const int32_t key = detail::key_of(frame::RunInsert(link));
  if (IsInvoiceAddress) {
    if (invoice_missing(t, owner)) *IsInvoiceAddress = true;
    if (*IsInvoiceAddress)
      frame::RunStatement(u"UPDATE member SET invoice_location = " + num(LocationRef) + u" WHERE " +
                          std::u16string(t.owner) + u" = " + num(owner));
  }
  self.LastSql = link;
  return key;
}

}  // namespace

int32_t address::InsertIndividualAddress(int32_t& individualRef, std::u16string& Display,
                                         std::u16string& Differentiator, std::u16string& Address1,
                                         std::u16string& Address2, std::u16string& Address3, std::u16string& Town,
                                         std::u16string& County, std::u16string& Postcode, std::u16string& Country,
                                         int32_t& CountryRef, int32_t& AddressType, int32_t& Region1, int16_t& Region2,
                                         std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                         std::u16string& Comments, std::u16string& connectionString) {
  int32_t result = 0;
  std::u16string step = u"1";
  frame::run_caught(
      LastError,
      [&] {
        frame::apply_connection_string(connectionString);
        NewLocation n{schema::individual_loc,
                      individualRef,
                      Display,
                      Differentiator,
                      Address1,
                      Address2,
                      Address3,
                      Town,
                      County,
                      Postcode,
                      Country,
                      CountryRef,
                      AddressType,
                      Region1,
                      Region2,
                      Main,
                      EditLink,
                      &IsInvoiceAddress,
                      Comments};
        insert_location(*this, n, step, result);
      },
      [&](const automation::Error& e) { return frame::error_text_step(e, step + u" of 6"); });
  return result;
}

int32_t address::InsertOrganisationAddress(int32_t& organisationRef, std::u16string& Display,
                                           std::u16string& Differentiator, std::u16string& Address1,
                                           std::u16string& Address2, std::u16string& Address3, std::u16string& Town,
                                           std::u16string& County, std::u16string& Postcode, std::u16string& Country,
                                           int32_t& CountryRef, int32_t& AddressType, int32_t& Region1,
                                           int16_t& Region2, std::u16string& Main, uint8_t& EditLink,
                                           bool& IsInvoiceAddress, std::u16string& Comments,
                                           std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  int32_t result = 0;
  std::u16string step;
  NewLocation n{schema::organisation_loc,
                organisationRef,
                Display,
                Differentiator,
                Address1,
                Address2,
                Address3,
                Town,
                County,
                Postcode,
                Country,
                CountryRef,
                AddressType,
                Region1,
                Region2,
                Main,
                EditLink,
                &IsInvoiceAddress,
                Comments};
  insert_location(*this, n, step, result);
  return result;
}

int32_t address::InsertContactAddress(int32_t& contactRef, std::u16string& Display, std::u16string& Differentiator,
                                      std::u16string& Address1, std::u16string& Address2, std::u16string& Address3,
                                      std::u16string& Town, std::u16string& County, std::u16string& Postcode,
                                      std::u16string& Country, int32_t& CountryRef, int32_t& AddressType,
                                      int32_t& Region1, int16_t& Region2, std::u16string& Main, uint8_t& EditLink,
                                      std::u16string& Comments, std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  int32_t result = 0;
  std::u16string step;
  NewLocation n{schema::contact_loc,
                contactRef,
                Display,
                Differentiator,
                Address1,
                Address2,
                Address3,
                Town,
                County,
                Postcode,
                Country,
                CountryRef,
                AddressType,
                Region1,
                Region2,
                Main,
                EditLink,
                nullptr,
                Comments};
  insert_location(*this, n, step, result);
  return result;
}

int32_t address::CreateIndividualLinkAddress(int32_t& individualRef, int32_t& LocationRef, int32_t& AddressType,
                                             std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                             std::u16string& Differentiator, std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  return link_location(*this, schema::individual_loc, individualRef, LocationRef, AddressType, Main, EditLink,
                       &IsInvoiceAddress, Differentiator);
}

int32_t address::CreateOrganisationLinkAddress(int32_t& organisationRef, int32_t& LocationRef, int32_t& AddressType,
                                               std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                               std::u16string& Differentiator, std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  return link_location(*this, schema::organisation_loc, organisationRef, LocationRef, AddressType, Main, EditLink,
                       &IsInvoiceAddress, Differentiator);
}

int32_t address::CreateContactLinkAddress(int32_t& contactRef, int32_t& LocationRef, int32_t& AddressType,
                                          std::u16string& Main, uint8_t& EditLink, std::u16string& Differentiator,
                                          std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  return link_location(*this, schema::contact_loc, contactRef, LocationRef, AddressType, Main, EditLink, nullptr,
                       Differentiator);
}

}  // namespace brenmoor254::contacts
