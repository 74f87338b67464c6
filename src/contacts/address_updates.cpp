// Rewriting a location in place with its owner's link (the update family, one batch each),
// moving the edit right of a shared location to another link, and ending links.
#include "contacts/address.h"
#include "contacts/record_sql.h"
#include "frame/error_patterns.h"

namespace brenmoor254::contacts {

using detail::num;
using detail::quoted;

namespace {

// Carries one submission's values to the shared batch builder. The texts are references to the
// caller's own strings, so what the builder writes back reaches the caller, and the object must
// not outlive the call. It is filled by position, so the order of the fields must match the
// initialisers in the three update methods.
struct LocationUpdate {
  const schema::LinkTable& table;
  std::u16string location;  // the location key as it enters the statement
  int32_t link;             // the owner's link row; 0: the location only
  int32_t owner;            // the link's owner, 0 when unknown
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
  // Comes in as the plain flag and leaves as the SQL text for it.
  std::u16string& Main;
  const std::u16string& ValidFrom;
  const std::u16string& ValidTo;
  const std::u16string& Comments;
};

// An empty value clears the column, so a caller must pass every text it wants to keep.
std::u16string text_assignment(std::u16string_view column, const std::u16string& value) {
  return std::u16string(column) + (value.empty() ? u" = null, " : u" = " + quoted(text::trim(value)) + u", ");
}
// Zero and negative keys are stored as null, which suits a country or region that was not chosen.
std::u16string key_assignment(std::u16string_view column, int32_t value) {
  return std::u16string(column) + (value > 0 ? u" = " + num(value) + u", " : std::u16string(u" = null, "));
}
// An empty date gives no assignment and so keeps the stored one, where an empty text would clear
// its column.
std::u16string date_assignment(std::u16string_view column, const std::u16string& value) {
  if (value.empty()) return u"";
  return std::u16string(column) + (detail::is_getdate(value) ? u" = GetDate(), " : u" = " + quoted(value) + u", ");
}
// The text must end with a comma and a space. Both callers make sure of it by adding at least one
// assignment unconditionally.
void drop_last_separator(std::u16string& s) { s.resize(s.size() - 2); }

// The batch of the update family up to (and including) the link statement; writes back the display
// name, the country and the main flag as the SQL text written.
std::u16string update_batch(address& self, LocationUpdate& u) {
  // This must precede the batch, which writes the name it finds here.
  if (u.Display.empty()) u.Display = self.DisplayAddressName(u.Address1, u.Town, u.County);
  // A positive country key wins over the posted text, so the text and the key stored in the
  // location agree.
  if (u.CountryRef > 0) u.Country = detail::country_description(u.CountryRef);

  std::u16string batch = u"UPDATE location SET ";
  batch += text_assignment(u"display_name", u.Display);
  // The order here must follow schema::location_text_columns, as the values are paired with the
  // column names by index alone.
  const std::u16string* parts[] = {&u.Address1, &u.Address2, &u.Address3, &u.Town, &u.County};
  for (std::size_t i = 0; i < std::size(parts); ++i)
    batch += text_assignment(schema::location_text_columns[i], *parts[i]);
  // The postcode is stored in capitals without outer spaces: " ab1 2cd " becomes "AB1 2CD".
  batch +=
      u.Postcode.empty() ? u"postcode = null, " : u"postcode = " + quoted(text::ucase(text::trim(u.Postcode))) + u", ";
  batch += text_assignment(u"country", u.Country);
  batch += key_assignment(u"country_ref", u.CountryRef);
  batch += key_assignment(u"region1", u.Region1);
  batch += key_assignment(u"region2", u.Region2);
  drop_last_separator(batch);
  // The location goes in as ready text because the contact's method hands over the query's value
  // unconverted. The line end separates this statement from the next one in the batch.
  batch += u" WHERE location_ref = " + u.location + u"\r\n";

  // Only a capital Y counts as main. The owner's other links are reset ahead of the link
  // statement, so the flag set there survives.
  if (u.Main == u"Y") {
    if (u.owner > 0) batch += detail::main_reset_sql(u.table, u.owner) + u"\r\n";
    // The flag now includes its quotes and goes straight into the link statement. A caller that
    // reuses the same variable for another update would no longer match the test for Y.
    u.Main = u"'Y'";
  } else {
    // The text for a link that is not main comes from the table's description, as it may differ
    // between the link tables.
    u.Main = std::u16string(u.table.not_main);
  }

  // Without a link only the location is rewritten; the type, dates, differentiator and comments
  // belong to the link and are then left out.
  if (u.link > 0) {
    std::u16string link = u"UPDATE " + std::u16string(u.table.table) + u" SET ";
    // A type of 0 keeps the stored one instead of clearing it.
    if (u.AddressType > 0) link += u"type = " + num(u.AddressType) + u", ";
    link += text_assignment(u"differentiator", u.Differentiator);
    // Always written, so there is an assignment to cut the separator from even if the others were
    // left out.
    link += u"main_location = " + u.Main + u", ";
    link += date_assignment(u"valid_from", u.ValidFrom);
    link += date_assignment(u"valid_to", u.ValidTo);
    link += text_assignment(u"comments", u.Comments);
    drop_last_separator(link);
    link += u" WHERE " + std::u16string(u.table.key) + u" = " + num(u.link);
    batch += link;
  }
  return batch;
}

// The owner of a link row (0 when there is none).
std::u16string owner_query(const schema::LinkTable& t, int32_t link) {
  return u"SELECT " + std::u16string(t.owner) + u" FROM " + std::u16string(t.table) + u" WHERE " +
         std::u16string(t.key) + u" = " + num(link);
}

// Starts with a line end because the link statement before it has none. The member table is
// searched by the same owner column name as the link table.
std::u16string invoice_update(const schema::LinkTable& t, int32_t location, int32_t owner) {
  return u"\r\nUPDATE member SET invoice_location = " + num(location) + u" WHERE " + std::u16string(t.owner) + u" = " +
         num(owner);
}

}  // namespace

// Finds the link's owner, lets update_batch build the statements and sends them as one batch.
// Exceptions are not caught here but pass to the caller, where AmmendLocation turns them into an
// error text.
int32_t address::UpdateIndividualAddress(int32_t& LocationRef, int32_t& IndLocRef, std::u16string& Display,
                                         std::u16string& Differentiator, std::u16string& Address1,
                                         std::u16string& Address2, std::u16string& Address3, std::u16string& Town,
                                         std::u16string& County, std::u16string& Postcode, std::u16string& Country,
                                         int32_t& CountryRef, int32_t& AddressType, int32_t& Region1, int16_t& Region2,
                                         std::u16string& Main, std::u16string& ValidFrom, std::u16string& ValidTo,
                                         bool& IsInvoiceAddress, std::u16string& Comments,
                                         std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  const auto& t = schema::individual_loc;
  // The owner is needed for resetting the other main links and for the invoice address. Without a
  // link it is 0, and both are skipped.
  const int32_t owner = IndLocRef > 0 ? detail::key_of(frame::RunScalar(owner_query(t, IndLocRef))) : 0;
  LocationUpdate u{t,           num(LocationRef), IndLocRef, owner,  Display,   Differentiator, Address1,
                   Address2,    Address3,         Town,      County, Postcode,  Country,        CountryRef,
                   AddressType, Region1,          Region2,   Main,   ValidFrom, ValidTo,        Comments};
  std::u16string batch = update_batch(*this, u);
  // LastSql is taken before the invoice statement is added, so it shows the location and link part
  // only.
  LastSql = batch;
  if (IsInvoiceAddress && owner > 0) batch += invoice_update(t, LocationRef, owner);
  frame::RunStatement(batch);
  return LocationRef;
}

// Works as for an individual, except that LastSql receives the whole batch, the invoice statement
// included, and only after it has run.
int32_t address::UpdateOrganisationAddress(int32_t& LocationRef, int32_t& OrgLocRef, std::u16string& Display,
                                           std::u16string& Differentiator, std::u16string& Address1,
                                           std::u16string& Address2, std::u16string& Address3, std::u16string& Town,
                                           std::u16string& County, std::u16string& Postcode, std::u16string& Country,
                                           int32_t& CountryRef, int32_t& AddressType, int32_t& Region1,
                                           int16_t& Region2, std::u16string& Main, std::u16string& ValidFrom,
                                           std::u16string& ValidTo, bool& IsInvoiceAddress, std::u16string& Comments,
                                           std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  const auto& t = schema::organisation_loc;
  const int32_t owner = OrgLocRef > 0 ? detail::key_of(frame::RunScalar(owner_query(t, OrgLocRef))) : 0;
  LocationUpdate u{t,           num(LocationRef), OrgLocRef, owner,  Display,   Differentiator, Address1,
                   Address2,    Address3,         Town,      County, Postcode,  Country,        CountryRef,
                   AddressType, Region1,          Region2,   Main,   ValidFrom, ValidTo,        Comments};
  std::u16string batch = update_batch(*this, u);
  if (IsInvoiceAddress && owner > 0) batch += invoice_update(t, LocationRef, owner);
  frame::RunStatement(batch);
  LastSql = batch;
  return LocationRef;
}

// Needs only the link: both the owner and the location are read from it. It handles its own
// errors, giving 0 with the text in LastError, so a caller must look at the result to notice a
// failure.
int32_t address::UpdateContactAddress(int32_t& ContLocRef, std::u16string& Display, std::u16string& Differentiator,
                                      std::u16string& Address1, std::u16string& Address2, std::u16string& Address3,
                                      std::u16string& Town, std::u16string& County, std::u16string& Postcode,
                                      std::u16string& Country, int32_t& CountryRef, int32_t& AddressType,
                                      int32_t& Region1, int16_t& Region2, std::u16string& Main,
                                      std::u16string& ValidFrom, std::u16string& ValidTo, std::u16string& Comments,
                                      std::u16string& connectionString) {
  int32_t result = 0;
  frame::run_diagnosed(
      LastError,
      [&] {
        frame::apply_connection_string(connectionString);
        const auto& t = schema::contact_loc;
        // LastSql is set ahead of each statement in this method, so after an error it shows the
        // one that failed.
        LastSql = owner_query(t, ContLocRef);
        const int32_t owner = detail::key_of(frame::RunScalar(LastSql));
        LastSql = u"SELECT location_ref FROM contact_loc WHERE cont_loc_ref = " + num(ContLocRef);
        // A link that does not exist gives false, which the location statement then carries as the
        // word False; the database rejects it.
        const Variant location = frame::RunScalar(LastSql);
        LocationUpdate u{t,           automation::to_string(location),
                         ContLocRef,  owner,
                         Display,     Differentiator,
                         Address1,    Address2,
                         Address3,    Town,
                         County,      Postcode,
                         Country,     CountryRef,
                         AddressType, Region1,
                         Region2,     Main,
                         ValidFrom,   ValidTo,
                         Comments};
        std::u16string batch = update_batch(*this, u);
        LastSql = batch;
        frame::RunStatement(batch);
        // Reached only when the batch has run, so a key other than 0 means the address was
        // written.
        result = detail::key_of(location);
      },
      frame::error_text_number, [] { return std::u16string(u"0: "); });
  return result;
}

// NewOwnerRef is the key of a link row, not of a person or organisation, and the row should belong
// to LocationRef, since only its existence is checked. Returns true when all the updates have run,
// and false for an unknown type, a missing link or an error.
bool address::ChangeLocationOwner(int32_t& LocationRef, int32_t& NewOwnerRef, std::u16string& EntityType) {
  bool moved = false;
  std::u16string running;
  const bool ok = frame::run_caught(
      LastError,
      [&] {
        // The first letter is enough, so "I", "ind" and "Individual" all choose the individual's
        // table.
        const std::u16string e = text::ucase(text::left(EntityType, 1));
        const schema::LinkTable* t = e == u"I"   ? &schema::individual_loc
                                     : e == u"O" ? &schema::organisation_loc
                                     : e == u"C" ? &schema::contact_loc
                                                 : nullptr;
        // Keeps the text of the statement being sent, so that the failure path can still report
        // it.
        auto run = [&](std::u16string sql) {
          running = std::move(sql);
          frame::RunStatement(running);
        };
        if (t) {
          running = u"SELECT count(*) FROM " + std::u16string(t->table) + u" WHERE " + std::u16string(t->key) + u" = " +
                    num(NewOwnerRef);
          // A missing link is treated like an unknown entity type. The test has to come before the
          // edit rights are cleared, or the location would be left with no link that may edit it.
          if (detail::compare_number(frame::RunScalar(running), 0) == 0) t = nullptr;
        }
        if (!t) {
          LastSql.clear();
          return;
        }
        // The right is withdrawn in all three tables because links of any kind may share the
        // location. Granting it comes last; the other way round, the loop would take it away
        // again.
        for (const auto* each : {&schema::contact_loc, &schema::organisation_loc, &schema::individual_loc})
          run(u"UPDATE " + std::u16string(each->table) + u" SET edit_link = 0 WHERE location_ref = " +
              num(LocationRef));
        run(u"UPDATE " + std::u16string(t->table) + u" SET edit_link = 1 WHERE " + std::u16string(t->key) + u" = " +
            num(NewOwnerRef));
        moved = true;
        LastSql = running;
      },
      frame::error_text_number);
  // On an error LastSql shows the statement that was running, where success leaves the one that
  // granted the right.
  if (!ok) {
    LastSql = running;
    moved = false;
  }
  return moved;
}

// Ends links by dating them to the current time; the link rows and the shared location stay in the
// database, so other owners keep their address.
void address::InvalidateLocation(int32_t& sfIndLocRef, int32_t& sfOrgLocRef, int32_t& sfContLocRef) {
  const std::pair<const schema::LinkTable*, int32_t> links[] = {{&schema::individual_loc, sfIndLocRef},
                                                                {&schema::organisation_loc, sfOrgLocRef},
                                                                {&schema::contact_loc, sfContLocRef}};
  // Keys of 0 or below are skipped, so a caller can end one link or several in one call.
  for (const auto& [t, key] : links)
    if (key > 0)
      frame::RunStatement(u"UPDATE " + std::u16string(t->table) + u" SET valid_to = getdate() WHERE " +
                          std::u16string(t->key) + u" = " + num(key));
}

}  // namespace brenmoor254::contacts
