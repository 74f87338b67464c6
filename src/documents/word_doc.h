#pragma once
// WordDoc: CPD statement documents built from a template with the document engine. Bookmark
// texts come from the page, from SQL statements (one bookmark per column of the first row) or,
// for a CPD statement, from the CPD tables. Queries run on the object's own connection string,
// never the thread context's.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/object.h"
#include "platform/word/blocks.h"
#include "platform/word/table.h"

namespace brenmoor254::word {
class Application;
class Document;
}  // namespace brenmoor254::word

namespace brenmoor254::documents {

class WordDoc final : public automation::Object {
 public:
  WordDoc();
  ~WordDoc() override;
  const automation::ClassInfo& class_info() const override;

  // Public state, read and written by the page as properties.
  std::u16string DNSConnectionString;
  int32_t IndProgrammeRef = 0;
  int16_t WordTableFormat = 0;
  std::u16string ErrNo;
  std::u16string ErrDesc;

  // Stores a statement for FillSqlBookmarks; a twelfth fails with 9.
  void AddSqlBookMark(std::u16string sqlStatement);
  // The whole sequence in one call; every failure is caught into ErrNo and ErrDesc (false).
  bool GenerateCPDDocument(std::u16string templateName, std::u16string saveName, std::u16string connectionString,
                           uint8_t protectDoc);
  // Starts an engine instance of its own and a new document from the template.
  bool SetOptions(std::u16string templateName);
  // Protects, saves and quits; a failed save is logged and gives false.
  bool ClearOptions(std::u16string saveName, uint8_t protectDoc);
  // Replaces a bookmark's text; false when the document has no such bookmark.
  bool AddBookmarkField(std::u16string bookName, std::u16string bookValue);
  // The address block of a location, lines separated by the delimiter.
  automation::Variant ReturnAddress(int32_t LocationRef, std::u16string AddressDeliminator,
                                    std::u16string connectionString);

 private:
  void FillSqlBookmarks();
  void FillBookmarksFromSql(std::u16string_view statement, std::u16string_view connectionString);
  bool WriteCpdStatement();
  void InsertCourseTable(const std::u16string& rows);
  // Quits the engine instance, if one is running, and forgets its document and table.
  void release_engine();
  word::Document& document();

  static constexpr std::size_t kSqlSlots = 11;
  std::unique_ptr<word::Application> app_;
  std::shared_ptr<word::Document> doc_;
  std::optional<word::BlockWriter> writer_;
  std::optional<word::Table> current_table_;
  std::array<std::u16string, kSqlSlots> sql_bookmarks_;
  int16_t sql_bookmark_count_ = 0;
};

}  // namespace brenmoor254::documents
