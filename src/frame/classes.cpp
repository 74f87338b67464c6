// The class list, written out: one line per public class, plus the substitutes of other
// libraries that pages hand in.
#include "frame/classes.h"

#include "contacts/address.h"
#include "dedupe/dedupe.h"
#include "documents/word_doc.h"
#include "frame/helper.h"
#include "mailmerge/mail_merge.h"
#include "platform/automation/collections.h"
#include "reports/Report.h"
#include "reports/ReportOriginalParameter.h"
#include "reports/ReportPageInstance.h"
#include "reports/ReportPageInstanceTpParam.h"
#include "reports/ReportParameter.h"
#include "reports/ReportParameterSet.h"
#include "reports/cMD5.h"
#include "utilities/cccheck.h"
#include "utilities/codes.h"
#include "utilities/decrypt.h"
#include "utilities/dll_info.h"
#include "utilities/encoder.h"
#include "utilities/ini_prefs.h"
#include "utilities/oledb.h"
#include "utilities/order_number.h"
#include "utilities/reg_ex.h"

namespace brenmoor254::frame {

using automation::make;

const automation::Registry& class_registry() {
  static const automation::Registry registry = [] {
    automation::Registry r;
    r.add(u"brenmoor254.address", make<contacts::address>);
    r.add(u"brenmoor254.Helper", make<Helper>);
    r.add(u"brenmoor254.MailMerge", make<mailmerge::MailMerge>);
    r.add(u"brenmoor254.Report", make<reports::Report>);
    r.add(u"brenmoor254.ReportPageInstance", make<reports::ReportPageInstance>);
    r.add(u"brenmoor254.ReportParameterSet", make<reports::ReportParameterSet>);
    r.add(u"brenmoor254.ReportParameter", make<reports::ReportParameter>);
    r.add(u"brenmoor254.ReportOriginalParameter", make<reports::ReportOriginalParameter>);
    r.add(u"brenmoor254.ReportPageInstanceTpParam", make<reports::ReportPageInstanceTpParam>);
    r.add(u"brenmoor254.cMD5", make<reports::cMD5>);
    r.add(u"brenmoor254.WordDoc", make<documents::WordDoc>);
    r.add(u"brenmoor254.dedupe", make<dedupe::dedupe>);
    r.add(u"brenmoor254.decrypt", make<utilities::decrypt>);
    r.add(u"brenmoor254.OleDB", make<utilities::OleDB>);
    r.add(u"brenmoor254.Encoder", make<utilities::Encoder>);
    r.add(u"brenmoor254.cccheck", make<utilities::cccheck>);
    r.add(u"brenmoor254.InIPrefs", make<utilities::InIPrefs>);
    r.add(u"brenmoor254.dllInfo", make<utilities::dllInfo>);
    r.add(u"brenmoor254.orderNumber", make<utilities::orderNumber>);
    r.add(u"brenmoor254.RegEx", make<utilities::RegEx>);
    r.add(u"brenmoor254.Codes", make<utilities::Codes>);
    // The site's cache dictionary, which pages fill and hand in.
    r.add(u"HalvaneDCT.Dictionary", make<automation::CacheDictionary>);
    return r;
  }();
  return registry;
}

automation::ObjectRef create_object(std::u16string_view progid) { return class_registry().create(progid); }

}  // namespace brenmoor254::frame
