#include "documents/word_doc.h"

#include "frame/error_patterns.h"
#include "platform/db/client.h"
#include "platform/os/event_log.h"
#include "platform/text/text.h"
#include "platform/word/application.h"
#include "platform/word/blocks.h"
#include "platform/word/document.h"

namespace brenmoor254::documents {

using automation::Error;
using automation::Variant;

namespace {

constexpr std::u16string_view kStatementBookmark = u"CPDStatement";

constexpr std::u16string_view kProgrammeSql =
    u"SELECT ip.value AS programmeValue, convert(varchar, ip.start_date, 106) AS programmeStart, "
    u"convert(varchar, ip.end_date, 106) AS programmeEnd, ips.lookup_full_desc AS programmeStatus, "
    u"cgl.lookup_full_desc AS programmeGrade, cp.description AS programmeName, cpu.lookup_full_desc AS programmeUnit "
    u"FROM cpd_programme cp, ind_programme ip LEFT JOIN lookup ips ON ip.status = ips.lookup_ref "
    u"LEFT JOIN cpd_grade cg ON ip.grade_ref = cg.grade_ref LEFT JOIN lookup cgl ON cg.grade_lookup_ref = cgl.lookup_ref, "
    u"lookup cpu WHERE cp.programme_ref = ip.programme_ref AND cpu.lookup_ref = cp.unit AND ip.ind_prog_ref = ";

constexpr std::u16string_view kPeriodSql =
    u"SELECT cp.period_ref AS periodRef, cp.description AS periodDesc, ip.value AS periodValue, "
    u"convert(varchar, ip.start_date, 106) AS periodStart, convert(varchar, ip.end_date, 106) AS periodEnd, "
    u"cgl.lookup_full_desc AS periodGrade, cc.description AS courseDesc, ic.value AS courseValue, "
    u"ic.detail AS courseDescription, isNull(co.description, '') AS obj_desc, "
    u"convert(varchar, ic.start_date, 106) AS courseStart, convert(varchar, ic.end_date, 106) AS courseEnd "
    u"FROM ind_period ip  LEFT JOIN cpd_grade cg ON ip.grade_ref = cg.grade_ref "
    u"LEFT JOIN lookup cgl ON cg.grade_lookup_ref = cgl.lookup_ref, cpd_period cp, ind_cpd ic "
    u"LEFT JOIN cpd_source cs ON cs.ind_cpd_ref = ic.ind_CPD_ref LEFT JOIN cpd_object co ON co.object_ref = cs.object_ref, "
    u"cpd_course cc WHERE cp.period_ref = ip.period_ref AND cc.course_ref = ic.course_ref "
    u"AND ip.ind_period_ref = ic.ind_period_ref AND ip.ind_prog_ref = ";

constexpr std::u16string_view kPeriodOrder =
    u" ORDER BY ip.start_date asc, ip.end_date asc, ic.start_date asc, ic.end_date asc";

constexpr std::u16string_view kCourseHeader = u"Name|Value|Start|End|Description";

constexpr std::u16string_view kAddressSql =
    u"SELECT display_name, building_number, building_name, address1, address2, address3, town, county, postcode, country ";

// A value written into a table cell. The table is cut into cells at "|" and into rows at line
// breaks, so a value's own bars and line breaks would shift its row's cells or make rows of
// their own: they are shown as a broken bar and a blank instead.
std::u16string cell_value(const Variant& v) {
  std::u16string s = automation::to_text_or_empty(v);
  for (char16_t& c : s) {
    if (c == u'|') c = u'\u00A6';
    else if (c == u'\r' || c == u'\n') c = u' ';
  }
  return s;
}

}  // namespace

WordDoc::WordDoc() = default;

WordDoc::~WordDoc() { release_engine(); }

void WordDoc::release_engine() {
  current_table_.reset();
  writer_.reset();
  doc_.reset();
  if (app_ && app_->running()) {
    try {
      app_->quit();
    } catch (...) {
      // Quitting only closes documents in memory; nothing here can be reported to anyone.
    }
  }
  app_.reset();
}

word::Document& WordDoc::document() {
  if (!doc_) throw Error::object_not_set();
  return *doc_;
}

void WordDoc::AddSqlBookMark(std::u16string sqlStatement) {
  if (static_cast<std::size_t>(sql_bookmark_count_) >= kSqlSlots) throw Error::subscript_out_of_range();
  sql_bookmarks_[static_cast<std::size_t>(sql_bookmark_count_)] = std::move(sqlStatement);
  ++sql_bookmark_count_;
}

bool WordDoc::SetOptions(std::u16string templateName) {
  // A second SetOptions on one object must not leave the first instance running.
  release_engine();
  app_ = std::make_unique<word::Application>();
  try {
    app_->set_visible(false);
    doc_ = app_->add_document(text::to_utf8(templateName));
  } catch (...) {
    release_engine();
    throw;
  }
  return true;
}

bool WordDoc::AddBookmarkField(std::u16string bookName, std::u16string bookValue) {
  word::Document& doc = document();
  if (!doc.bookmark_exists(bookName)) return false;
  doc.set_bookmark_text(bookName, bookValue);
  return true;
}

bool WordDoc::ClearOptions(std::u16string saveName, uint8_t protectDoc) {
  bool result = true;
  document().protect(protectDoc);  // not caught: reaches the caller
  try {
    doc_->save_as(text::to_utf8(saveName));
  } catch (...) {
    result = false;
    Error e = frame::as_error(std::current_exception());
    os::EventLog::write(os::EventLog::Type::Error, u"Word Error: " + text::decimal(e.number()), e.description());
  }
  release_engine();
  return result;
}

void WordDoc::FillSqlBookmarks() {
  for (int16_t i = 0; i < sql_bookmark_count_; ++i) FillBookmarksFromSql(sql_bookmarks_[static_cast<std::size_t>(i)], u"");
}

void WordDoc::FillBookmarksFromSql(std::u16string_view statement, std::u16string_view connectionString) {
  if (!connectionString.empty()) DNSConnectionString = std::u16string(connectionString);
  auto conn = db::open(DNSConnectionString);
  auto rows = conn->execute(statement);
  if (!rows->eof()) {
    for (std::size_t i = 0; i < rows->column_count(); ++i) {
      std::u16string name = rows->column_name(i);
      Variant value = rows->value(i);
      if (text::contains(name, u"Address")) {
        int32_t location = automation::to_long(Variant(text::trim(automation::to_string(value))));
        Variant block = ReturnAddress(location, std::u16string(text::CRLF), u"");
        AddBookmarkField(name, automation::to_string(block));
      } else {
        AddBookmarkField(name, text::trim(automation::to_text_or_empty(value)));
      }
    }
  }
  conn->close();
}

bool WordDoc::WriteCpdStatement() {
  word::Document& doc = document();
  if (!doc.bookmark_exists(kStatementBookmark)) return false;
  const std::u16string programme = text::decimal(IndProgrammeRef);
  FillBookmarksFromSql(std::u16string(kProgrammeSql) + programme, u"");

  auto conn = db::open(DNSConnectionString);
  auto rows = conn->execute(std::u16string(kPeriodSql) + programme + std::u16string(kPeriodOrder));
  // The statement's tables are blocks written one after another where the bookmark stands.
  writer_.emplace(doc_, kStatementBookmark);
  // The columns by position, found by name once.
  enum Column { PeriodRef, PeriodDesc, PeriodValue, PeriodStart, PeriodEnd, PeriodGrade, CourseDesc, CourseValue,
                CourseDescription, ObjDesc, CourseStart, CourseEnd, Columns };
  static constexpr std::u16string_view kNames[Columns] = {
      u"periodRef",  u"periodDesc",  u"periodValue",       u"periodStart", u"periodEnd",   u"periodGrade",
      u"courseDesc", u"courseValue", u"courseDescription", u"obj_desc",    u"courseStart", u"courseEnd"};
  std::size_t at[Columns];
  for (int c = 0; c < Columns; ++c) {
    at[c] = rows->column_count();
    for (std::size_t i = 0; i < rows->column_count() && at[c] == rows->column_count(); ++i)
      if (text::iequals(rows->column_name(i), kNames[c])) at[c] = i;
  }
  auto value = [&](Column c) { return at[c] < rows->column_count() ? rows->value(at[c]) : rows->value(kNames[c]); };
  int16_t period = 0;
  std::u16string course_rows;
  while (!rows->eof()) {
    Variant period_ref = value(PeriodRef);
    if (automation::compare(period_ref, Variant(period)) != 0) {
      if (!course_rows.empty()) InsertCourseTable(course_rows);
      // Fitted to its content, table format 0 with AutoFormat's defaults, the labels bold; the
      // three rows are one table, as Word joins the three converted one under the other.
      word::TableLook period_look;
      period_look.fit_content = true;
      period_look.format = 0;
      period_look.bold = {{1, 1}, {2, 1}, {2, 3}, {3, 1}, {3, 3}};
      current_table_ = writer_->table(
          {{u"Period Name:", cell_value(value(PeriodDesc))},
           {u"Start:", cell_value(value(PeriodStart)), u"End:", cell_value(value(PeriodEnd))},
           {u"Value:", cell_value(value(PeriodValue)), u"Grade:", cell_value(value(PeriodGrade))}},
          period_look);
      writer_->paragraph();
      course_rows.clear();
    }
    std::u16string object = cell_value(value(ObjDesc));
    if (!object.empty()) object = u" - " + object;
    period = automation::to_int16(period_ref);  // a period number above 32767 overflows here (6)
    course_rows += cell_value(value(CourseDesc)) + object + u"|" + cell_value(value(CourseValue)) + u"|" +
                   cell_value(value(CourseStart)) + u"|" + cell_value(value(CourseEnd)) + u"|" +
                   cell_value(value(CourseDescription)) + std::u16string(text::CRLF);
    rows->move_next();
  }
  InsertCourseTable(course_rows);
  conn->close();
  current_table_.reset();
  writer_.reset();
  return true;
}

void WordDoc::InsertCourseTable(const std::u16string& rows) {
  // The header and the course lines, cut into rows at the line breaks and into cells at "|".
  std::vector<std::vector<std::u16string>> cells;
  std::u16string all = std::u16string(kCourseHeader) + std::u16string(text::CRLF) + rows;
  for (std::u16string_view rest = all; !rest.empty();) {
    std::size_t end = rest.find(text::CRLF);
    std::u16string_view line = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + text::CRLF.size());
    cells.push_back(text::split(line, u"|"));
  }
  if (WordTableFormat < 0) WordTableFormat = 0;
  // AutoFormat with the object's table format: borders, shading, font, colour and heading rows
  // applied, last row, first and last column not; AutoFit left at its default (fitted).
  word::TableLook look;
  look.format = WordTableFormat;
  look.flags.borders = look.flags.shading = look.flags.font = look.flags.color = look.flags.heading_rows = true;
  look.flags.last_row = look.flags.first_column = look.flags.last_column = false;
  current_table_ = writer_->table(cells, look);
  writer_->paragraph();
}

