#pragma once
// What the printers of both targets write alike: the walk over a statement tree, the parameters and
// aliases it keeps, and the pieces of SQL that read the same on the embedded engine and on
// PostgreSQL (joins, CASE, EXISTS, UPDATE, DELETE, CREATE INDEX, ...). A target's writer derives
// from SqlWriter and writes what its SQL has of its own (comparisons, conversions, functions, the
// select list) through the hooks below.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/printer.h"

namespace brenmoor254::db {

class SqlWriter {
 public:
  // The messages and words in which the targets differ without differing in shape.
  struct Words {
    std::string_view unknown_statement;  // a statement the target has no form of
    std::string_view top_percent;        // TOP ... PERCENT
    std::string_view drop_many;          // DROP of several objects at once
    std::string_view row_id;             // the hidden column that addresses a row of a table
  };

  // plain: for a view stored in the schema, which keeps no parameters: literals written in place.
  SqlWriter(bool plain, const Words& words) : plain_(plain), words_(words) {}
  virtual ~SqlWriter() = default;
  SqlWriter(const SqlWriter&) = delete;
  SqlWriter& operator=(const SqlWriter&) = delete;

  PrintedStatement take();
  bool failed() const { return error_.has_value(); }
  DbError error() const { return *error_; }

  void statement(const tsql::Statement& s);
  void value(const tsql::Expr& e);
  void condition(const tsql::Expr& e);

  static std::string quote(std::string_view name);
  static std::string quote_text(std::string_view text);

 protected:
  bool plain_;
  Words words_;
  std::string out_;
  std::vector<Slot> slots_;
  std::vector<int> inline_literals_;
  std::unordered_map<const tsql::TableSource*, std::string> aliases_;
  int derived_ = 0;
  std::optional<DbError> error_;

  void fail(std::string message) {
    if (!error_) error_ = DbError::compile(std::move(message));
  }
  // Each of the items written by `each`, with ", " between them.
  template <class Items, class Each>
  void listed(const Items& items, Each each) {
    bool first = true;
    for (const auto& item : items) {
      if (!first) out_ += ", ";
      first = false;
      each(item);
    }
  }
  const std::string& alias_of(const tsql::TableSource* t);

  // ---- hooks of the target

  // A parameter of the statement standing for a value of this type.
  virtual void parameter(Slot s, const Type& type) = 0;
  // Whether literals are written in place rather than as parameters.
  virtual bool literals_in_place() const { return plain_; }
  // A text literal written in place.
  virtual std::string text_literal(std::string_view text) const { return quote_text(text); }
  // A name a definition gives (and a common table's name where a query reads it).
  virtual std::string defined(std::string_view name) const { return quote(name); }
  // A text compared, sorted or grouped by the target's rules (plain expression when !text).
  virtual void key(const tsql::Expr& e, bool text) = 0;
  // A variable, or @@identity, @@rowcount, ... (as the kind of slot it is read from).
  virtual void variable(const tsql::VariableExpr& v) = 0;
  virtual void system_variable(const tsql::SystemVariableExpr& v, Slot::Kind kind) = 0;
  // In a comparison of texts by the target's rules (BETWEEN, IN, CASE value WHEN): the value
  // compared, and the values it is compared with (plain expressions when !text).
  virtual void compared(const tsql::Expr& e, bool text) = 0;
  virtual void compared_with(const tsql::Expr& e, bool text) = 0;
  // The subquery of value IN (subquery).
  virtual void in_subquery(const tsql::Query& q, bool text) = 0;
  virtual void like(const tsql::LikeExpr& l) = 0;
  virtual void compare(const tsql::CompareExpr& c) = 0;
  virtual void binary(const tsql::BinaryExpr& b) = 0;
  virtual void function(const tsql::FunctionExpr& f) = 0;
  virtual void conversion(const tsql::Expr& operand, const Type& to, const tsql::Expr* style,
                          int explicit_length, tsql::ConvertMode mode) = 0;
  // A text converted to a type of a length stored into a column (length: the column's), or cut
  // and padded to a char type's length.
  virtual std::string stored_text(const std::string& converted, int length) = 0;
  virtual std::string padded_text(const std::string& converted, int length) = 0;
  // A column of a table that "*" names and an item of a select list (collate_text and
  // by_collation: as the select's core() takes them).
  virtual void star_column(const tsql::TableSource* t, const tsql::OutputColumn& col, bool collate_text,
                           bool by_collation) = 0;
  virtual void select_item(const tsql::Expr& e, bool collate_text, bool by_collation) = 0;
  // collate_text: the text outputs distinguish rows by the collation (DISTINCT, UNION).
  // names: the output columns' names when a derived table or a common table renames them.
  virtual void core(const tsql::SelectCore& c, bool collate_text, const std::vector<tsql::OrderItem>* order,
                    const std::vector<std::string>* names) = 0;
  // An item of ORDER BY after its expression: the item's expression itself unless it names an
  // output by its position (already written), and its direction.
  virtual void order_item(const tsql::OrderItem& item) = 0;
  // Whether the right arm of a set operation compares its texts by value.
  virtual bool collate_right_arm(const tsql::Query&) const { return false; }
  // The end of an arm of a set operation written as a query of its own.
  virtual void close_arm() { out_ += ')'; }
  virtual void insert(const tsql::InsertStatement& s);
  virtual void create_table(const tsql::CreateTableStatement& s) = 0;
  virtual void default_value(const tsql::Expr& e) = 0;
  virtual void native(const tsql::SimpleStatement& s) = 0;
  // A writer of the same target for the query of a view.
  virtual std::unique_ptr<SqlWriter> plain_writer() const = 0;

