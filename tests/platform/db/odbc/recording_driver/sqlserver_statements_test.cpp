// What SQL Server would receive, seen without a server: the classes run through the dispatch
// interface with the connection string fAssembleString builds ("Driver=SQL Server;..."); the
// driver manager (the real unixODBC, its trace switched on) loads the recording driver registered
// under that name in a temporary odbcinst.ini. Every text must reach the driver as the class
// built it, a batch must be read to its last result, a procedure must go as "{? = call name(?, ...)}"
// with its parameters typed and in order and its return value read after the results, and the
// password must stay out of every statement text and every error.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "platform/db/client.h"
#include "platform/db/odbc/server_schema.h"
#include "recording_driver.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

namespace errnum = automation::errnum;
using recording_driver::Answer;
using recording_driver::Column;
using recording_driver::Execution;
using recording_driver::Recorder;
using recording_driver::Result;

constexpr const char16_t* kPassword = u"Pw-7hQ2;x";  // a ';' too: the string quotes it

// The temporary odbcinst.ini (the recording driver as "SQL Server", the trace on) and the driver's
// recorder, set up once per process before the first ODBC call reads the configuration.
struct Registration {
  TempDir dir;
  std::string trace;
  Recorder* recorder = nullptr;
};
Registration* registration = nullptr;

class RecordingDriverEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    registration = new Registration;
    registration->trace = registration->dir.file("trace.log");
    std::ofstream(registration->dir.file("odbcinst.ini"))
        << "[ODBC]\nTrace=Yes\nTraceFile=" << registration->trace << "\n\n[SQL Server]\nDescription=recording driver\n"
        << "Driver=" << RECORDING_DRIVER_PATH << "\n";
    std::ofstream(registration->dir.file("odbc.ini")) << "";
    setenv("ODBCSYSINI", registration->dir.path().c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", registration->dir.file("odbc.ini").c_str(), 1);
    // the same file the driver manager loads: the same instance, kept loaded between connections
    void* driver = dlopen(RECORDING_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr) << dlerror();
    auto* get = reinterpret_cast<Recorder* (*)()>(dlsym(driver, "recording_driver_recorder"));
    ASSERT_NE(get, nullptr) << dlerror();
    registration->recorder = get();
  }
  void TearDown() override {
    db::release_thread_pool();
    delete registration;
    registration = nullptr;
  }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new RecordingDriverEnvironment);

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// How the driver manager's trace shows a wide text: each UTF-16 unit as its low byte.
std::string traced(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c & 0xff);
  return out;
}

// An entry of the trace: the function's source file ("SQLExecDirectW.c"), entry or exit, body.
struct TraceEntry {
  std::string function;
  bool entry = false;
  std::string body;
};

std::vector<TraceEntry> trace_entries(const std::string& text) {
  std::vector<TraceEntry> out;
  static const std::regex head(R"(\[ODBC\]\[\d+\]\[[\d.]+\]\[([A-Za-z_]+)\.c\]\[\d+\]\n)");
  std::vector<std::pair<std::size_t, std::smatch>> heads;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator(); ++it)
    heads.emplace_back(static_cast<std::size_t>(it->position(0)), *it);
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const std::size_t begin = heads[i].first + static_cast<std::size_t>(heads[i].second.length(0));
    const std::size_t end = i + 1 < heads.size() ? heads[i + 1].first : text.size();
    TraceEntry e;
    e.function = heads[i].second[1];
    e.body = text.substr(begin, end - begin);
    e.entry = e.body.starts_with("\t\tEntry:");
    out.push_back(std::move(e));
  }
  return out;
}

// A statement text as an entry shows it: "SQL = [text][length = n]", long texts cut with "...".
struct TracedText {
  std::string text;
  std::size_t length = 0;
};

std::optional<TracedText> traced_text(const TraceEntry& e) {
  const std::size_t start = e.body.find("\t\t\tSQL = [");
  if (start == std::string::npos) return std::nullopt;
  const std::size_t from = start + 10;
  const std::size_t end = e.body.rfind("][length = ");
  if (end == std::string::npos || end < from) return std::nullopt;
  return TracedText{e.body.substr(from, end - from), std::stoul(e.body.substr(end + 11))};
}

