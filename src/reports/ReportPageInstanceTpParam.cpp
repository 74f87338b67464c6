#include "reports/ReportPageInstanceTpParam.h"

namespace brenmoor254::reports {

BRENMOOR254_CLASS_INFO(ReportPageInstanceTpParam,
                       automation::ClassBuilder<ReportPageInstanceTpParam>(u"ReportPageInstanceTpParam")
                           .field(u"ParameterKey", &ReportPageInstanceTpParam::ParameterKey)
                           .field(u"ParameterValue", &ReportPageInstanceTpParam::ParameterValue)
                           .build())

}  // namespace brenmoor254::reports
