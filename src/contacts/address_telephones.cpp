// Telephone and fax numbers, keeping one main number of each kind (fax or not fax) per owner.
#include "contacts/address.h"
#include "contacts/record_sql.h"

namespace brenmoor254::contacts {

using detail::num;
using detail::quoted;

namespace {

// Marks the owner's other numbers of the same kind not main. A contact owner plays no part: the
// numbers are an individual's when an individual is given, else the organisation's.
void reset_main_numbers(bool fax, int32_t individualRef, int32_t organisationRef) {
  // The individual takes precedence when both owners are given, and then the organisation's
  // numbers are left as they are.
  const std::u16string column = individualRef > 0 ? u"individual_ref" : u"organisation_ref";
  const int32_t owner = individualRef >= 1 ? individualRef : organisationRef;
  // NOT binds only to the LIKE test, so the restriction to lookup type TELT holds for both kinds.
  // A number whose type lies outside TELT is not touched.
  frame::RunStatement(
      std::u16string(u"UPDATE telephone SET main_number = 'N' WHERE type IN (SELECT lookup_ref FROM lookup INNER JOIN "
                     u"lookup_type ON lookup_type.lookup_type_ref = lookup.lookup_type_ref WHERE ") +
      (fax ? u"" : u"NOT ") + u"lookup_code like 'FAX%' AND lookup_type.lookup_type_code = 'TELT') AND " + column +
      u"=" + num(owner));
}

// Trimming comes before quoting, so the outer spaces never reach the stored value.
std::u16string trimmed_value(const std::u16string& s) { return quoted(text::trim(s)); }

}  // namespace

// Builds the value list piece by piece in the order of the column list, so a new column must be
// added at the same place in both. Returns what the insert yields, as text.
std::u16string address::InsertTelephoneNumber(int32_t& TeleType, int32_t& individualRef, int32_t& organisationRef,
                                              std::u16string& STD, std::u16string& Number, std::u16string& Extension,
                                              std::u16string& Main, std::u16string& ValidFrom, std::u16string& ValidTo,
                                              std::u16string& Comments, std::u16string& connectionString,
                                              int32_t& contactRef) {
  frame::apply_connection_string(connectionString);
  // Zero and negative keys both become Null.
  auto key = [](int32_t n) { return n > 0 ? num(n) + u", " : std::u16string(u"Null, "); };
  // Only a truly empty text becomes Null; one made of spaces is trimmed and stored as an empty
  // text.
  auto text = [](const std::u16string& s) { return s.empty() ? std::u16string(u"Null, ") : trimmed_value(s) + u", "; };

  std::u16string sql =
      u"INSERT INTO telephone (individual_ref, organisation_ref, type, std_code, number, extension, main_number, "
      u"comments, valid_from, valid_to, Contact_Ref) VALUES (";
  sql += key(individualRef) + key(organisationRef) + key(TeleType);
  sql += text(STD) + text(Number) + text(Extension);
  // The flag has three outcomes: empty gives Null, y or Y gives 'Y', and anything else gives 'N'.
  if (Main.empty()) {
    sql += u"Null, ";
  } else if (text::ucase(Main) == u"Y") {
    // The type's lookup code decides which kind loses its main number: a new main fax leaves the
    // main telephone number in place, and the reverse.
    const bool fax =
        detail::compare_number(frame::RunScalar(u"SELECT count(lookup_ref) FROM lookup WHERE lookup_ref = " +
                                                num(TeleType) + u" AND lookup_code like 'FAX%'"),
                               0) != 0;
    // The reset runs before the insert; after it, the new row would lose its own flag as well.
    reset_main_numbers(fax, individualRef, organisationRef);
    sql += u"'Y', ";
  } else {
    sql += u"'N', ";
  }
  sql += text(Comments);
  // The word for the current date goes in as a function call, since in quotes it would be plain
  // text. Other dates are quoted as given.
  sql += ValidFrom.empty() ? u"Null, " : detail::is_getdate(ValidFrom) ? u"GetDate(), " : quoted(ValidFrom) + u", ";
  sql += ValidTo.empty() ? u"Null," : detail::is_getdate(ValidTo) ? u"GetDate()," : quoted(ValidTo) + u",";
  sql += contactRef > 0 ? num(contactRef) + u" " : u"Null ";
  sql += u")";

  // LastSql is set only once the insert has returned, so after an exception it still holds the
  // earlier statement.
  std::u16string result = automation::to_string(frame::RunInsert(sql));
  LastSql = sql;
  return result;
}

// Changes only the columns whose arguments do not ask to be kept: -1 keeps a key and "Blank" keeps
// a text. An empty text or a key of 0 is not a keep mark but clears the column to Null.
void address::UpdateTelephoneNumber(int32_t& TelephoneRef, int32_t& TeleType, int32_t& individualRef,
                                    int32_t& organisationRef, std::u16string& STD, std::u16string& Number,
                                    std::u16string& Extension, std::u16string& Main, std::u16string& ValidFrom,
                                    std::u16string& ValidTo, std::u16string& Comments,
                                    std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  constexpr int32_t kKeep = -1;
  constexpr std::u16string_view kKeepText = u"Blank";
  // A key of 0 gives Null and -1 gives no assignment at all, so the two must not be confused by
  // callers.
  auto key = [&](std::u16string_view assign, int32_t n) {
    return n == kKeep ? std::u16string() : std::u16string(assign) + (n > 0 ? num(n) : u"Null") + u", ";
  };
  // The keep mark is matched exactly; "blank" in small letters would be stored as a value.
  auto text = [&](std::u16string_view column, const std::u16string& s) {
    if (s == kKeepText) return std::u16string();
    return std::u16string(column) + (s.empty() ? u" = Null, " : u" = " + trimmed_value(s) + u", ");
  };
  // Here an empty text also keeps the column, unlike the other texts, so a date cannot be cleared
  // through this method.
  auto date = [&](std::u16string_view column, const std::u16string& s) {
    if (s.empty() || s == kKeepText) return std::u16string();
    return std::u16string(column) + (detail::is_getdate(s) ? u" = GetDate(), " : u" = " + quoted(s) + u", ");
  };

  std::u16string assignments;
  assignments += key(u" individual_ref = ", individualRef);
  assignments += key(u" organisation_ref = ", organisationRef);
  assignments += key(u"type = ", TeleType);
  assignments += text(u"std_code", STD);
  assignments += text(u"number", Number);
  assignments += text(u"extension", Extension);
  if (!Main.empty() && Main != kKeepText) {
    if (text::ucase(Main) == u"Y") {
      // The scalar query gives a Boolean false when no row matches, so any other type of value
      // means the lookup row was found and the number is a fax.
      const bool fax = !(frame::RunScalar(u"SELECT lookup_ref FROM lookup WHERE lookup_ref = " + num(TeleType) +
                                          u" AND lookup_code like 'FAX%'")
                             .type() == automation::VarType::Boolean);
      // This clears the row being updated too, which the statement below then sets to 'Y', so the
      // order matters. The owner is taken from the arguments, not from the stored row, and must be
      // given for the owner's other numbers to be reached.
      reset_main_numbers(fax, individualRef, organisationRef);
      assignments += u"main_number = 'Y', ";
    } else {
      assignments += u"main_number = 'N', ";
    }
  }
  assignments += text(u"comments", Comments);
  assignments += date(u" valid_from", ValidFrom);
  assignments += date(u" valid_to", ValidTo);

  // Every column kept: there is nothing to write, and no statement is sent.
  if (assignments.empty()) return;
  // Each assignment ends with a comma and a space. With only type 4 given, "type = 4, " is cut to
  // "type = 4".
  assignments.resize(assignments.size() - 2);
  const std::u16string sql = u"UPDATE telephone SET " + assignments + u" WHERE telephone_ref = " + num(TelephoneRef);
  frame::RunStatement(sql);
  LastSql = sql;
}

}  // namespace brenmoor254::contacts
