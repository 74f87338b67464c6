#pragma once
// address: contact records and their form fragments. The largest class of the component; its
// members live in several source files by concern:
//   contacts/address.cpp            the member table and the thread-context setters
//   contacts/address_*.cpp          people, organisations, contacts, locations, telephones
//   forms/address_*.cpp             form fragments and name formatting
#include <cstdint>
#include <string>

#include "frame/thread_context.h"
#include "platform/automation/object.h"

namespace brenmoor254::contacts {

using automation::Variant;

class address final : public automation::Object, public frame::ContextSetters, public frame::Diagnostics {
 public:
  const automation::ClassInfo& class_info() const override;

  // ---- contact records (contacts/)

  // People, organisations and contacts (address_people.cpp).
  int32_t AddIndividual(std::u16string& Title, std::u16string& Forenames, std::u16string& Surname,
                        std::u16string& Gender, std::u16string& DateOfBirth, std::u16string& Honours, int32_t& Status,
                        std::u16string& Comments, std::u16string& PreviousSurname, std::u16string& Overseas,
                        std::u16string& ExlcudeDirectMailing, int32_t& IndividualType, std::u16string& NINumber,
                        std::u16string& ConectionString, std::u16string& Salutation);
  int32_t AddOrganisation(std::u16string& CompanyName, std::u16string& TradingName, std::u16string& labelname,
                          int32_t& OrganisationType, int32_t& OrganisationStatus, std::u16string& Comments,
                          std::u16string& Overseas, std::u16string& HeadOffice, std::u16string& ExcludeDirectM,
                          std::u16string& connectionString);
  int32_t AddContact(int32_t& organisationRef, int32_t& individualRef, std::u16string& DisplayName,
                     std::u16string& JobTitle, int32_t& ContactStatus, int32_t& ContactType, std::u16string& ValidFrom,
                     std::u16string& ValidTo, std::u16string& MainContact, std::u16string& MainOrganisation,
                     std::u16string& ExcludeDirectM, int16_t& Rank, std::u16string& connectionString);

  // New locations and links to existing ones (address_locations.cpp).
  int32_t InsertIndividualAddress(int32_t& individualRef, std::u16string& Display, std::u16string& Differentiator,
                                  std::u16string& Address1, std::u16string& Address2, std::u16string& Address3,
                                  std::u16string& Town, std::u16string& County, std::u16string& Postcode,
                                  std::u16string& Country, int32_t& CountryRef, int32_t& AddressType, int32_t& Region1,
                                  int16_t& Region2, std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                  std::u16string& Comments, std::u16string& connectionString);
  int32_t InsertOrganisationAddress(int32_t& organisationRef, std::u16string& Display, std::u16string& Differentiator,
                                    std::u16string& Address1, std::u16string& Address2, std::u16string& Address3,
                                    std::u16string& Town, std::u16string& County, std::u16string& Postcode,
                                    std::u16string& Country, int32_t& CountryRef, int32_t& AddressType,
                                    int32_t& Region1, int16_t& Region2, std::u16string& Main, uint8_t& EditLink,
                                    bool& IsInvoiceAddress, std::u16string& Comments, std::u16string& connectionString);
  int32_t InsertContactAddress(int32_t& contactRef, std::u16string& Display, std::u16string& Differentiator,
                               std::u16string& Address1, std::u16string& Address2, std::u16string& Address3,
                               std::u16string& Town, std::u16string& County, std::u16string& Postcode,
                               std::u16string& Country, int32_t& CountryRef, int32_t& AddressType, int32_t& Region1,
                               int16_t& Region2, std::u16string& Main, uint8_t& EditLink, std::u16string& Comments,
                               std::u16string& connectionString);
  int32_t CreateIndividualLinkAddress(int32_t& individualRef, int32_t& LocationRef, int32_t& AddressType,
                                      std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                      std::u16string& Differentiator, std::u16string& connectionString);
  int32_t CreateOrganisationLinkAddress(int32_t& organisationRef, int32_t& LocationRef, int32_t& AddressType,
                                        std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                        std::u16string& Differentiator, std::u16string& connectionString);
  int32_t CreateContactLinkAddress(int32_t& contactRef, int32_t& LocationRef, int32_t& AddressType,
                                   std::u16string& Main, uint8_t& EditLink, std::u16string& Differentiator,
                                   std::u16string& connectionString);

