#pragma once
// The contact tables and the columns that tie them together, named once. The link tables (one per
// kind of owner) share their shape, so the statements that differ only by owner are built from one
// description of each table; the texts that differ in more than the names are kept with them here.
#include <string_view>

namespace brenmoor254::contacts::schema {

inline constexpr std::u16string_view location = u"location";
inline constexpr std::u16string_view member = u"member";
inline constexpr std::u16string_view individual = u"individual";
inline constexpr std::u16string_view organisation = u"organisation";
inline constexpr std::u16string_view contact = u"contact";
inline constexpr std::u16string_view telephone = u"telephone";
inline constexpr std::u16string_view lookup = u"lookup";
inline constexpr std::u16string_view lookup_type = u"lookup_type";
inline constexpr std::u16string_view app_profile = u"app_profile";

inline constexpr std::u16string_view location_ref = u"location_ref";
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
    u"individual_loc", individual_ref, u"ind_loc_ref", true,
    u"INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, main_location, "
    u"edit_link, comments) VALUES (",
    u"INSERT INTO individual_loc (individual_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    u"Null"};

inline constexpr LinkTable organisation_loc{
    u"organisation_loc", organisation_ref, u"org_loc_ref", true,
    u"INSERT INTO organisation_loc (organisation_ref,differentiator, type, location_ref, valid_from, main_location, "
    u"edit_link, comments) VALUES (",
    u"INSERT INTO organisation_loc (organisation_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    u"'N'"};

inline constexpr LinkTable contact_loc{
    u"contact_loc", contact_ref, u"cont_loc_ref", false,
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
