// A posted address form: checks the mandatory fields the form named, then creates a new address,
// rewrites the shared location in place, or ends the owner's link and creates a new location,
// as the site's settings, the number of changed fields, the owner's edit right and the caller decide.
#include "contacts/address.h"
#include "contacts/record_sql.h"
#include "frame/error_patterns.h"

namespace brenmoor254::contacts {

using detail::num;

namespace {

// None covers every entity type other than the three known words. It has no link table, so a
// submission that yields it must leave before one is chosen.
enum class Owner { Individual, Organisation, Contact, None };

// The whole word must match, in either case: "contact" gives Contact, while "C" gives None.
// ChangeLocationOwner reads the entity type differently, by its first letter alone.
Owner owner_of(const std::u16string& entityType) {
  const std::u16string e = text::ucase(entityType);
  if (e == u"INDIVIDUAL") return Owner::Individual;
  if (e == u"ORGANISATION") return Owner::Organisation;
  if (e == u"CONTACT") return Owner::Contact;
  return Owner::None;
}

// None would fall through to the contact table here, so callers must rule it out first, as
// AmmendLocation does.
const schema::LinkTable& table_of(Owner o) {
  return o == Owner::Individual     ? schema::individual_loc
         : o == Owner::Organisation ? schema::organisation_loc
                                    : schema::contact_loc;
}

// The owner's link with its location, every column as text (numbers as 0 when null).
std::u16string existing_link_query(Owner o, int32_t link) {
  // Nulls are turned into '' or 0 in the query so that an empty posted field and a null column
  // compare as equal. Without that, a form posted back untouched would count changes. The aliases
  // are the column names the comparison asks for later.
  const std::u16string common =
      u"SELECT l.location_ref, isNull(ll.Differentiator, '') AS differentiator, isNull(l.display_name, '') AS "
      u"display_name, isNull(ll.main_location, '') AS main_location, isNull(ll.type, '') AS type, "
      u"isNull(l.address1, '') AS address1, isNull(l.address2, '') AS address2, isNull(l.address3, '') AS address3, "
      u"isNull(l.town, '') AS town, isNull(l.county, '') AS county, isNull(l.postcode, '') AS postcode, "
      u"isNull(l.country, '') AS country, isNull(l.country_ref, 0) AS country_ref, ";
  // The branches differ in the link table and in the key column matched with the link; the columns
  // read are the same for all owners.
  switch (o) {
    case Owner::Individual:
      return common +
             u"isNull(ll.comments, '') AS comments FROM individual_loc ll JOIN location l ON l.location_ref = "
             u"ll.location_ref  WHERE ll.ind_loc_ref = " +
             num(link);
    case Owner::Organisation:
      return common +
             u"isNull(ll.comments, '') As comments FROM organisation_loc ll JOIN location l ON l.location_ref = "
             u"ll.location_ref  WHERE ll.org_loc_ref = " +
             num(link);
    default:
      return common +
             u"isNull(ll.comments, '') AS comments FROM contact_loc ll JOIN location l ON l.location_ref = "
             u"ll.location_ref WHERE ll.cont_loc_ref = " +
             num(link);
  }
}

// A stored value as text; a stored number read as a number (an empty text as 0).
std::u16string text_of(const Variant& v) { return automation::to_text_or_empty(v); }
// Null and empty text give 0 before the conversion is tried, so a link without a type equals a
// posted type of 0.
int32_t number_of(const Variant& v) {
  if (v.is_null() || (v.is_string() && v.as_string().empty())) return 0;
  return automation::to_long(v);
}

// The setting is compared as a variant with a number, so callers need not know in which form it is
// stored.
bool setting_equals(std::u16string_view key, int16_t typeCode, int32_t value) {
  return automation::compare(frame::GetSetting(key, typeCode), Variant(value)) == 0;
}

}  // namespace

// Returns the link's key after a save and -1 when a mandatory field is missing, with the messages
// in LastError. 0 stands for a passed check, an unchanged form, a refused replacement or a caught
// error. An unknown entity type gives back the posted key. The arguments are references and some
// are rewritten: the display name may be cleared or computed, the main flag forced to Y, and after
// a rewrite in place the flag holds SQL text with its quotes.
int32_t address::AmmendLocation(std::u16string& sfEntityType, int32_t& sfSysRef, int32_t& sfEntLocRef,
                                std::u16string& sfDisplayName, std::u16string& sfDifferentiator,
                                std::u16string& sfAddress1, std::u16string& sfAddress2, std::u16string& sfAddress3,
                                std::u16string& sfTown, std::u16string& sfCounty, std::u16string& sfPostcode,
                                std::u16string& sfCountry, int32_t& sfCRef, std::u16string& sfMain, int32_t& sfType,
                                std::u16string& sfValidator, bool& sfCheckOnly, bool& sfInvoiceAddress,
                                int32_t& sfLinkToIndRef, int32_t& sfLinkToOrgRef, int32_t& sfLinkToContRef,
                                int32_t& OverrideAction, std::u16string& sfComments, std::u16string& connectionString) {
  int32_t result = 0;
  // The error handler reads this variable when it builds the message, so it must be advanced
  // before the work it names.
  std::u16string step = u"1";
  std::unique_ptr<db::Connection> connection;  // the method's own, held while it works

  // A return inside this lambda ends only the body. Control then still passes through the error
  // check at the bottom, which hands out the result.
  auto body = [&] {
    frame::apply_connection_string(connectionString);
    // With the setting at 0 a posted name is discarded. An empty name makes a rewrite in place
    // compute one from the first address line, the town and the county.
    if (setting_equals(u"globalDisplayAsReadOnly", 0, 0)) sfDisplayName.clear();

    // Validation: "key[,label]" entries separated by "|".
    step = u"2";
    std::u16string message;
    // For "ADD1,Street|town" with both fields empty the message becomes "|Street is a mandatory
    // field.|town is a mandatory field.": the label is the text after the comma, or the entry as
    // posted when there is none.
    for (const std::u16string& entry : text::split(sfValidator, u"|")) {
      // Only the first comma separates, so a label may itself contain commas.
      const std::size_t comma = entry.find(u',');
      const std::u16string key = text::ucase(comma == std::u16string::npos ? entry : entry.substr(0, comma));
      const std::u16string label = comma == std::u16string::npos ? entry : entry.substr(comma + 1);
      // A key that matches none of the names below stays not missing, so it never blocks the form.
      bool missing = false;
      // The name is demanded only while the setting is 1; with 0 it was cleared above and could
      // never pass.
      if (key == u"DISPLAYNAME")
        missing = setting_equals(u"globalDisplayAsReadOnly", 0, 1) && sfDisplayName.empty();
      else if (key == u"DIFFERENTIATOR")
        missing = sfDifferentiator.empty();
      else if (key == u"ADD1")
        missing = sfAddress1.empty();
      else if (key == u"ADD2")
        missing = sfAddress2.empty();
      else if (key == u"ADD3")
        missing = sfAddress3.empty();
      else if (key == u"TOWN")
        missing = sfTown.empty();
      else if (key == u"COUNTY")
        missing = sfCounty.empty();
      else if (key == u"POSTCODE")
        missing = sfPostcode.empty();
      else if (key == u"COUNTRY")
        missing = sfCountry.empty();
      else if (key == u"CREF")
        missing = sfCRef == 0;
      else if (key == u"COMM")
        missing = sfComments.empty();
      // Messages are gathered over all entries, so the user sees every missing field at once. Each
      // starts with the separator, the first one too.
      if (missing) message += u"|" + label + u" is a mandatory field.";
    }
    // Leaves before the method's connection is opened, so there is nothing to close on this path.
    if (!message.empty()) {
      LastError = message;
      result = -1;
      return;
    }
    // A form that passes the check alone gives 0, and nothing has been written at this point.
    if (sfCheckOnly) return;

    step = u"3";
    // Only the query for the existing link runs on this connection; the other statements go
    // through the frame's own functions. Each way out of the body from here on closes it, and a
    // caught error closes it at the end.
    connection = db::open(frame::context().connection_string);
    const Owner owner = owner_of(sfEntityType);
    if (owner == Owner::None) {
      result = sfEntLocRef;
      connection->close();
      return;
    }
    const schema::LinkTable& t = table_of(owner);
    // Only the individual's branch reports its steps beyond "3".
    auto mark = [&](const char16_t* s) {
      if (owner == Owner::Individual) step = s;
    };

    mark(u"4");
    // An owner without a main location gets this one as main, whatever the form said. This comes
    // before the comparison on purpose of order: a stored N posted back as N is turned into Y here
    // and then counts as one change.
    if (detail::compare_number(
            frame::RunScalar(u"SELECT count(*) FROM " + std::u16string(t.table) + u" WHERE main_location = 'Y' AND " +
                             std::u16string(t.owner) + u" = " + num(sfSysRef)),
            0) == 0)
      sfMain = u"Y";

    // The insert, update and link methods take their arguments by reference, so constants cannot
    // be passed. These variables stand in for the unused ones and are set again before each use,
    // as an earlier call may have altered them.
    std::u16string none;
    int32_t zero = 0;
    int16_t zero16 = 0;
    uint8_t edit_right = 1;
    // Gives the key of the new location, or 0 when none was made. It serves both a first address
    // and the replacement of an existing one, always with the edit right.
    auto create = [&]() -> int32_t {
      none.clear();
      zero = 0;
      zero16 = 0;
      edit_right = 1;
      switch (owner) {
        case Owner::Individual:
          return InsertIndividualAddress(sfSysRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2, sfAddress3,
                                         sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, zero, zero16, sfMain,
                                         edit_right, sfInvoiceAddress, sfComments, none);
        case Owner::Organisation: {
          std::u16string computed;  // the display name of an organisation's address is always computed
          return InsertOrganisationAddress(sfSysRef, computed, sfDifferentiator, sfAddress1, sfAddress2, sfAddress3,
                                           sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, zero, zero16,
                                           sfMain, edit_right, sfInvoiceAddress, sfComments, none);
        }
        default:
          return InsertContactAddress(sfSysRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2, sfAddress3,
                                      sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, zero, zero16, sfMain,
                                      edit_right, sfComments, none);
      }
    };

    // These two outlive the branches below: the further links at the end are made only when action
    // is 2 and location is above 0.
    int32_t location = 0;
    int32_t action = 0;
    // Without a link key there is nothing to compare, so a new location is made and neither the
    // settings nor the caller's override is consulted.
    if (sfEntLocRef == 0) {
      mark(u"5");
      location = create();
      action = 2;
    } else {
      mark(u"6");
      LastSql = existing_link_query(owner, sfEntLocRef);
      // Counts differing fields rather than noting that one differs, because the number decides
      // between a rewrite and a new location.
      int changes = 0;
      {
        // The row set lives only in this block, so it is released before any of the later paths
        // closes the connection.
        auto rows = connection->execute(LastSql);
        auto stored = [&](std::u16string_view column) { return text_of(rows->value(column)); };
        // The comparison is exact: a difference in case or a trailing space counts as a change.
        auto differs = [&](std::u16string_view column, const std::u16string& posted) {
          if (stored(column) != posted) ++changes;
        };
        if (setting_equals(u"globalDisplayAsReadOnly", 1, 1)) differs(u"display_name", sfDisplayName);
        differs(u"main_location", sfMain);
        differs(u"differentiator", sfDifferentiator);
        if (number_of(rows->value(u"type")) != sfType) ++changes;
        differs(u"address1", sfAddress1);
        differs(u"address2", sfAddress2);
        differs(u"address3", sfAddress3);
        differs(u"town", sfTown);
        differs(u"county", sfCounty);
        differs(u"postcode", sfPostcode);
        // Posting a country's key with another text for it is no change while the stored text is
        // that key's description.
        const std::u16string country = stored(u"country");
        // Take a stored "France" with key 12. Posting "FR" with key 12 counts nothing when the
        // description of 12 is "France". Posting "Spain" with key 15 counts twice, once for the
        // text here and once for the key below.
        if (sfCountry != country &&
            country != automation::to_string(
                           frame::RunScalar(u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + num(sfCRef))))
          ++changes;
        if (number_of(rows->value(u"country_ref")) != sfCRef) ++changes;
        differs(u"comments", sfComments);
        // The location's key must be taken while the row is open; the rewrite of an individual's
        // or organisation's address needs it.
        location = number_of(rows->value(u"location_ref"));
      }
      mark(u"7");
      if (changes == 0) {
        connection->close();
        return;  // nothing changed: the result stays 0
      }

      // The choice is made in layers, each overruling the one before: the setting for this address
      // type (type 3 reads globalLocationUpdate_3), then a missing edit right, then a positive
      // override from the caller. Action 1 rewrites the shared location, action 2 makes a new one.
      action = automation::to_long(frame::GetSetting(u"globalLocationUpdate_" + num(sfType), 1));
      if (sfEntLocRef > 0 &&
          detail::compare_number(
              frame::RunScalar(u"SELECT count(*) FROM " + std::u16string(t.table) + u" WHERE " + std::u16string(t.key) +
                               u" = " + num(sfEntLocRef) + u" AND edit_link = 0"),
              0) > 0)
        action = 2;  // the owner may not edit the shared location
      mark(u"8");
      if (OverrideAction > 0) action = OverrideAction;
      // Any other value leaves the choice to the number of changes. With globalNewUpdate at 4,
      // three changes rewrite the location and four create a new one.
      if (action != 1 && action != 2)
        action = changes < automation::to_long(frame::GetSetting(u"globalNewUpdate", 1)) ? 1 : 2;

      if (action == 1) {
        none.clear();
        // Empty dates leave the link's stored dates alone, whereas the regions passed as 0 are
        // written as null.
        std::u16string valid_from, valid_to;
        zero = 0;
        zero16 = 0;
        switch (owner) {
          case Owner::Individual:
            UpdateIndividualAddress(location, sfEntLocRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2,
                                    sfAddress3, sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, zero, zero16,
                                    sfMain, valid_from, valid_to, sfInvoiceAddress, sfComments, none);
            break;
          case Owner::Organisation:
            UpdateOrganisationAddress(location, sfEntLocRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2,
                                      sfAddress3, sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, zero, zero16,
                                      sfMain, valid_from, valid_to, sfInvoiceAddress, sfComments, none);
            break;
          // The contact's method takes no location key, as it looks the location up from the link
          // itself, and it has no invoice flag.
          default:
            UpdateContactAddress(sfEntLocRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2, sfAddress3,
                                 sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, zero, zero16, sfMain,
                                 valid_from, valid_to, sfComments, none);
        }
      } else {
        // The replacement is made before the owner's link ends: when the database refuses it, the
        // owner keeps the current address and the form reports that nothing was saved.
        location = create();
        if (location == 0) {
          connection->close();
          return;
        }
        // One of the three keys receives the link, chosen by the owner; the others stay 0, which
        // InvalidateLocation skips.
        int32_t ind = 0, org = 0, cont = 0;
        (owner == Owner::Individual ? ind : owner == Owner::Organisation ? org : cont) = sfEntLocRef;
        InvalidateLocation(ind, org, cont);
      }
    }

    mark(u"9");
    // The key of a new link is found through its location. This must come before the further
    // parties are linked: a second link to the same location in the same table would give the
    // query two rows to choose from.
    if (sfEntLocRef == 0)
      sfEntLocRef =
          detail::key_of(frame::RunScalar(u"SELECT " + std::u16string(t.key) + u" FROM " + std::u16string(t.table) +
                                          u" WHERE location_ref = " + num(location)));

    // Further parties linked to a newly created location; these links carry no edit right.
    if (action == 2 && location > 0) {
      // The individual and the organisation are linked with this address as not main, the contact
      // with it as main.
      std::u16string not_main;
      uint8_t no_edit = 0;
      bool no_invoice = false;
      if (sfLinkToIndRef > 0) {
        not_main = u"N";
        none.clear();
        CreateIndividualLinkAddress(sfLinkToIndRef, location, sfType, not_main, no_edit, no_invoice, sfDifferentiator,
                                    none);
      }
      if (sfLinkToOrgRef > 0) {
        // Set again because the previous call received these variables by reference.
        not_main = u"N";
        no_edit = 0;
        no_invoice = false;
        none.clear();
        CreateOrganisationLinkAddress(sfLinkToOrgRef, location, sfType, not_main, no_edit, no_invoice, sfDifferentiator,
                                      none);
      }
      if (sfLinkToContRef > 0) {
        std::u16string main = u"Y";
        no_edit = 0;
        none.clear();
        CreateContactLinkAddress(sfLinkToContRef, location, sfType, main, no_edit, sfDifferentiator, none);
      }
    }

    result = sfEntLocRef;
    connection->close();
  };

  // An exception in the body ends up here as false, with its text and the step reached in
  // LastError.
  const bool ok =
      frame::run_caught(LastError, body, [&](const automation::Error& e) { return frame::error_text_step(e, step); });
  // The connection is still empty when the error came before it was opened. The result is put back
  // to 0 so that a failure cannot return a key.
  if (!ok) {
    if (connection) connection->close();
    result = 0;
  }
  return result;
}

}  // namespace brenmoor254::contacts
