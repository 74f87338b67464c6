#include "platform/os/event_log.h"

#include <syslog.h>

#include <mutex>
#include <string>

#include "platform/text/text.h"

namespace brenmoor254::os {

namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

EventLog::Sink& current_sink() {
  static EventLog::Sink sink;
  return sink;
}

// One line per entry: line breaks of the text become blanks.
std::string one_line(std::u16string_view s) {
  std::string out = text::to_utf8(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

void to_syslog(const EventLog::Entry& e) {
  static std::once_flag opened;
  std::call_once(opened, [] { openlog("brenmoor254", LOG_PID | LOG_NDELAY, LOG_USER); });
  int priority = e.type == EventLog::Type::Error ? LOG_ERR : e.type == EventLog::Type::Warning ? LOG_WARNING : LOG_INFO;
  syslog(priority, "%s: %s", one_line(e.title).c_str(), one_line(e.message).c_str());
}

}  // namespace

void EventLog::write(Type type, std::u16string_view title, std::u16string_view message) {
  Entry entry{type, std::u16string(title), std::u16string(message)};
  Sink sink;
  {
    std::lock_guard<std::mutex> lock(sink_mutex());
    sink = current_sink();
  }
  if (sink) sink(entry);
  else to_syslog(entry);
}

EventLog::Sink EventLog::replace_sink(Sink sink) {
  std::lock_guard<std::mutex> lock(sink_mutex());
  Sink old = std::move(current_sink());
  current_sink() = std::move(sink);
  return old;
}

}  // namespace brenmoor254::os