  // ---- expressions

  void expr(const tsql::Expr& e);
  void literal(const tsql::LiteralExpr& l, bool in_place);
  void column(const tsql::ColumnExpr& c);
  // count(), iif() and NULLIF(); false for any other function.
  bool common_function(const tsql::FunctionExpr& f);
  // CONCAT(): each argument between open and close, which make NULL the empty text.
  void concat_function(const tsql::FunctionExpr& f, std::string_view open, std::string_view close);
  // min(), max(), sum() and avg(); an integer average cut to an integer between open and close.
  void aggregate(const tsql::FunctionExpr& f, std::string_view open, std::string_view close);
  // The text a conversion made, cut or padded to the length of the type it is converted to.
  void text_length(const std::string& converted, const Type& to, int explicit_length, tsql::ConvertMode mode);
  // getdate() or sysdatetime(): the time a column's default writes.
  static bool is_now(const tsql::Expr& e);
  // DATALENGTH of a value of fixed size.
  void fixed_datalength(const tsql::Expr& arg);
  // A function by the form its table gives: $1..$9 the arguments, $* all of them, $part the datepart.
  void function_form(const tsql::FunctionExpr& f, std::string_view form);
  // The items of a select list with the names they are given.
  void select_list(const tsql::SelectCore& c, const std::vector<std::string>* names, bool collate_text, bool by_collation);
  void concat(const tsql::BinaryExpr& b);
  // An operator between the operands, from a table in the order of BinaryOp.
  void operators(const tsql::BinaryExpr& b, const std::string_view (&ops)[8]);

  // ---- queries

  void source(const tsql::TableSource& t);
  // FROM ... LIMIT of a select, after its select list.
  void core_clauses(const tsql::SelectCore& c, const std::vector<tsql::OrderItem>* order);
  void order_by(const std::vector<tsql::OrderItem>& items);
  void ctes(const tsql::Query& q);
  // names: as in core(); the first select of a UNION names the columns.
  void query(const tsql::Query& q, bool collate_text = false, const std::vector<std::string>* names = nullptr);
  // An arm of UNION/EXCEPT/INTERSECT with its own ORDER BY or LIMIT is a query of its own.
  void compound_arm(const tsql::Query& q, bool collate_text, const std::vector<std::string>* names);

  // ---- data changes and definitions

  void insert_rows(const tsql::InsertStatement& s);
  void update(const tsql::UpdateStatement& s);
  void remove(const tsql::DeleteStatement& s);
  // NOT NULL ... DEFAULT of a column definition.
  void column_constraints(const tsql::ColumnDefinition& c);
  // The table's PRIMARY KEY and UNIQUE constraints and the closing parenthesis.
  void table_constraints(const tsql::CreateTableStatement& s);
  void create_index(const tsql::CreateIndexStatement& s);
  void create_view(const tsql::CreateViewStatement& s);
  void drop(const tsql::DropStatement& s);
};

// A printer whose statements a SqlWriter of its target writes.
class WriterPrinter : public Printer {
 public:
  Result<PrintedStatement> statement(const tsql::Statement& s) const override;
  Result<PrintedStatement> value(const tsql::Expr& e) const override;
  Result<PrintedStatement> condition(const tsql::Expr& e) const override;

 protected:
  // A fresh writer of the target for one statement.
  virtual std::unique_ptr<SqlWriter> writer() const = 0;
};

}  // namespace brenmoor254::db