std::string trace_field(const TraceEntry& e, const std::string& name) {
  const std::size_t at = e.body.find("\t\t\t" + name + " = ");
  if (at == std::string::npos) return {};
  const std::size_t from = at + 3 + name.size() + 3;
  return e.body.substr(from, e.body.find('\n', from) - from);
}

Result rows(std::vector<Column> columns, std::vector<std::vector<std::optional<std::u16string>>> values) {
  Result r;
  r.columns = std::move(columns);
  r.rows = std::move(values);
  return r;
}

Result changed(int64_t n) {
  Result r;
  r.rows_affected = n;
  return r;
}

Result failure(std::u16string state, std::u16string message) {
  Result r;
  r.error_state = std::move(state);
  r.error_message = std::move(message);
  return r;
}

class SqlServerStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(registration, nullptr);
    reset_thread_context();
    restart();
    auto oledb = create(u"brenmoor254.OleDB");
    std::vector<Variant> args{Variant(u"db1"), Variant(u"web"), Variant(std::u16string(kPassword)), Variant(u"site"),
                              Variant(false)};
    connection_string_ = automation::to_string(call(oledb, u"fAssembleString", args));
    ASSERT_TRUE(connection_string_.starts_with(u"Driver=SQL Server;server=db1;")) << u8(connection_string_);
  }
  void TearDown() override {
    reset_thread_context();
    db::release_thread_pool();
  }

  // Forgets what the driver received and what it was told to answer, and the trace so far.
  void restart() {
    recorder().clear();
    trace_start_ = file_text(registration->trace).size();
  }

  static Recorder& recorder() { return *registration->recorder; }

  // The trace written since the test began.
  std::vector<TraceEntry> trace() const { return trace_entries(file_text(registration->trace).substr(trace_start_)); }

  ObjectRef address_object(bool debug = false) {
    auto a = create(u"brenmoor254.address");
    call(a, u"Connection", connection_string_);
    if (debug) call(a, u"SysDebug", true);
    return a;
  }

  // The statements the driver ran, in order (run directly, or prepared just before they ran), and
  // the same texts in the driver manager's trace: whole, or cut after the first characters for a
  // long text, with the full length. The classes' statements are all prepared (`prepared`).
  std::vector<Execution> statements(bool prepared = true) {
    const std::vector<Execution> received = recorder().taken();
    std::vector<Execution> ran;
    for (std::size_t i = 0; i < received.size(); ++i) {
      const std::string& f = received[i].function;
      if (f == "SQLPrepareW" || f == "SQLSetConnectAttr" || f == "SQLEndTran") continue;
      if (prepared) {
        EXPECT_EQ(f, "SQLExecute") << u8(received[i].text);
      }
      if (f == "SQLExecute") {
        EXPECT_TRUE(i > 0 && received[i - 1].function == "SQLPrepareW" && received[i - 1].text == received[i].text)
            << "not prepared just before: " << u8(received[i].text);
      }
      ran.push_back(received[i]);
    }
    std::vector<TracedText> seen;
    for (const TraceEntry& e : trace())
      if (e.entry && (e.function == "SQLExecDirectW" || e.function == "SQLPrepareW"))
        if (auto t = traced_text(e)) seen.push_back(*t);
    EXPECT_EQ(seen.size(), ran.size());
    for (std::size_t i = 0; i < std::min(seen.size(), ran.size()); ++i) {
      const std::string whole = traced(ran[i].text);
      EXPECT_EQ(seen[i].length, ran[i].text.size()) << whole;
      if (seen[i].text == whole) continue;
      if (!seen[i].text.ends_with("...")) {
        ADD_FAILURE() << "trace: " << seen[i].text << "\ndriver: " << whole;
        continue;
      }
      const std::string head = seen[i].text.substr(0, seen[i].text.size() - 3);
      EXPECT_GE(head.size(), 100u);
      EXPECT_TRUE(whole.starts_with(head)) << "trace: " << seen[i].text << "\ndriver: " << whole;
    }
    return ran;
  }

  // The SQLBindParameter entries of the trace: (number, parameter type, C type, SQL type).
  std::vector<std::array<std::string, 4>> traced_bindings() const {
    std::vector<std::array<std::string, 4>> out;
    for (const TraceEntry& e : trace())
      if (e.entry && e.function == "SQLBindParameter")
        out.push_back({trace_field(e, "Param Number"), trace_field(e, "Param Type"), trace_field(e, "C Type"),
                       trace_field(e, "SQL Type")});
    return out;
  }

  std::size_t trace_start_ = 0;
  std::u16string connection_string_;
};