Variant WordDoc::ReturnAddress(int32_t LocationRef, std::u16string AddressDeliminator, std::u16string connectionString) {
  if (!connectionString.empty()) DNSConnectionString = connectionString;
  auto conn = db::open(DNSConnectionString);
  auto rows = conn->execute(std::u16string(kAddressSql) + u"FROM location l " + u"WHERE l.location_ref = " +
                            text::decimal(LocationRef));
  if (rows->eof()) {
    conn->close();
    return Variant(std::u16string());
  }
  auto part = [&](std::u16string_view column) { return text::ltrim(automation::to_text_or_empty(rows->value(column))); };
  std::u16string block;
  if (std::u16string v = part(u"building_number"); !v.empty()) block = v;
  if (std::u16string v = part(u"building_name"); !v.empty()) block += u" " + v;
  if (std::u16string v = part(u"address1"); !v.empty()) block += u" " + v + AddressDeliminator;
  for (std::u16string_view column : {u"address2", u"address3", u"town", u"county", u"postcode", u"country"})
    if (std::u16string v = part(column); !v.empty()) block += v + AddressDeliminator;
  conn->close();
  block = text::ltrim(block);
  if (!AddressDeliminator.empty() && block.size() >= AddressDeliminator.size() &&
      block.compare(block.size() - AddressDeliminator.size(), AddressDeliminator.size(), AddressDeliminator) == 0)
    block.erase(block.size() - AddressDeliminator.size());
  return Variant(block);
}

