#pragma once
// The shared procedures every class uses: quoting, the four statement runners, settings and labels.
// Each runner opens its own connection with the thread's connection string, runs one statement or
// batch, and closes it; the client's per-thread pool keeps that cheap.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace brenmoor254::frame {

using automation::Variant;

// Every apostrophe doubled; nothing else escaped.
std::u16string QuoteSql(std::u16string_view text);

// Runs a statement or batch (every statement of a batch runs); the result is not read.
void RunStatement(std::u16string_view sql, std::u16string_view connectionString = {});
// Trimmed text of the first column of the first row, or the Boolean false when there is no row
// or the text is empty (a null counts as empty).
Variant RunScalar(std::u16string_view sql, std::u16string_view connectionString = {});
// As RunScalar with "" in place of false.
Variant RunScalarText(std::u16string_view sql, std::u16string_view connectionString = {});
// Sends the insert with SCOPE_IDENTITY() in one batch; the new identity, or false when the database
// rejected the insert. A connection that cannot be opened still fails.
Variant RunInsert(std::u16string_view sql, std::u16string_view connectionString = {});
// The thread context's connection string.
std::u16string ConnectionStringOf();

// While one is alive on the thread, the runners above (and so the settings and labels) run their
// statements on one connection, and the statements that only read share one read transaction: a
// form builder asks for a dozen labels and settings in a row and takes the file's locks once for
// them all. A write through a runner ends the shared transaction first, so it is never held back
// and the reads after it see it. A change of the thread's connection string moves to a connection
// on the new one. Scopes nest; the outermost one closes the connection.
class ReadsTogether {
 public:
  ReadsTogether();
  ~ReadsTogether();
  ReadsTogether(const ReadsTogether&) = delete;
  ReadsTogether& operator=(const ReadsTogether&) = delete;
};

// A site setting converted by type code: 1 Integer, 2 Date, 3 String, 4 Boolean, other: as found.
Variant GetSetting(std::u16string_view key, int16_t typeCode);
// The text of a label, or the default when the site has none; the label-editing mode marks it.
Variant GetLabelText(std::u16string_view area, std::u16string_view label, std::u16string_view defaultText);

}  // namespace brenmoor254::frame
