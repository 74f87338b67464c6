// The application event log: entries reach the sink in place; without one they go to syslog.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/event_log.h"

namespace brenmoor254::os {
namespace {

TEST(EventLogTest, EntriesReachTheReplacedSinkAndTheOldSinkComesBack) {
  std::vector<EventLog::Entry> seen;
  EventLog::Sink before = EventLog::replace_sink([&](const EventLog::Entry& e) { seen.push_back(e); });
  EventLog::write(EventLog::Type::Error, u"Word Error: 76", u"Path not found: /nowhere/x.docx");
  EventLog::write(EventLog::Type::Information, u"Note", u"line one\r\nline two");
  EventLog::Sink mine = EventLog::replace_sink(before);
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(EventLog::Type::Error, seen[0].type);
  EXPECT_EQ(u"Word Error: 76", seen[0].title);
  EXPECT_EQ(u"Path not found: /nowhere/x.docx", seen[0].message);
  EXPECT_EQ(u"line one\r\nline two", seen[1].message);
  EXPECT_TRUE(static_cast<bool>(mine));
  // Back on syslog: a write neither fails nor reaches the old sink.
  EventLog::write(EventLog::Type::Warning, u"brenmoor254 test", u"an entry written by the event log test");
  EXPECT_EQ(2u, seen.size());
}

}  // namespace
}  // namespace brenmoor254::os
