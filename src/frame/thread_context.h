#pragma once
// The per-thread state that pages set through the setter methods and every class reads.
// One context per thread, never shared, never reset: it outlives the objects and pages that set it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/object.h"
#include "platform/db/client.h"

namespace brenmoor254::frame {

struct ThreadContext {
  std::u16string connection_string;
  bool debug = false;        // SysDebug
  bool errors_only = false;  // OnErrorOnly
  std::u16string remote_host_ip;
  int32_t text_id = 0;
  automation::ObjectRef show_text_cache;   // the page's label cache dictionary
  automation::ObjectRef web_config_cache;  // the page's settings cache dictionary
  // The report parameter sets' connection, open only for the duration of their loading calls.
  std::shared_ptr<db::Connection> report_connection;
};

// The calling thread's context.
ThreadContext& context();

// The connection string rule: a non-empty string replaces the thread's for every later call.
void apply_connection_string(std::u16string_view connection_string);

// The seven thread-context setters. Classes that carry them derive from this and bind them with
// bind_context_setters (address has all seven; MailMerge the first five).
class ContextSetters {
 public:
  void SysDebug(bool bDebug);
  void OnErrorOnly(bool bErrOnly);
  void RemoteHostIP(const std::u16string& IPAddress);
  void Connection(const std::u16string& connectionString);
  void TextID(int32_t TxtID);
  void appDictShowText(const automation::ObjectRef& dictObjDictShowText);
  void appDictWebConfig(const automation::ObjectRef& dictDictWebConfig);
};

// LastSql and LastError: plain stored texts that pages read and write.
class Diagnostics {
 public:
  std::u16string LastSql;
  std::u16string LastError;
};

template <class C>
void bind_context_setters(automation::ClassBuilder<C>& b, bool with_caches) {
  b.method(u"SysDebug", &ContextSetters::SysDebug, {u"bDebug"})
      .method(u"OnErrorOnly", &ContextSetters::OnErrorOnly, {u"bErrOnly"})
      .method(u"RemoteHostIP", &ContextSetters::RemoteHostIP, {u"IPAddress"})
      .method(u"Connection", &ContextSetters::Connection, {u"connectionString"})
      .method(u"TextID", &ContextSetters::TextID, {u"TxtID"});
  if (with_caches)
    b.method(u"appDictShowText", &ContextSetters::appDictShowText, {u"dictObjDictShowText"})
        .method(u"appDictWebConfig", &ContextSetters::appDictWebConfig, {u"dictDictWebConfig"});
  b.field(u"LastSql", &Diagnostics::LastSql).field(u"LastError", &Diagnostics::LastError);
}

}  // namespace brenmoor254::frame