TEST_F(SqlServerStatements, ATelephoneInsertReachesTheDriverAsTheClassBuiltIt) {
  recorder().answer(u"SELECT count(lookup_ref) FROM lookup", Answer{{rows({{u"", SQL_INTEGER}}, {{u"1"}})}, {}});
  recorder().answer(u"SELECT SCOPE_IDENTITY() as IDENT",
                    Answer{{changed(1), rows({{u"IDENT", SQL_NUMERIC}}, {{u"4711"}})}, {}});
  auto a = address_object();
  // apostrophes, a non-Latin-1 letter and a character outside the BMP (a surrogate pair)
  const std::u16string comments = u"Zoë's desk — ☎ ext 𝄞";
  std::vector<Variant> args{Variant(int32_t{3}), Variant(int32_t{12}), Variant(int32_t{0}), Variant(u"020"),
                            Variant(u"7946 0000"), Variant(u""),       Variant(u"Y"),       Variant(u"getdate()"),
                            Variant(u""),          Variant(comments),  Variant(u""),        Variant(int32_t{0})};
  EXPECT_EQ(u8(automation::to_string(call(a, u"InsertTelephoneNumber", args))), "4711");
  const std::u16string insert = automation::to_string(get(a, u"LastSql"));
  ASSERT_TRUE(text::contains(insert, u"'Zoë''s desk — ☎ ext 𝄞'")) << u8(insert);
  ASSERT_TRUE(text::contains(insert, u"GetDate()")) << u8(insert);

  const std::vector<Execution> sent = statements();
  const std::u16string expected[] = {
      u"SELECT count(lookup_ref) FROM lookup WHERE lookup_ref = 3 AND lookup_code like 'FAX%'",
      u"UPDATE telephone SET main_number = 'N' WHERE type IN (SELECT lookup_ref FROM lookup INNER JOIN lookup_type ON "
      u"lookup_type.lookup_type_ref = lookup.lookup_type_ref WHERE lookup_code like 'FAX%' AND "
      u"lookup_type.lookup_type_code = 'TELT') AND individual_ref=12",
      u"SET NOCOUNT ON\r\n" + insert + u"\r\nSELECT SCOPE_IDENTITY() as IDENT",
  };
  ASSERT_EQ(sent.size(), std::size(expected));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(u8(sent[i].text), u8(expected[i]));  // byte for byte, UTF-16 in and out
    EXPECT_EQ(sent[i].text, expected[i]);
    EXPECT_TRUE(sent[i].parameters.empty());
    EXPECT_TRUE(sent[i].read_to_end) << u8(sent[i].text);
    EXPECT_EQ(sent[i].results_passed, sent[i].results);
  }
}