  // Rewriting, re-owning and ending locations (address_updates.cpp).
  int32_t UpdateIndividualAddress(int32_t& LocationRef, int32_t& IndLocRef, std::u16string& Display,
                                  std::u16string& Differentiator, std::u16string& Address1, std::u16string& Address2,
                                  std::u16string& Address3, std::u16string& Town, std::u16string& County,
                                  std::u16string& Postcode, std::u16string& Country, int32_t& CountryRef,
                                  int32_t& AddressType, int32_t& Region1, int16_t& Region2, std::u16string& Main,
                                  std::u16string& ValidFrom, std::u16string& ValidTo, bool& IsInvoiceAddress,
                                  std::u16string& Comments, std::u16string& connectionString);
  int32_t UpdateOrganisationAddress(int32_t& LocationRef, int32_t& OrgLocRef, std::u16string& Display,
                                    std::u16string& Differentiator, std::u16string& Address1, std::u16string& Address2,
                                    std::u16string& Address3, std::u16string& Town, std::u16string& County,
                                    std::u16string& Postcode, std::u16string& Country, int32_t& CountryRef,
                                    int32_t& AddressType, int32_t& Region1, int16_t& Region2, std::u16string& Main,
                                    std::u16string& ValidFrom, std::u16string& ValidTo, bool& IsInvoiceAddress,
                                    std::u16string& Comments, std::u16string& connectionString);
  int32_t UpdateContactAddress(int32_t& ContLocRef, std::u16string& Display, std::u16string& Differentiator,
                               std::u16string& Address1, std::u16string& Address2, std::u16string& Address3,
                               std::u16string& Town, std::u16string& County, std::u16string& Postcode,
                               std::u16string& Country, int32_t& CountryRef, int32_t& AddressType, int32_t& Region1,
                               int16_t& Region2, std::u16string& Main, std::u16string& ValidFrom,
                               std::u16string& ValidTo, std::u16string& Comments, std::u16string& connectionString);
  bool ChangeLocationOwner(int32_t& LocationRef, int32_t& NewOwnerRef, std::u16string& EntityType);
  void InvalidateLocation(int32_t& sfIndLocRef, int32_t& sfOrgLocRef, int32_t& sfContLocRef);

  // Telephone numbers (address_telephones.cpp).
  std::u16string InsertTelephoneNumber(int32_t& TeleType, int32_t& individualRef, int32_t& organisationRef,
                                       std::u16string& STD, std::u16string& Number, std::u16string& Extension,
                                       std::u16string& Main, std::u16string& ValidFrom, std::u16string& ValidTo,
                                       std::u16string& Comments, std::u16string& connectionString, int32_t& contactRef);
  void UpdateTelephoneNumber(int32_t& TelephoneRef, int32_t& TeleType, int32_t& individualRef, int32_t& organisationRef,
                             std::u16string& STD, std::u16string& Number, std::u16string& Extension,
                             std::u16string& Main, std::u16string& ValidFrom, std::u16string& ValidTo,
                             std::u16string& Comments, std::u16string& connectionString);

  // A posted address form (address_submission.cpp).
  int32_t AmmendLocation(std::u16string& sfEntityType, int32_t& sfSysRef, int32_t& sfEntLocRef,
                         std::u16string& sfDisplayName, std::u16string& sfDifferentiator, std::u16string& sfAddress1,
                         std::u16string& sfAddress2, std::u16string& sfAddress3, std::u16string& sfTown,
                         std::u16string& sfCounty, std::u16string& sfPostcode, std::u16string& sfCountry,
                         int32_t& sfCRef, std::u16string& sfMain, int32_t& sfType, std::u16string& sfValidator,
                         bool& sfCheckOnly, bool& sfInvoiceAddress, int32_t& sfLinkToIndRef, int32_t& sfLinkToOrgRef,
                         int32_t& sfLinkToContRef, int32_t& OverrideAction, std::u16string& sfComments,
                         std::u16string& connectionString);

  // Name and address display texts (forms/address_names.cpp).
  std::u16string DisplayAddressName(std::u16string& Address1, std::u16string& Town, std::u16string& County);
  Variant GetInitials(std::u16string& sInput);
  Variant GetSalutationName(std::u16string& Title, std::u16string& Surname, std::u16string& Forenames,
                            std::u16string& Honour, std::u16string& Initials, std::u16string& connectionString);
  Variant GetKnownAsName(std::u16string& Title, std::u16string& Surname, std::u16string& Forenames,
                         std::u16string& Honour, std::u16string& Initials, std::u16string& connectionString);
  Variant GetLabelName(std::u16string& Title, std::u16string& Surname, std::u16string& Forenames,
                       std::u16string& Honour, std::u16string& Initials, std::u16string& connectionString);
  std::u16string GetFirstWord(Variant& sWord);

  // ---- end of contact records

