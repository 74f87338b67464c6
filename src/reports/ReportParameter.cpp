#include "reports/ReportParameter.h"

#include "platform/text/text.h"

namespace brenmoor254::reports {

std::u16string ReportParameter::get_ParameterName() { return helper_.returnDisplayFriendlyStringFromSQL(name_); }
std::u16string ReportParameter::get_ParameterPrompt() { return helper_.returnDisplayFriendlyStringFromSQL(prompt_); }
std::u16string ReportParameter::get_ParameterDefName() { return helper_.returnDisplayFriendlyStringFromSQL(def_name_); }
std::u16string ReportParameter::get_ParameterDefPrompt() {
  return helper_.returnDisplayFriendlyStringFromSQL(def_prompt_);
}
std::u16string ReportParameter::get_ParameterUserContext() {
  return helper_.returnDisplayFriendlyStringFromSQL(user_context_);
}

std::u16string ReportParameter::get_ParameterValue() {
  return text::trim(helper_.returnDisplayFriendlyStringFromSQL(automation::to_string(value_)));
}

using B = automation::ClassBuilder<ReportParameter>;
BRENMOOR254_CLASS_INFO(ReportParameter,
                       B(u"ReportParameter")
                           .field(u"ParameterRef", &ReportParameter::ParameterRef)
                           .field(u"ParameterDefinitionRef", &ReportParameter::ParameterDefinitionRef)
                           .field(u"ParameterUserDefined", &ReportParameter::ParameterUserDefined)
                           .property(u"ParameterName", &ReportParameter::get_ParameterName,
                                     &ReportParameter::put_ParameterName)
                           .property(u"ParameterValue", &ReportParameter::get_ParameterValue,
                                     &ReportParameter::put_ParameterValue)
                           .property(u"ParameterDataType", &ReportParameter::get_ParameterDataType,
                                     &ReportParameter::put_ParameterDataType)
                           .property(u"ParameterPrompt", &ReportParameter::get_ParameterPrompt,
                                     &ReportParameter::put_ParameterPrompt)
                           .field(u"ParameterDefPassName", &ReportParameter::ParameterDefPassName)
                           .property(u"ParameterDefName", &ReportParameter::get_ParameterDefName,
                                     &ReportParameter::put_ParameterDefName)
                           .field(u"ParameterDefDefaultValue", &ReportParameter::ParameterDefDefaultValue)
                           .field(u"ParameterDefValueType", &ReportParameter::ParameterDefValueType)
                           .field(u"ParameterDefOrder", &ReportParameter::ParameterDefOrder)
                           .property(u"ParameterDefPrompt", &ReportParameter::get_ParameterDefPrompt,
                                     &ReportParameter::put_ParameterDefPrompt)
                           .property(u"ParameterUserContext", &ReportParameter::get_ParameterUserContext,
                                     &ReportParameter::put_ParameterUserContext)
                           .field(u"ParameterPublic", &ReportParameter::ParameterPublic)
                           .build())

}  // namespace brenmoor254::reports