bool WordDoc::GenerateCPDDocument(std::u16string templateName, std::u16string saveName, std::u16string connectionString,
                                  uint8_t protectDoc) {
  try {
    bool result = true;
    if (!connectionString.empty()) DNSConnectionString = connectionString;
    if (!SetOptions(templateName)) result = false;
    if (sql_bookmark_count_ > 0) FillSqlBookmarks();
    if (IndProgrammeRef > 0 && !WriteCpdStatement()) result = false;
    if (!ClearOptions(saveName, protectDoc)) result = false;
    return result;
  } catch (...) {
    Error e = frame::as_error(std::current_exception());
    ErrNo = text::decimal(e.number());
    ErrDesc = e.description();
    // The instance started for this document is not left running.
    release_engine();
    return false;
  }
}

BRENMOOR254_CLASS_INFO(
    WordDoc,
    automation::ClassBuilder<WordDoc>(u"WordDoc")
        .field(u"DNSConnectionString", &WordDoc::DNSConnectionString)
        .field(u"IndProgrammeRef", &WordDoc::IndProgrammeRef)
        .field(u"WordTableFormat", &WordDoc::WordTableFormat)
        .field(u"ErrNo", &WordDoc::ErrNo)
        .field(u"ErrDesc", &WordDoc::ErrDesc)
        .method(u"AddSqlBookMark", &WordDoc::AddSqlBookMark, {u"sqlStatement"})
        .method(u"GenerateCPDDocument", &WordDoc::GenerateCPDDocument,
                {u"templateName", u"saveName", automation::opt(u"connectionString"), automation::opt(u"protectDoc")})
        .method(u"SetOptions", &WordDoc::SetOptions, {u"templateName"})
        .method(u"ClearOptions", &WordDoc::ClearOptions, {u"saveName", automation::opt(u"protectDoc")})
        .method(u"AddBookmarkField", &WordDoc::AddBookmarkField, {u"bookName", u"bookValue"})
        .method(u"ReturnAddress", &WordDoc::ReturnAddress,
                {u"LocationRef", u"AddressDeliminator", automation::opt(u"connectionString")})
        .build())

}  // namespace brenmoor254::documents
