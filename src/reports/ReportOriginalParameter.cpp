#include "reports/ReportOriginalParameter.h"

namespace brenmoor254::reports {

BRENMOOR254_CLASS_INFO(ReportOriginalParameter,
                       automation::ClassBuilder<ReportOriginalParameter>(u"ReportOriginalParameter")
                           .field(u"ReportParameterDefinitionRef", &ReportOriginalParameter::ReportParameterDefinitionRef)
                           .field(u"ReportRef", &ReportOriginalParameter::ReportRef)
                           .field(u"ParameterName", &ReportOriginalParameter::ParameterName)
                           .field(u"ParameterPassName", &ReportOriginalParameter::ParameterPassName)
                           .field(u"ParameterDefaultValue", &ReportOriginalParameter::ParameterDefaultValue)
                           .field(u"ParameterValueType", &ReportOriginalParameter::ParameterValueType)
                           .field(u"ParameterOrder", &ReportOriginalParameter::ParameterOrder)
                           .field(u"ParameterPrompt", &ReportOriginalParameter::ParameterPrompt)
                           .build())

}  // namespace brenmoor254::reports