// A batch of several statements (the update family's) runs whole: every result is stepped past,
// also after a statement in the middle fails, and that failure is the one reported.
TEST_F(SqlServerStatements, AnAddressUpdateBatchIsReadToItsLastResult) {
  struct Case {
    const char* name;
    std::vector<Result> results;
    int32_t error;
  } cases[] = {
      {"all succeed", {changed(1), changed(2), changed(1), changed(1)}, 0},
      {"the second fails",
       {changed(1), failure(u"23000", u"Violation of PRIMARY KEY constraint 'PK_organisation_loc'."), changed(1),
        changed(1)},
       errnum::DbConstraint},
      {"the first fails",
       {failure(u"23000", u"Cannot insert duplicate key row in object 'location'."), changed(2), changed(1),
        changed(1)},
       errnum::DbConstraint},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    recorder().answer(u"SELECT organisation_ref FROM organisation_loc", Answer{{rows({{u"organisation_ref", SQL_INTEGER}}, {{u"31"}})}, {}});
    recorder().answer(u"UPDATE location SET", Answer{c.results, {}});
    auto a = address_object();
    std::vector<Variant> args{Variant(int32_t{900}), Variant(int32_t{44}), Variant(u"Head office"), Variant(u"Rear"),
                              Variant(u"1 Mill Lane"), Variant(u""), Variant(u""), Variant(u"Leeds"), Variant(u""),
                              Variant(u"ls1 4ab"), Variant(u"England"), Variant(int32_t{0}), Variant(int32_t{2}),
                              Variant(int32_t{0}), Variant(int16_t{0}), Variant(u"Y"), Variant(u""), Variant(u""),
                              Variant(true), Variant(u"O'Neill's"), Variant(u"")};
    const int32_t number = error_number([&] { call(a, u"UpdateOrganisationAddress", args); });
    EXPECT_EQ(number, c.error);

    const std::vector<Execution> sent = statements();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(u8(sent[0].text), "SELECT organisation_ref FROM organisation_loc WHERE org_loc_ref = 44");
    const Execution& batch = sent[1];
    // four statements, CR LF between them, as one text
    EXPECT_EQ(text::split(batch.text, u"\r\n").size(), 4u) << u8(batch.text);
    EXPECT_TRUE(batch.text.starts_with(u"UPDATE location SET display_name = 'Head office'")) << u8(batch.text);
    EXPECT_TRUE(text::contains(batch.text, u"postcode = 'LS1 4AB'")) << u8(batch.text);
    EXPECT_TRUE(text::contains(batch.text, u"comments = 'O''Neill''s'")) << u8(batch.text);
    EXPECT_TRUE(batch.text.ends_with(u"\r\nUPDATE member SET invoice_location = 900 WHERE organisation_ref = 31"))
        << u8(batch.text);
    if (c.error == 0) {
      EXPECT_EQ(u8(automation::to_string(get(a, u"LastSql"))), u8(batch.text));
    }
    EXPECT_TRUE(batch.read_to_end);
    EXPECT_EQ(batch.results_passed, 4u);
  }
}

TEST_F(SqlServerStatements, AFailedStatementReportsTheDriversMessageAndNumber) {
  struct Case {
    std::u16string state;
    int32_t number;
  } cases[] = {
      {u"23000", errnum::DbConstraint},
      {u"22001", errnum::DbTruncation},
      {u"42S02", errnum::DbStatement},
      {u"08S01", errnum::DbConnection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.state));
    restart();
    recorder().answer(u"UPDATE telephone", Answer{{failure(c.state, u"The statement failed (" + c.state + u").")}, {}});
    auto a = address_object(/*debug=*/true);
    std::vector<Variant> args{Variant(int32_t{8}), Variant(int32_t{3}), Variant(int32_t{-1}), Variant(int32_t{-1}),
                              Variant(u"Blank"),   Variant(u"555 0101"), Variant(u"Blank"), Variant(u""),
                              Variant(u"Blank"),   Variant(u"Blank"), Variant(u"Blank")};
    try {
      call(a, u"UpdateTelephoneNumber", args);
      ADD_FAILURE() << "the failure did not reach the page";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_TRUE(text::contains(e.description(), u"[recording driver][SQL Server]The statement failed (" + c.state))
          << u8(e.description());
    }
    const std::vector<Execution> sent = statements();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(u8(sent[0].text), "UPDATE telephone SET type = 3, number = '555 0101' WHERE telephone_ref = 8");
  }
}

// A row that fails (an overflow while the server computes it) ends its result set, not the
// batch: the results after it are still read, and the row's failure is the one reported.
TEST_F(SqlServerStatements, ARowThatFailsEndsItsResultNotTheBatch) {
  Result overflow = rows({{u"", SQL_INTEGER}}, {{u"1"}, {u"2"}});
  overflow.failing_row = 1;
  overflow.error_state = u"22003";
  overflow.error_message = u"Arithmetic overflow error converting expression to data type int.";
  recorder().answer(u"SELECT count(lookup_ref) FROM lookup", Answer{{overflow, changed(1)}, {}});
  auto a = address_object();
  std::vector<Variant> args{Variant(int32_t{3}), Variant(int32_t{12}), Variant(int32_t{0}), Variant(u"020"),
                            Variant(u"7946 0000"), Variant(u""), Variant(u"Y")};
  try {
    call(a, u"InsertTelephoneNumber", args);
    ADD_FAILURE() << "the failed row did not reach the page";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), errnum::DbStatement);
    EXPECT_TRUE(text::contains(e.description(), u"Arithmetic overflow error converting expression")) << u8(e.description());
  }
  const std::vector<Execution> sent = statements();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].read_to_end);
  EXPECT_EQ(sent[0].results_passed, 2u);
}

