#pragma once
// The application event log. The component runs unattended, so what a desktop program would show
// in a message box goes here instead: to syslog under the ident "brenmoor254". Tests replace the
// sink to see the entries.
#include <functional>
#include <string>
#include <string_view>

namespace brenmoor254::os {

class EventLog {
 public:
  enum class Type { Error, Warning, Information };
  struct Entry {
    Type type;
    std::u16string title;
    std::u16string message;
  };
  using Sink = std::function<void(const Entry&)>;

  // Writes one entry: "title: message" at the matching syslog priority.
  static void write(Type type, std::u16string_view title, std::u16string_view message);
  // Replaces where entries go for the whole process and returns the sink it replaces; an empty
  // sink means syslog.
  static Sink replace_sink(Sink sink);
};

}  // namespace brenmoor254::os