  // ---- form fragments and name formatting (forms/)
  // Lookup lists, e-mail and telephone fragments (forms/address_lists.cpp).
  Variant AddressDropDownList(std::u16string& AddressTypes, int32_t& DefaultID, std::u16string& SelectID,
                              bool& ContainsBoolean, std::u16string& ContainsLookupType,
                              std::u16string& connectionString);
  Variant BuildEmail(std::u16string& sfEmail, bool& Main, bool& readOnly, int32_t& sfEmailType,
                     std::u16string& sfEmailTypeList, bool& NoMain, bool& sfContainsBoolean,
                     std::u16string& sfContainsLookupType, std::u16string& connectionString);
  Variant BuildTelephone(int32_t& TelephoneRef, bool& IsNew, int32_t& AddType, std::u16string& IsMain,
                         std::u16string& sfEmailTypeList, std::u16string& connectionString,
                         std::u16string& HTMLNameDifferentiator, bool& mainTurnOffTickBoxOption);
  // Address form (forms/address_form.cpp).
  Variant BuildAddress(int16_t& detailsbitwise, int16_t& mandatorybitwise, std::u16string& sfDisplayName,
                       std::u16string& sfDifferentiator, std::u16string& sfAdd1, std::u16string& sfAdd2,
                       std::u16string& sfAdd3, std::u16string& sfTown, std::u16string& sfCounty,
                       std::u16string& sfPostcode, std::u16string& sfCountry, std::u16string& sfCountryRef,
                       int32_t& sfDefaultAddrssType, std::u16string& sfAddressTypeList, std::u16string& sfMain,
                       bool& sfShowMain, std::u16string& sfEntityType, int32_t& sfSysRef, int32_t& sfLocRef,
                       std::u16string& sfPafPrefix, std::u16string& sfComments, std::u16string& connectionString);
  // Individual details form (forms/individual_form.cpp).
  Variant BuildUser(int16_t& detailsbitwise, int16_t& mandatorybitwise, bool& IsUpdate, std::u16string& readOnly,
                    std::u16string& sfTitle, std::u16string& sfForename, std::u16string& sfSurname,
                    std::u16string& sfDOB, std::u16string& sfGender, std::u16string& sfEmail,
                    std::u16string& sfTelSTD, std::u16string& sfTelNo, std::u16string& sfTelExt,
                    std::u16string& sfFaxSTD, std::u16string& sfFaxNo, std::u16string& sfFaxExt,
                    int16_t& readonlybitwise, bool& Override, int32_t& sfEmailType, std::u16string& sfEmailTypeList,
                    int32_t& sfTelephoneType, std::u16string& sfTelephoneTypeList, int32_t& sfFaxType,
                    std::u16string& sfFaxTypeList, std::u16string& sfNINumber, bool& sfCustom,
                    std::u16string& connectionString, std::u16string& sSalutation, std::u16string& sHonours,
                    int16_t& iAlternateMandBitwise, int16_t& iAlternateViewBitwise, int16_t& iAlternateROBitwise,
                    int16_t& iEditableIfEmptybitwise);
  // Organisation details form (forms/organisation_form.cpp).
  Variant BuildCompany(int16_t& detailsbitwise, int16_t& mandatorybitwise, bool& IsUpdate, std::u16string& readOnly,
                       std::u16string& sfCompanyName, std::u16string& sfEmail, std::u16string& sfTelSTD,
                       std::u16string& sfTelNo, std::u16string& sfTelExt, std::u16string& sfFaxSTD,
                       std::u16string& sfFaxNo, std::u16string& sfFaxExt, int16_t& readonlybitwise, bool& Override,
                       int32_t& sfEmailType, std::u16string& sfEmailTypeList, int32_t& sfTelephoneType,
                       std::u16string& sfTelephoneTypeList, int32_t& sfFaxType, std::u16string& sfFaxTypeList,
                       bool& sfCustom, std::u16string& sfParentName, int32_t& ParentRef, std::u16string& sfOrgType,
                       std::u16string& sfOrgTypeList, int32_t& sfOrgTypeRef, std::u16string& sfOrgSts,
                       std::u16string& sfOrgStsList, int32_t& sfOrgStsRef, std::u16string& connectionString,
                       int32_t& showParent, int32_t& iHeadCount);
  // Details capture form (forms/capture_form.cpp).
  Variant BuildGrabDetails(int16_t& detailsbitwise, int16_t& emptybitwise, std::u16string& sfTitle,
                           std::u16string& sfForename, std::u16string& sfSurname, std::u16string& sfDOB,
                           std::u16string& sfGender, std::u16string& sfEmail, std::u16string& sfTelSTD,
                           std::u16string& sfTelNo, std::u16string& sfTelExt, std::u16string& sfFaxSTD,
                           std::u16string& sfFaxNo, std::u16string& sfFaxExt, std::u16string& sfNINumber,
                           int32_t& sfEmailType, std::u16string& sfEmailTypeList, int32_t& sfTelephoneType,
                           std::u16string& sfTelephoneTypeList, int32_t& sfFaxType, std::u16string& sfFaxTypeList,
                           std::u16string& connectionString, std::u16string& sfSalutation, std::u16string& sfHonours,
                           int16_t& detailsbitwise1, int16_t& emptybitwise1);

  // ---- end of form fragments

 private:
  using Builder = automation::ClassBuilder<address>;
  static void bind_record_members(Builder& b);  // contacts/address_records.cpp
  static void bind_form_members(Builder& b);    // forms/address_forms.cpp

  // Whether the address-finder script reference is still to be written (once per object).
  bool script_reference_pending_ = true;

  // ---- private state of contact records

  // ---- private state of form fragments
};

}  // namespace brenmoor254::contacts
