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
