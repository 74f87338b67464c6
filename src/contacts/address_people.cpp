// The parties of the contact model: individuals, organisations and contacts, with their member
// accounts and the main-contact and main-organisation marks.
#include "contacts/address.h"
#include "contacts/record_sql.h"

namespace brenmoor254::contacts {

using detail::num;
using detail::quoted;

namespace {

constexpr std::u16string_view kMaleTitles = u"MR|SIR|LORD|MASTER|MR.|";
constexpr std::u16string_view kFemaleTitles = u"MRS|MISS|MADAM|LADY|MS|MISS.|MRS.|MS.|";

// quoted text + ", ", or "null, " when it is empty.
std::u16string text_or_null(const std::u16string& s) { return s.empty() ? u"null, " : quoted(s) + u", "; }
// number + ", ", or "null, " when it is not above 0.
std::u16string key_or_null(int32_t n) { return n > 0 ? num(n) + u", " : u"null, "; }

// The count of an owner's current contacts holding a mark, from the statement text given.
bool has_no_current(const std::u16string& sql) { return detail::compare_number(frame::RunScalar(sql), 0) == 0; }

std::u16string date_value(const std::u16string& s) {
  if (s.empty()) return u"null, ";
  return detail::is_getdate(s) ? u"GetDate(), " : quoted(s) + u", ";
}

}  // namespace

int32_t address::AddIndividual(std::u16string& Title, std::u16string& Forenames, std::u16string& Surname,
                               std::u16string& Gender, std::u16string& DateOfBirth, std::u16string& Honours,
                               int32_t& Status, std::u16string& Comments, std::u16string& PreviousSurname,
                               std::u16string& Overseas, std::u16string& ExlcudeDirectMailing, int32_t& IndividualType,
                               std::u16string& NINumber, std::u16string& ConectionString, std::u16string& Salutation) {
  frame::apply_connection_string(ConectionString);

  if (Gender.empty() && !Title.empty()) {
    const std::u16string t = text::ucase(Title) + u"|";
    if (text::contains(kMaleTitles, t)) Gender = u"M";
    if (text::contains(kFemaleTitles, t)) Gender = u"F";
  }

  // The initials and the "has a name" condition follow Forenames, which the known-as name rewrites
  // to its first word: everything after it is built from the first forename.
  std::u16string none;
  auto initials = [&] { return automation::to_string(GetInitials(Forenames)); };
  auto has_name = [&] { return !(Title + Honours + Surname + initials()).empty(); };
  auto name_form = [&](Variant (address::*form)(std::u16string&, std::u16string&, std::u16string&, std::u16string&,
                                                std::u16string&, std::u16string&)) {
    std::u16string i = initials();
    none.clear();
    return automation::to_string((this->*form)(Title, Surname, Forenames, Honours, i, none));
  };

  std::u16string sql =
      u"INSERT INTO individual (individual_status, title, forenames, initials, surname, honours, "
      u"known_as, salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas, "
      u"exclude_direct_m, type, ni_number) VALUES (";
  sql += key_or_null(Status);
  sql += text_or_null(Title);
  sql += text_or_null(Forenames);
  sql += Forenames.empty() ? u"null, " : quoted(initials()) + u", ";
  sql += text_or_null(Surname);
  sql += text_or_null(Honours);
  sql += has_name() ? quoted(name_form(&address::GetKnownAsName)) + u", " : u"null, ";
  if (!Salutation.empty())
    sql += quoted(Salutation) + u", ";
  else
    sql += has_name() ? quoted(name_form(&address::GetSalutationName)) + u", " : u"null, ";
  sql += has_name() ? quoted(name_form(&address::GetLabelName)) + u", " : u"null, ";
  sql += text_or_null(DateOfBirth);
  sql += text_or_null(Gender);
  sql += text_or_null(Comments);
  sql += text_or_null(PreviousSurname);
  sql += text_or_null(Overseas);
  sql += ExlcudeDirectMailing.empty() ? u"null," : quoted(ExlcudeDirectMailing) + u", ";
  sql += key_or_null(IndividualType);
  sql += NINumber.empty() ? u"null) " : quoted(NINumber) + u")";

  const int32_t k = detail::key_of(frame::RunInsert(sql));
  if (k != 0) {
    std::u16string account = has_name() ? quoted(name_form(&address::GetLabelName)) : u"null";
    std::u16string member =
        u"INSERT INTO member (individual_ref, account_name) VALUES (" + num(k) + u"," + account + u")";
    frame::RunStatement(member);
    LastSql = member;
  } else {
    LastSql = sql;
  }
  return k;
}

int32_t address::AddOrganisation(std::u16string& CompanyName, std::u16string& TradingName, std::u16string& labelname,
                                 int32_t& OrganisationType, int32_t& OrganisationStatus, std::u16string& Comments,
                                 std::u16string& Overseas, std::u16string& HeadOffice, std::u16string& ExcludeDirectM,
                                 std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  std::u16string sql =
      u"INSERT INTO organisation (type, company_name, trading_as, "
      u"label_name, overseas, head_office, comments, status, exclude_direct_m"
      u") VALUES (";
  sql += key_or_null(OrganisationType);
  sql += text_or_null(CompanyName);
  sql += text_or_null(TradingName.empty() ? CompanyName : TradingName);
  sql += text_or_null(labelname.empty() ? CompanyName : labelname);
  sql += Overseas == u"Y" ? u"'Y', " : u"null, ";
  sql += HeadOffice == u"Y" ? u"'Y', " : u"null, ";
  sql += text_or_null(Comments);
  sql += key_or_null(OrganisationStatus);
  sql += ExcludeDirectM == u"Y" ? u"'Y') " : u"null) ";

  const int32_t k = detail::key_of(frame::RunInsert(sql));
  if (k != 0) {
    std::u16string account = !labelname.empty()     ? quoted(labelname) + u" "
                             : !CompanyName.empty() ? quoted(CompanyName)
                                                    : u"null";
    std::u16string member =
        u"INSERT INTO member (organisation_ref, account_name) VALUES (" + num(k) + u", " + account + u")";
    frame::RunStatement(member);
    LastSql = member;
  } else {
    LastSql = sql;
  }
  return k;
}

int32_t address::AddContact(int32_t& organisationRef, int32_t& individualRef, std::u16string& DisplayName,
                            std::u16string& JobTitle, int32_t& ContactStatus, int32_t& ContactType,
                            std::u16string& ValidFrom, std::u16string& ValidTo, std::u16string& MainContact,
                            std::u16string& MainOrganisation, std::u16string& ExcludeDirectM, int16_t& Rank,
                            std::u16string& connectionString) {
  frame::apply_connection_string(connectionString);
  const std::u16string current =
      u"SELECT count(*) AS cnt FROM contact WHERE (valid_from IS null OR valid_from < getDate()) AND (valid_to IS "
      u"null OR valid_to >= getDate()) AND ";

  if (text::ucase(MainContact) != u"Y" &&
      has_no_current(current + u" main_contact = 'Y' AND organisation_ref = " + num(organisationRef)))
    MainContact = u"Y";
  if (text::ucase(MainOrganisation) != u"Y" &&
      has_no_current(current + u"main_organisation = 'Y' AND individual_ref = " + num(individualRef)))
    MainOrganisation = u"Y";

  const bool main_organisation = text::ucase(MainOrganisation) == u"Y";
  const bool main_contact = text::ucase(MainContact) == u"Y";
  if (main_organisation)
    frame::RunStatement(
        u"UPDATE contact SET main_organisation = null WHERE main_organisation = 'Y' AND individual_ref = " +
        num(individualRef));
  if (main_contact)
    frame::RunStatement(u"UPDATE contact SET main_contact = null WHERE main_contact= 'Y' AND organisation_ref = " +
                        num(organisationRef));

  std::u16string sql =
      u"INSERT INTO contact (organisation_ref, individual_ref, job_title, "
      u"display_name, contact_status, type, valid_from, valid_to, main_contact, "
      u"main_organisation, exclude_direct_m, rank) VALUES (" +
      num(organisationRef) + u", " + num(individualRef) + u", ";
  sql += text_or_null(JobTitle);
  if (DisplayName.empty())
    DisplayName = automation::to_string(
        frame::RunScalarText(u"SELECT label_name FROM individual WHERE individual_ref = " + num(individualRef)));
  sql += text_or_null(DisplayName);
  sql += key_or_null(ContactStatus);
  sql += key_or_null(ContactType);
  sql += date_value(ValidFrom);
  sql += date_value(ValidTo);
  sql += main_contact ? u"'Y', " : u"null, ";
  sql += main_organisation ? u"'Y', " : u"null, ";
  sql += ExcludeDirectM == u"Y" ? u"'Y', " : u"'N', ";
  sql += num(Rank) + u") ";

  const int32_t k = detail::key_of(frame::RunInsert(sql));
  LastSql = sql;
  return k;
}

}  // namespace brenmoor254::contacts
