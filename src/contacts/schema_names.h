#pragma once
// The names that tie the contact tables together, kept in one place. The three link tables (one per
// kind of owner) share their shape, so every statement that differs only by owner is built from one
// description of each table; the link statement heads, whose spelling differs between the tables,
// are kept with them. Statements on a single table (the parties, member, telephone, lookup) spell
// their names in their own texts.
#include <string_view>

namespace brenmoor254::contacts::schema {

// The owners' key columns, in their link tables and in member.
inline constexpr std::u16string_view individual_ref = u"individual_ref";
inline constexpr std::u16string_view organisation_ref = u"organisation_ref";
inline constexpr std::u16string_view contact_ref = u"contact_ref";

// One link table: the rows that attach locations to one kind of owner.
struct LinkTable {
  std::u16string_view table;        // individual_loc
  std::u16string_view owner;        // the owner's key column: individual_ref
  std::u16string_view key;          // the link row's own key: ind_loc_ref
  bool has_member_account;          // individuals and organisations have one; contacts not
  std::u16string_view insert_head;  // link statement of a new location
  std::u16string_view link_head;    // link statement of an existing location
  std::u16string_view not_main;     // the main flag an update writes when the link is not main
};

inline constexpr LinkTable individual_loc{
    u"individual_loc",
    individual_ref,
    u"ind_loc_ref",
    true,
    u"INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, main_location, "
    u"edit_link, comments) VALUES (",
    u"INSERT INTO individual_loc (individual_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    u"Null"};

inline constexpr LinkTable organisation_loc{
    u"organisation_loc",
    organisation_ref,
    u"org_loc_ref",
    true,
    u"INSERT INTO organisation_loc (organisation_ref,differentiator, type, location_ref, valid_from, main_location, "
    u"edit_link, comments) VALUES (",
    u"INSERT INTO organisation_loc (organisation_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    u"'N'"};

inline constexpr LinkTable contact_loc{
    u"contact_loc",
    contact_ref,
    u"cont_loc_ref",
    false,
    u"INSERT INTO contact_loc (contact_ref,differentiator, type, location_ref, valid_from, main_location, "
    u"edit_link, comments) VALUES (",
    u"INSERT INTO contact_loc (contact_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    u"Null"};

// The address columns of a location row, in the order every statement writes them.
inline constexpr std::u16string_view location_text_columns[] = {u"address1", u"address2", u"address3", u"town",
                                                                u"county"};

inline constexpr std::u16string_view location_insert_head =
    u"INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, country, "
    u"country_ref, region1, region2) VALUES (";

}  // namespace brenmoor254::contacts::schema