// Procedures: "{? = call name(?, ...)}", the return value as the first marker (an integer output),
// then the parameters in the order the class gives them, typed: integers as int, texts as
// Unicode varchar, Booleans as bit. The return value is read once every result has been read:
// the new page instance's key, and the new parameter's key that the next call passes on.
TEST_F(SqlServerStatements, ProceduresGoAsCallsWithTypedParametersAndTheReturnValue) {
  recorder().answer(u"usp_insertNewPageInstance", Answer{{}, 57});
  recorder().answer(u"usp_getReportDefParamPropsFromReportDefRef",
                    Answer{{rows({{u"ParameterName", SQL_WVARCHAR},
                                  {u"ParameterPassName", SQL_WVARCHAR},
                                  {u"ParameterDefaultValue", SQL_WVARCHAR},
                                  {u"ParameterValueType", SQL_INTEGER},
                                  {u"ParameterOrder", SQL_SMALLINT},
                                  {u"ParameterPrompt", SQL_WVARCHAR}},
                                 {{u"Region", u"rgn", std::nullopt, u"1", u"2", u"Which region?"}}),
                            changed(1)},
                           0});
  recorder().answer(u"usp_insertNewReportParameter", Answer{{changed(1)}, 88});
  recorder().answer(u"usp_updateXrefReportParamTable", Answer{{changed(1)}, 0});
  call(create(u"brenmoor254.address"), u"Connection", connection_string_);

  auto page = create(u"brenmoor254.ReportPageInstance");
  put(page, u"ReportRef", Variant(int16_t{7}));
  put(page, u"PageName", Variant(u"O'Brien's page"));
  put(page, u"PageReportRef", Variant(int16_t{2}));
  put(page, u"ReportPageUserContext", Variant(u"web user"));
  ObjectRef set = get(page, u"ParameterSet").as_object();
  std::vector<Variant> parameter{Variant(int16_t{5}), Variant(true), Variant(u"Region"), Variant(u"North"),
                                 Variant(u"Which region?"), Variant(int32_t{1}), Variant(int16_t{0}), Variant(false)};
  call(set, u"AddParameter", parameter);
  call(page, u"SavePageInstance");
  EXPECT_EQ(automation::to_long(get(page, u"ReportPageInstanceRef")), 57);

  const std::vector<Execution> sent = statements();
  ASSERT_EQ(sent.size(), 4u);
  struct Expected {
    const char* text;
    std::vector<std::pair<int16_t, std::u16string>> parameters;  // after the return value: SQL type, value
  } expected[] = {
      {"{? = call usp_getReportDefParamPropsFromReportDefRef(?)}", {{SQL_INTEGER, u"5"}}},
      {"{? = call usp_insertNewPageInstance(?, ?, ?, ?)}",
       {{SQL_INTEGER, u"7"}, {SQL_WVARCHAR, u"O''Brien''s page"}, {SQL_INTEGER, u"2"}, {SQL_WVARCHAR, u"web user"}}},
      {"{? = call usp_insertNewReportParameter(?, ?, ?, ?, ?, ?, ?)}",
       {{SQL_WVARCHAR, u"Region"},
        {SQL_WVARCHAR, u"North"},
        {SQL_WVARCHAR, u"Which region?"},
        {SQL_BIT, u"1"},
        {SQL_INTEGER, u"1"},
        {SQL_WVARCHAR, u""},  // the set's user context: set by a load only
        {SQL_BIT, u"0"}}},
      {"{? = call usp_updateXrefReportParamTable(?, ?, ?, ?)}",
       {{SQL_INTEGER, u"0"}, {SQL_INTEGER, u"5"}, {SQL_INTEGER, u"88"}, {SQL_WVARCHAR, u""}}},
  };
  std::size_t bindings = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(u8(sent[i].text), expected[i].text);
    EXPECT_TRUE(sent[i].read_to_end);
    ASSERT_EQ(sent[i].parameters.size(), expected[i].parameters.size() + 1);
    EXPECT_EQ(sent[i].parameters[0].number, 1);
    EXPECT_EQ(sent[i].parameters[0].io, SQL_PARAM_OUTPUT);
    EXPECT_EQ(sent[i].parameters[0].sql_type, SQL_INTEGER);
    for (std::size_t p = 0; p < expected[i].parameters.size(); ++p) {
      const auto& got = sent[i].parameters[p + 1];
      EXPECT_EQ(got.number, p + 2);
      EXPECT_EQ(got.io, SQL_PARAM_INPUT);
      EXPECT_EQ(got.sql_type, expected[i].parameters[p].first) << "parameter " << p + 1;
      EXPECT_FALSE(got.is_null);
      EXPECT_EQ(u8(got.value), u8(expected[i].parameters[p].second)) << "parameter " << p + 1;
      if (got.sql_type == SQL_WVARCHAR) {
        EXPECT_EQ(got.c_type, SQL_C_WCHAR);
      }
    }
    bindings += sent[i].parameters.size();
  }
  // the driver manager saw the same bindings: the return value as an output, the rest as inputs
  const auto traced = traced_bindings();
  ASSERT_EQ(traced.size(), bindings);
  std::size_t k = 0;
  for (std::size_t i = 0; i < sent.size(); ++i)
    for (const auto& p : sent[i].parameters) {
      EXPECT_EQ(traced[k][0], std::to_string(p.number));
      EXPECT_EQ(traced[k][1], std::to_string(p.io));
      EXPECT_TRUE(traced[k][3].starts_with(std::to_string(p.sql_type) + " ")) << traced[k][3];
      ++k;
    }
}

