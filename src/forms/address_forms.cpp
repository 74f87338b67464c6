// The form-fragment members of address as the pages see them: names, parameters and optionality.
#include "contacts/address.h"

namespace brenmoor254::contacts {

using automation::opt;

void address::bind_form_members(Builder& b) {
  b.method(u"AddressDropDownList", &address::AddressDropDownList,
           {u"AddressTypes", opt(u"DefaultID"), opt(u"SelectID"), opt(u"ContainsBoolean"), opt(u"ContainsLookupType"),
            opt(u"connectionString")});
  b.method(u"BuildEmail", &address::BuildEmail,
           {opt(u"sfEmail"), opt(u"Main"), opt(u"readOnly"), opt(u"sfEmailType"), opt(u"sfEmailTypeList"),
            opt(u"NoMain"), opt(u"sfContainsBoolean"), opt(u"sfContainsLookupType"), opt(u"connectionString")});
  b.method(u"BuildTelephone", &address::BuildTelephone,
           {u"TelephoneRef", opt(u"IsNew"), opt(u"AddType"), opt(u"IsMain"), opt(u"sfEmailTypeList"),
            opt(u"connectionString"), opt(u"HTMLNameDifferentiator"), opt(u"mainTurnOffTickBoxOption")});
  b.method(u"BuildAddress", &address::BuildAddress,
           {u"detailsbitwise",       u"mandatorybitwise",    opt(u"sfDisplayName"),      opt(u"sfDifferentiator"),
            opt(u"sfAdd1"),          opt(u"sfAdd2"),         opt(u"sfAdd3"),             opt(u"sfTown"),
            opt(u"sfCounty"),        opt(u"sfPostcode"),     opt(u"sfCountry"),          opt(u"sfCountryRef"),
            opt(u"sfDefaultAddrssType"), opt(u"sfAddressTypeList"), opt(u"sfMain"),      opt(u"sfShowMain"),
            opt(u"sfEntityType"),    opt(u"sfSysRef"),       opt(u"sfLocRef"),           opt(u"sfPafPrefix"),
            opt(u"sfComments"),      opt(u"connectionString")});
  b.method(u"BuildUser", &address::BuildUser,
           {u"detailsbitwise",          u"mandatorybitwise",          u"IsUpdate",
            u"readOnly",                opt(u"sfTitle"),              opt(u"sfForename"),
            opt(u"sfSurname"),          opt(u"sfDOB"),                opt(u"sfGender"),
            opt(u"sfEmail"),            opt(u"sfTelSTD"),             opt(u"sfTelNo"),
            opt(u"sfTelExt"),           opt(u"sfFaxSTD"),             opt(u"sfFaxNo"),
            opt(u"sfFaxExt"),           opt(u"readonlybitwise"),      opt(u"Override"),
            opt(u"sfEmailType"),        opt(u"sfEmailTypeList"),      opt(u"sfTelephoneType"),
            opt(u"sfTelephoneTypeList"), opt(u"sfFaxType"),           opt(u"sfFaxTypeList"),
            opt(u"sfNINumber"),         opt(u"sfCustom"),             opt(u"connectionString"),
            opt(u"sSalutation"),        opt(u"sHonours"),             opt(u"iAlternateMandBitwise"),
            opt(u"iAlternateViewBitwise"), opt(u"iAlternateROBitwise"), opt(u"iEditableIfEmptybitwise")});
  b.method(u"BuildCompany", &address::BuildCompany,
           {u"detailsbitwise",       u"mandatorybitwise",         u"IsUpdate",           u"readOnly",
            opt(u"sfCompanyName"),   opt(u"sfEmail"),             opt(u"sfTelSTD"),      opt(u"sfTelNo"),
            opt(u"sfTelExt"),        opt(u"sfFaxSTD"),            opt(u"sfFaxNo"),       opt(u"sfFaxExt"),
            opt(u"readonlybitwise"), opt(u"Override"),            opt(u"sfEmailType"),   opt(u"sfEmailTypeList"),
            opt(u"sfTelephoneType"), opt(u"sfTelephoneTypeList"), opt(u"sfFaxType"),     opt(u"sfFaxTypeList"),
            opt(u"sfCustom"),        opt(u"sfParentName"),        opt(u"ParentRef"),     opt(u"sfOrgType"),
            opt(u"sfOrgTypeList"),   opt(u"sfOrgTypeRef"),        opt(u"sfOrgSts"),      opt(u"sfOrgStsList"),
            opt(u"sfOrgStsRef"),     opt(u"connectionString"),    opt(u"showParent"),    opt(u"iHeadCount")});
  b.method(u"BuildGrabDetails", &address::BuildGrabDetails,
           {u"detailsbitwise",        u"emptybitwise",         opt(u"sfTitle"),         opt(u"sfForename"),
            opt(u"sfSurname"),        opt(u"sfDOB"),           opt(u"sfGender"),        opt(u"sfEmail"),
            opt(u"sfTelSTD"),         opt(u"sfTelNo"),         opt(u"sfTelExt"),        opt(u"sfFaxSTD"),
            opt(u"sfFaxNo"),          opt(u"sfFaxExt"),        opt(u"sfNINumber"),      opt(u"sfEmailType"),
            opt(u"sfEmailTypeList"),  opt(u"sfTelephoneType"), opt(u"sfTelephoneTypeList"), opt(u"sfFaxType"),
            opt(u"sfFaxTypeList"),    opt(u"connectionString"), opt(u"sfSalutation"),   opt(u"sfHonours"),
            opt(u"detailsbitwise1"),  opt(u"emptybitwise1")});
}

}  // namespace brenmoor254::contacts
