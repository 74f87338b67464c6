// The published members of the contact records and the name formatting, as the interface lists
// them: parameter names, order and which are optional.
#include "contacts/address.h"

namespace brenmoor254::contacts {

using automation::opt;
using automation::ParamSpec;
using Params = std::vector<ParamSpec>;

void address::bind_record_members(Builder& b) {
  b.method(u"AddIndividual", &address::AddIndividual,
           {opt(u"Title"), opt(u"Forenames"), opt(u"Surname"), opt(u"Gender"), opt(u"DateOfBirth"), opt(u"Honours"),
            opt(u"Status"), opt(u"Comments"), opt(u"PreviousSurname"), opt(u"Overseas"), opt(u"ExlcudeDirectMailing"),
            opt(u"IndividualType"), opt(u"NINumber"), opt(u"ConectionString"), opt(u"Salutation")})
      .method(
          u"AddOrganisation", &address::AddOrganisation,
          {u"CompanyName", opt(u"TradingName"), opt(u"labelname"), opt(u"OrganisationType"), opt(u"OrganisationStatus"),
           opt(u"Comments"), opt(u"Overseas"), opt(u"HeadOffice"), opt(u"ExcludeDirectM"), opt(u"connectionString")})
      .method(u"AddContact", &address::AddContact,
              {u"organisationRef", u"individualRef", opt(u"DisplayName"), opt(u"JobTitle"), opt(u"ContactStatus"),
               opt(u"ContactType"), opt(u"ValidFrom"), opt(u"ValidTo"), opt(u"MainContact"), opt(u"MainOrganisation"),
               opt(u"ExcludeDirectM"), opt(u"Rank"), opt(u"connectionString")});

  const Params address_parts = {
      opt(u"Display"),     opt(u"Differentiator"), opt(u"Address1"), opt(u"Address2"), opt(u"Address3"),
      opt(u"Town"),        opt(u"County"),         opt(u"Postcode"), opt(u"Country"),  opt(u"CountryRef"),
      opt(u"AddressType"), opt(u"Region1"),        opt(u"Region2"),  opt(u"Main")};
  auto with = [&](Params head, const Params& tail) {
    Params p(std::move(head));
    p.insert(p.end(), address_parts.begin(), address_parts.end());
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
  };
  const Params insert_tail = {opt(u"EditLink"), opt(u"IsInvoiceAddress"), opt(u"Comments"), opt(u"connectionString")};
  const Params update_tail = {opt(u"ValidFrom"), opt(u"ValidTo"), opt(u"IsInvoiceAddress"), opt(u"Comments"),
                              opt(u"connectionString")};
  b.method(u"InsertIndividualAddress", &address::InsertIndividualAddress, with(Params{u"individualRef"}, insert_tail))
      .method(u"InsertOrganisationAddress", &address::InsertOrganisationAddress,
              with(Params{u"organisationRef"}, insert_tail))
      .method(u"InsertContactAddress", &address::InsertContactAddress,
              with(Params{u"contactRef"}, Params{opt(u"EditLink"), opt(u"Comments"), opt(u"connectionString")}))
      .method(u"CreateIndividualLinkAddress", &address::CreateIndividualLinkAddress,
              {u"individualRef", u"LocationRef", opt(u"AddressType"), opt(u"Main"), opt(u"EditLink"),
               opt(u"IsInvoiceAddress"), opt(u"Differentiator"), opt(u"connectionString")})
      .method(u"CreateOrganisationLinkAddress", &address::CreateOrganisationLinkAddress,
              {u"organisationRef", u"LocationRef", opt(u"AddressType"), opt(u"Main"), opt(u"EditLink"),
               opt(u"IsInvoiceAddress"), opt(u"Differentiator"), opt(u"connectionString")})
      .method(u"CreateContactLinkAddress", &address::CreateContactLinkAddress,
              {u"contactRef", u"LocationRef", opt(u"AddressType"), opt(u"Main"), opt(u"EditLink"),
               opt(u"Differentiator"), opt(u"connectionString")})
      .method(u"UpdateIndividualAddress", &address::UpdateIndividualAddress,
              with(Params{u"LocationRef", opt(u"IndLocRef")}, update_tail))
      .method(u"UpdateOrganisationAddress", &address::UpdateOrganisationAddress,
              with(Params{u"LocationRef", opt(u"OrgLocRef")}, update_tail))
      .method(u"UpdateContactAddress", &address::UpdateContactAddress,
              with(Params{u"ContLocRef"},
                   Params{opt(u"ValidFrom"), opt(u"ValidTo"), opt(u"Comments"), opt(u"connectionString")}))
      .method(u"ChangeLocationOwner", &address::ChangeLocationOwner, {u"LocationRef", u"NewOwnerRef", u"EntityType"})
      .method(u"InvalidateLocation", &address::InvalidateLocation,
              {opt(u"sfIndLocRef"), opt(u"sfOrgLocRef"), opt(u"sfContLocRef")});

  b.method(u"InsertTelephoneNumber", &address::InsertTelephoneNumber,
           {u"TeleType", opt(u"individualRef"), opt(u"organisationRef"), opt(u"STD"), opt(u"Number"), opt(u"Extension"),
            opt(u"Main"), opt(u"ValidFrom"), opt(u"ValidTo"), opt(u"Comments"), opt(u"connectionString"),
            opt(u"contactRef")})
      .method(u"UpdateTelephoneNumber", &address::UpdateTelephoneNumber,
              {u"TelephoneRef", u"TeleType", opt(u"individualRef"), opt(u"organisationRef"), opt(u"STD"),
               opt(u"Number"), opt(u"Extension"), opt(u"Main"), opt(u"ValidFrom"), opt(u"ValidTo"), opt(u"Comments"),
               opt(u"connectionString")});

  b.method(u"AmmendLocation", &address::AmmendLocation, {u"sfEntityType",          u"sfSysRef",
                                                         opt(u"sfEntLocRef"),      opt(u"sfDisplayName"),
                                                         opt(u"sfDifferentiator"), opt(u"sfAddress1"),
                                                         opt(u"sfAddress2"),       opt(u"sfAddress3"),
                                                         opt(u"sfTown"),           opt(u"sfCounty"),
                                                         opt(u"sfPostcode"),       opt(u"sfCountry"),
                                                         opt(u"sfCRef"),           opt(u"sfMain"),
                                                         opt(u"sfType"),           opt(u"sfValidator"),
                                                         opt(u"sfCheckOnly"),      opt(u"sfInvoiceAddress"),
                                                         opt(u"sfLinkToIndRef"),   opt(u"sfLinkToOrgRef"),
                                                         opt(u"sfLinkToContRef"),  opt(u"OverrideAction"),
                                                         opt(u"sfComments"),       opt(u"connectionString")});

  const Params name_parts = {opt(u"Title"),  opt(u"Surname"),  opt(u"Forenames"),
                             opt(u"Honour"), opt(u"Initials"), opt(u"connectionString")};
  b.method(u"DisplayAddressName", &address::DisplayAddressName, {opt(u"Address1"), opt(u"Town"), opt(u"County")})
      .method(u"GetInitials", &address::GetInitials, {u"sInput"})
      .method(u"GetSalutationName", &address::GetSalutationName, name_parts)
      .method(u"GetKnownAsName", &address::GetKnownAsName, name_parts)
      .method(u"GetLabelName", &address::GetLabelName, name_parts)
      .method(u"GetFirstWord", &address::GetFirstWord, {u"sWord"});
}

}  // namespace brenmoor254::contacts