// A report loads from the rows its procedures return, read by column name; each procedure's
// results go on after its result set (the count of a later statement) and are read to the end.
TEST_F(SqlServerStatements, AReportLoadsFromTheRowsOfItsProcedures) {
  // longer than one piece of SQLGetData's reading, with letters beyond ASCII across the pieces
  std::u16string long_name;
  while (long_name.size() < 5000) long_name += u"Zoë/𝄞/";
  recorder().answer(u"usp_getReportPropsFromReportRef",
                    Answer{{rows({{u"ReportName", SQL_WVARCHAR},
                                  {u"ReportFileNameOld", SQL_WVARCHAR},
                                  {u"ReportFileNameNew", SQL_WVARCHAR},
                                  {u"ReportStatus", SQL_INTEGER},
                                  {u"ASPFileNameNew", SQL_WVARCHAR}},
                                 {{u"Members by région", u"old.rpt", long_name, u"2", u"render.asp"}}),
                            changed(1)},
                           0});
  recorder().answer(u"usp_getReportPageInstsRefFromReportRef",
                    Answer{{rows({{u"ReportPageInstance_Ref", SQL_INTEGER}}, {})}, 0});
  recorder().answer(u"usp_getReportDefParamPropsFromReportRef",
                    Answer{{rows({{u"ReportParameterDefinition_REF", SQL_INTEGER},
                                  {u"Report_REF", SQL_INTEGER},
                                  {u"parameterpassname", SQL_WVARCHAR},
                                  {u"Parametername", SQL_WVARCHAR},
                                  {u"ParameterDefaultValue", SQL_WVARCHAR},
                                  {u"ParameterValueType", SQL_INTEGER},
                                  {u"ParameterOrder", SQL_SMALLINT},
                                  {u"ParameterPrompt", SQL_WVARCHAR}},
                                 {{u"5", u"7", u"rgn", u"Region", std::nullopt, u"1", u"1", u"Which region?"},
                                  {u"6", u"7", u"yr", u"Year", u"2026", u"2", u"2", u"Which year?"}})},
                           0});
  auto report = create(u"brenmoor254.Report");
  std::vector<Variant> args{Variant(int16_t{7}), Variant(u"editor"), Variant(connection_string_)};
  call(report, u"LoadReport", args);
  EXPECT_EQ(u8(automation::to_string(get(report, u"ReportName"))), "Members by région");
  EXPECT_EQ(automation::to_string(get(report, u"ReportFileNameNew")), long_name);
  EXPECT_EQ(automation::to_long(get(report, u"ReportStatus")), 2);
  EXPECT_EQ(automation::to_long(get(report, u"OriginalParameterCount")), 2);
  EXPECT_EQ(automation::to_long(get(report, u"PageInstanceCount")), 0);

  const std::vector<Execution> sent = statements();
  ASSERT_EQ(sent.size(), 3u);
  const char* calls[] = {"{? = call usp_getReportPropsFromReportRef(?)}",
                         "{? = call usp_getReportPageInstsRefFromReportRef(?)}",
                         "{? = call usp_getReportDefParamPropsFromReportRef(?)}"};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(u8(sent[i].text), calls[i]);
    ASSERT_EQ(sent[i].parameters.size(), 2u);
    EXPECT_EQ(sent[i].parameters[1].sql_type, SQL_INTEGER);
    EXPECT_EQ(u8(sent[i].parameters[1].value), "7");
    EXPECT_TRUE(sent[i].read_to_end);
  }
}

