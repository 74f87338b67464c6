#include "frame/thread_context.h"

namespace brenmoor254::frame {

ThreadContext& context() {
  thread_local ThreadContext ctx;
  return ctx;
}

void apply_connection_string(std::u16string_view connection_string) {
  if (!connection_string.empty()) context().connection_string = std::u16string(connection_string);
}

void ContextSetters::SysDebug(bool bDebug) { context().debug = bDebug; }
void ContextSetters::OnErrorOnly(bool bErrOnly) { context().errors_only = bErrOnly; }
void ContextSetters::RemoteHostIP(const std::u16string& IPAddress) { context().remote_host_ip = IPAddress; }
void ContextSetters::Connection(const std::u16string& connectionString) {
  context().connection_string = connectionString;
}
void ContextSetters::TextID(int32_t TxtID) { context().text_id = TxtID; }
void ContextSetters::appDictShowText(const automation::ObjectRef& d) { context().show_text_cache = d; }
void ContextSetters::appDictWebConfig(const automation::ObjectRef& d) { context().web_config_cache = d; }

}  // namespace brenmoor254::frame