// init-db on SQL Server: the batches of schema/sqlserver (split at their GO lines) reach the
// server as the files have them, in file order, inside one transaction.
TEST_F(SqlServerStatements, InitDbSendsTheSchemaAsWrittenInOneTransaction) {
  db::odbc::create_server_database(connection_string_, /*with_sample_data=*/false);
  const std::vector<Execution> received = recorder().taken();
  const std::vector<Execution> sent = statements(/*prepared=*/false);
  ASSERT_GE(sent.size(), 2u);
  // first the check that the database has none of the component's tables yet
  EXPECT_TRUE(text::contains(text::lcase(sent[0].text), u"information_schema.tables")) << u8(sent[0].text);

  std::vector<std::string> batches;
  for (std::size_t i = 1; i < sent.size(); ++i) batches.push_back(u8(sent[i].text));
  std::size_t next = 0, procedures = 0, tables = 0, tables_in_files = 0;
  for (const char* name : {"10_tables.sql", "20_procedures.sql"}) {
    const std::string file = file_text(std::string(BRENMOOR254_SOURCE_DIR) + "/schema/sqlserver/" + name);
    ASSERT_FALSE(file.empty()) << name;
    for (std::size_t at = file.find("CREATE TABLE"); at != std::string::npos; at = file.find("CREATE TABLE", at + 1))
      ++tables_in_files;
    // each batch of the file is a piece of it, byte for byte, after the one before
    std::size_t from = 0;
    for (; next < batches.size(); ++next) {
      const std::size_t at = file.find(batches[next], from);
      if (at == std::string::npos) break;
      const std::string between = file.substr(from, at - from);
      EXPECT_EQ(between.find("CREATE "), std::string::npos) << name << ": a statement was left out:\n" << between;
      from = at + batches[next].size();
      procedures += batches[next].find("CREATE PROCEDURE") != std::string::npos;
      for (std::size_t t = batches[next].find("CREATE TABLE"); t != std::string::npos;
           t = batches[next].find("CREATE TABLE", t + 1))
        ++tables;
    }
    EXPECT_EQ(file.substr(from).find("CREATE "), std::string::npos) << name << ": the end was left out";
  }
  EXPECT_EQ(next, batches.size()) << "a batch that is in no schema file: " << (next < batches.size() ? batches[next] : "");
  EXPECT_EQ(procedures, 14u);
  EXPECT_EQ(tables, tables_in_files);
  EXPECT_GT(tables, 10u);

  // one transaction: autocommit off before the first batch, one commit after the last
  std::vector<std::string> steps;
  for (const Execution& e : received)
    if (e.function == "SQLSetConnectAttr" || e.function == "SQLEndTran" || e.function == "SQLExecDirectW")
      steps.push_back(e.function == "SQLExecDirectW" ? "batch" : u8(e.text));
  std::vector<std::string> expected{"batch", "AUTOCOMMIT OFF"};
  expected.insert(expected.end(), batches.size(), "batch");
  expected.insert(expected.end(), {"COMMIT", "AUTOCOMMIT ON"});
  EXPECT_EQ(steps, expected);
}

// The password reaches the driver in the connection string and nowhere else: not in a statement
// text, not in an error, not in LastError or LastSql, also when the driver's own message repeats
// the connection string.
TEST_F(SqlServerStatements, ThePasswordStaysOutOfStatementsAndErrors) {
  recorder().answer(u"UPDATE telephone", Answer{{failure(u"42000", u"Incorrect syntax near 'x'.")}, {}});
  auto a = address_object(/*debug=*/true);
  std::vector<Variant> insert{Variant(int32_t{3}), Variant(int32_t{12}), Variant(int32_t{0}), Variant(u"020"),
                              Variant(u"7946 0000")};
  call(a, u"InsertTelephoneNumber", insert);
  std::vector<Variant> update{Variant(int32_t{8}), Variant(int32_t{3}), Variant(int32_t{-1}), Variant(int32_t{-1}),
                              Variant(u"Blank"), Variant(u"555 0101")};
  std::vector<std::u16string> errors;
  try {
    call(a, u"UpdateTelephoneNumber", update);
    ADD_FAILURE() << "the failed update did not reach the page";
  } catch (const automation::Error& e) {
    EXPECT_TRUE(text::contains(e.description(), u"Incorrect syntax near 'x'.")) << u8(e.description());
    errors.push_back(e.description());
  }

  // a server that refuses the login, with a message that repeats the connection string
  const std::u16string refused = text::replace_all(connection_string_, u"server=db1", u"server=refuse");
  std::vector<std::u16string> refusals;
  auto refusing = create(u"brenmoor254.address");
  call(refusing, u"Connection", refused);
  call(refusing, u"SysDebug", true);
  std::vector<Variant> location{Variant(int32_t{1})};
  EXPECT_EQ(automation::to_long(call(refusing, u"InsertIndividualAddress", location)), 0);
  refusals.push_back(automation::to_string(get(refusing, u"LastError")));
  EXPECT_FALSE(text::contains(automation::to_string(get(refusing, u"LastSql")), kPassword));
  auto refused_call = [&](auto&& f) {
    try {
      f();
      ADD_FAILURE() << "connected to a server that refuses";
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), errnum::DbConnection);
      refusals.push_back(e.description());
    }
  };
  refused_call([&] { call(refusing, u"InsertTelephoneNumber", insert); });
  refused_call([&] {
    std::vector<Variant> load{Variant(int16_t{1}), Variant(u""), Variant(refused)};
    call(create(u"brenmoor254.Report"), u"LoadReport", load);
  });
  for (const std::u16string& e : refusals)
    EXPECT_TRUE(text::contains(e, u"[recording driver][SQL Server]Unable to connect with Driver=SQL Server;")) << u8(e);
  errors.insert(errors.end(), refusals.begin(), refusals.end());
  ASSERT_EQ(errors.size(), 4u);
  for (const std::u16string& e : errors) EXPECT_FALSE(text::contains(e, kPassword)) << u8(e);

  // the driver did get the password (so the checks above had something to find)
  const std::vector<std::u16string> logins = recorder().connection_strings;
  ASSERT_FALSE(logins.empty());
  for (const std::u16string& s : logins) EXPECT_TRUE(text::contains(s, kPassword)) << u8(s);
  const std::vector<Execution> sent = statements();
  ASSERT_GE(sent.size(), 2u);
  for (const Execution& e : sent) {
    EXPECT_FALSE(text::contains(e.text, kPassword)) << u8(e.text);
    for (const auto& p : e.parameters) EXPECT_FALSE(text::contains(p.value, kPassword));
  }
  for (const TraceEntry& e : trace()) {
    if (auto t = traced_text(e)) {
      EXPECT_EQ(t->text.find(traced(kPassword)), std::string::npos) << t->text;
    }
  }
}

}  // namespace
}  // namespace brenmoor254::testing
