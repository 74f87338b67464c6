#pragma once
// The statement tree of a T-SQL batch. The parser builds it from the tokens; the type pass
// (tsql_binder) resolves its names against the schema, gives every expression SQL Server's type and
// marks where SQL Server's rules apply (a comparison of texts, a conversion, a text stored into a
// column); a printer writes it for one target. Nodes are plain structs with a kind; a node's
// fields after "bound:" are filled by the type pass.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/sql_types.h"

namespace brenmoor254::db {
struct TableInfo;
struct FunctionInfo;
}

namespace brenmoor254::db::tsql {

// ---- expressions

enum class ExprKind : uint8_t {
  Literal,
  Column,
  Variable,        // @name
  SystemVariable,  // @@IDENTITY, @@ROWCOUNT, @@TRANCOUNT
  Star,            // * or t.* in a select list, COUNT(*)
  Unary,           // - + ~
  Binary,          // + - * / % & | ^
  Function,
  Cast,            // CAST(x AS t), CONVERT(t, x[, style])
  Case,
  Subquery,        // (SELECT ...) as a value
  Compare,         // = <> < <= > >=, also against ANY/ALL (subquery)
  Between,
  In,
  Like,
  IsNull,
  Exists,
  Not,
  Logical,         // AND, OR
  Convert,         // a conversion SQL Server makes without being asked (inserted by the type pass)
};

struct Expr {
  ExprKind kind;
  uint32_t pos = 0;  // byte offset of its first token in the batch
  Type type;         // bound
  Expr(ExprKind k, uint32_t p) : kind(k), pos(p) {}
  virtual ~Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  template <class T>
  T& as() { return static_cast<T&>(*this); }
  template <class T>
  const T& as() const { return static_cast<const T&>(*this); }
  // A predicate: a comparison, BETWEEN, IN, LIKE, IS NULL, EXISTS, NOT, AND, OR.
  bool is_predicate() const;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Query;
using QueryPtr = std::unique_ptr<Query>;
struct TableSource;

struct LiteralExpr : Expr {
  enum class Kind : uint8_t { String, Number, Null };
  Kind literal;
  std::string value;     // a string's text without quotes; a number as written
  bool unicode = false;  // N'...'
  int ordinal = -1;      // which literal token of the batch it is (-1: none)
  LiteralExpr(uint32_t p, Kind k, std::string v) : Expr(ExprKind::Literal, p), literal(k), value(std::move(v)) {}
};

struct ColumnExpr : Expr {
  std::vector<std::string> parts;  // [schema.][table.]column as written, brackets removed
  // bound:
  const TableSource* source = nullptr;  // the table it reads, in this query or an outer one
  int column = -1;                      // its position among the source's columns
  explicit ColumnExpr(uint32_t p) : Expr(ExprKind::Column, p) {}
  const std::string& name() const { return parts.back(); }
};

struct VariableExpr : Expr {
  std::string name;     // lower case, without "@"
  std::string spelled;  // as written, with "@"
  VariableExpr(uint32_t p, std::string n, std::string s)
      : Expr(ExprKind::Variable, p), name(std::move(n)), spelled(std::move(s)) {}
};

struct SystemVariableExpr : Expr {
  std::string name;  // lower case, without "@@"
  SystemVariableExpr(uint32_t p, std::string n) : Expr(ExprKind::SystemVariable, p), name(std::move(n)) {}
};

struct StarExpr : Expr {
  std::string qualifier;  // "t" of t.*, empty for *
  // bound: the columns it stands for, in order
  std::vector<std::pair<const TableSource*, int>> columns;
  explicit StarExpr(uint32_t p) : Expr(ExprKind::Star, p) {}
};

struct UnaryExpr : Expr {
  char op;  // '-', '+', '~'
  ExprPtr operand;
  UnaryExpr(uint32_t p, char o, ExprPtr x) : Expr(ExprKind::Unary, p), op(o), operand(std::move(x)) {}
};

enum class BinaryOp : uint8_t { Add, Subtract, Multiply, Divide, Modulo, BitAnd, BitOr, BitXor };

// What a "+" or "-" turned out to be once its operands' types were known.
enum class Arithmetic : uint8_t {
  Number,    // numbers
  Concat,    // texts joined
  DateDays,  // a datetime plus or minus a number of days
  Dynamic,   // types known only when it runs
};

struct BinaryExpr : Expr {
  BinaryOp op;
  ExprPtr left, right;
  Arithmetic arithmetic = Arithmetic::Number;  // bound
  BinaryExpr(uint32_t p, BinaryOp o, ExprPtr l, ExprPtr r)
      : Expr(ExprKind::Binary, p), op(o), left(std::move(l)), right(std::move(r)) {}
};

struct FunctionExpr : Expr {
  std::string name;      // lower case
  std::string spelled;   // as written
  std::string datepart;  // DATEADD, DATEDIFF, DATEPART, DATENAME: the part's canonical name
  std::vector<ExprPtr> args;
  bool distinct = false;  // COUNT(DISTINCT x)
  const FunctionInfo* info = nullptr;  // bound
  FunctionExpr(uint32_t p, std::string n, std::string s)
      : Expr(ExprKind::Function, p), name(std::move(n)), spelled(std::move(s)) {}
};

struct TypeName {
  std::string text;  // as written: "varchar(10)"
  Type type;
};

struct CastExpr : Expr {
  ExprPtr operand;
  TypeName target;
  ExprPtr style;  // CONVERT's third argument
  bool convert = false;
  explicit CastExpr(uint32_t p) : Expr(ExprKind::Cast, p) {}
};

struct CaseExpr : Expr {
  ExprPtr operand;  // CASE operand WHEN value ... (null for CASE WHEN condition ...)
  std::vector<std::pair<ExprPtr, ExprPtr>> whens;
  ExprPtr otherwise;
  bool text_compare = false;  // bound: the operand and the values compare as texts
  explicit CaseExpr(uint32_t p) : Expr(ExprKind::Case, p) {}
};

struct SubqueryExpr : Expr {
  QueryPtr query;
  SubqueryExpr(uint32_t p, QueryPtr q);
  ~SubqueryExpr() override;
};

enum class CompareOp : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
enum class Quantifier : uint8_t { None, Any, All };

struct CompareExpr : Expr {
  CompareOp op;
  ExprPtr left, right;
  Quantifier quantifier = Quantifier::None;  // right is then a Subquery
  bool text = false;                         // bound: texts compare by the collation's rules
  CompareExpr(uint32_t p, CompareOp o, ExprPtr l, ExprPtr r)
      : Expr(ExprKind::Compare, p), op(o), left(std::move(l)), right(std::move(r)) {}
};

struct BetweenExpr : Expr {
  ExprPtr value, low, high;
  bool negated = false;
  bool text = false;  // bound
  explicit BetweenExpr(uint32_t p) : Expr(ExprKind::Between, p) {}
};

struct InExpr : Expr {
  ExprPtr value;
  std::vector<ExprPtr> list;  // IN (a, b, ...)
  QueryPtr subquery;          // IN (SELECT ...)
  bool negated = false;
  bool text = false;  // bound
  explicit InExpr(uint32_t p);
  ~InExpr() override;
};

struct LikeExpr : Expr {
  ExprPtr value, pattern, escape;
  bool negated = false;
  explicit LikeExpr(uint32_t p) : Expr(ExprKind::Like, p) {}
};

struct IsNullExpr : Expr {
  ExprPtr value;
  bool negated = false;
  IsNullExpr(uint32_t p, ExprPtr v, bool n) : Expr(ExprKind::IsNull, p), value(std::move(v)), negated(n) {}
};

struct ExistsExpr : Expr {
  QueryPtr query;
  ExistsExpr(uint32_t p, QueryPtr q);
  ~ExistsExpr() override;
};

struct NotExpr : Expr {
  ExprPtr operand;
  NotExpr(uint32_t p, ExprPtr x) : Expr(ExprKind::Not, p), operand(std::move(x)) {}
};

struct LogicalExpr : Expr {
  bool is_and;
  ExprPtr left, right;
  LogicalExpr(uint32_t p, bool a, ExprPtr l, ExprPtr r)
      : Expr(ExprKind::Logical, p), is_and(a), left(std::move(l)), right(std::move(r)) {}
};

// Why a value converts without being asked.
enum class ConvertMode : uint8_t {
  Implicit,  // an operand meets one of higher precedence (a text compared with a number ...)
  Store,     // a value written into a column: a text too long for it fails the statement
  Assign,    // a value given to a variable or parameter: a text too long is cut
};

// operand converted to this->type (datetime from a text, a number from a text, text from a number ...)
struct ConvertExpr : Expr {
  ExprPtr operand;
  ConvertMode mode;
  ConvertExpr(ExprPtr x, Type to, ConvertMode m = ConvertMode::Implicit)
      : Expr(ExprKind::Convert, x->pos), operand(std::move(x)), mode(m) {
    type = to;
  }
};

// ---- queries

struct OutputColumn {
  std::string name;  // empty for an expression without an alias
  Type type;
  bool alias = false;  // the name is a select item's alias
};

struct SelectItem {
  ExprPtr expr;
  std::string alias;  // AS alias (or alias = expr); empty when none
  bool has_alias = false;
};

enum class JoinKind : uint8_t { Inner, Left, Right, Full, Cross };

struct TableSource {
  enum class Kind : uint8_t { Table, Derived, Join };
  Kind kind;
  uint32_t pos = 0;
  // Table
  std::vector<std::string> name;  // [schema.]table, brackets removed
  // Derived
  QueryPtr query;
  std::vector<std::string> column_aliases;
  // Table and Derived
  std::string alias;
  // Join
  JoinKind join = JoinKind::Inner;
  std::unique_ptr<TableSource> left, right;
  ExprPtr on;
  // bound:
  const TableInfo* table = nullptr;  // Table of the schema
  const Query* cte = nullptr;        // Table naming a common table expression
  std::vector<OutputColumn> columns;  // Table and Derived: the columns it offers
  std::string exposed;                // the name its columns are qualified with (lower case)

  TableSource(Kind k, uint32_t p);
  ~TableSource();
};
using TableSourcePtr = std::unique_ptr<TableSource>;

struct SelectCore {
  uint32_t pos = 0;
  bool distinct = false;
  ExprPtr top;
  bool top_percent = false;
  std::vector<SelectItem> items;
  std::vector<TableSourcePtr> from;
  ExprPtr where;
  std::vector<ExprPtr> group_by;
  ExprPtr having;
  std::vector<OutputColumn> outputs;  // bound
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
  int position = -1;  // bound: ORDER BY n, or an output column's alias (0-based)
};

struct CommonTable {
  std::string name;  // lower case
  std::vector<std::string> columns;
  QueryPtr query;
};

enum class SetOp : uint8_t { Union, Except, Intersect };

struct Query {
  uint32_t pos = 0;
  std::vector<CommonTable> ctes;
  std::unique_ptr<SelectCore> core;  // a single SELECT, or
  SetOp op = SetOp::Union;           // left op right
  bool all = false;
  QueryPtr left, right;
  std::vector<OrderItem> order_by;
  std::vector<OutputColumn> outputs;  // bound
  bool is_compound() const { return core == nullptr; }
};

// ---- statements

enum class StmtKind : uint8_t {
  Select,
  Insert,
  Update,
  Delete,
  Declare,
  SetVariable,
  SetOption,  // SET NOCOUNT ON and other session options: nothing to do
  If,
  Block,      // BEGIN ... END
  Return,
  Exec,
  CreateProcedure,
  AlterProcedure,
  DropProcedure,
  CreateTable,
  CreateIndex,
  CreateView,
  Drop,       // DROP TABLE / VIEW / INDEX
  BeginTransaction,
  Commit,
  Rollback,
  Native,     // a statement of the engine's own (PRAGMA) passed on as written
  Print,
};

struct Statement {
  StmtKind kind;
  uint32_t begin = 0, end = 0;  // byte range in the batch
  explicit Statement(StmtKind k) : kind(k) {}
  virtual ~Statement() = default;
  template <class T>
  T& as() { return static_cast<T&>(*this); }
  template <class T>
  const T& as() const { return static_cast<const T&>(*this); }
  // Changes what later statements compile against (tables, views, indexes).
  bool is_ddl() const {
    return kind == StmtKind::CreateTable || kind == StmtKind::CreateIndex || kind == StmtKind::CreateView ||
           kind == StmtKind::Drop || kind == StmtKind::Native;
  }
};
using StatementPtr = std::unique_ptr<Statement>;

struct SelectStatement : Statement {
  QueryPtr query;
  SelectStatement() : Statement(StmtKind::Select) {}
};

struct InsertStatement : Statement {
  std::vector<std::string> table;  // [schema.]table
  uint32_t table_pos = 0;
  std::vector<std::string> columns;  // as written; empty: every column (but an identity key)
  std::vector<std::vector<ExprPtr>> rows;  // VALUES
  QueryPtr select;                         // INSERT ... SELECT
  bool default_values = false;
  // bound:
  const TableInfo* info = nullptr;
  std::vector<int> targets;  // column positions in info
  InsertStatement() : Statement(StmtKind::Insert) {}
};

struct Assignment {
  ExprPtr column;  // a ColumnExpr
  ExprPtr value;
  int target = -1;  // bound: position in the updated table
};

struct UpdateStatement : Statement {
  TableSourcePtr target;  // a Table source (name or alias of a FROM table)
  std::vector<Assignment> sets;
  std::vector<TableSourcePtr> from;
  ExprPtr where;
  const TableSource* updated = nullptr;  // bound: the source whose rows change
  UpdateStatement() : Statement(StmtKind::Update) {}
};

struct DeleteStatement : Statement {
  TableSourcePtr target;
  std::vector<TableSourcePtr> from;
  ExprPtr where;
  const TableSource* deleted = nullptr;  // bound
  DeleteStatement() : Statement(StmtKind::Delete) {}
};

struct DeclareStatement : Statement {
  struct Variable {
    std::string name, spelled;
    TypeName type;
    ExprPtr value;
  };
  std::vector<Variable> variables;
  DeclareStatement() : Statement(StmtKind::Declare) {}
};

struct SetVariableStatement : Statement {
  std::string name, spelled;
  ExprPtr value;
  Type type;  // bound: the variable's declared type
  SetVariableStatement() : Statement(StmtKind::SetVariable) {}
};

struct IfStatement : Statement {
  ExprPtr condition;
  StatementPtr then_branch, else_branch;
  IfStatement() : Statement(StmtKind::If) {}
};

struct BlockStatement : Statement {
  std::vector<StatementPtr> body;
  BlockStatement() : Statement(StmtKind::Block) {}
};

struct ReturnStatement : Statement {
  ExprPtr value;
  ReturnStatement() : Statement(StmtKind::Return) {}
};

struct ExecStatement : Statement {
  struct Argument {
    std::string name;  // lower case without "@"; empty for a positional argument
    ExprPtr value;     // null for DEFAULT
    bool output = false;
  };
  std::string procedure;       // the name as written, schema removed
  std::string result_variable; // EXEC @r = name
  std::vector<Argument> arguments;
  ExecStatement() : Statement(StmtKind::Exec) {}
};

struct ProcedureStatement : Statement {
  std::string name;
  std::string parameters;  // the declared parameter list as written
  std::string body;        // the body's text
  std::vector<StatementPtr> statements;  // the body, parsed
  explicit ProcedureStatement(StmtKind k) : Statement(k) {}
};

struct DropStatement : Statement {
  enum class Object : uint8_t { Table, View, Index, Procedure };
  Object object = Object::Table;
  bool if_exists = false;
  std::vector<std::string> names;  // each as written, schema removed
  std::string table;               // DROP INDEX t.i / i ON t
  explicit DropStatement(StmtKind k = StmtKind::Drop) : Statement(k) {}
};

struct ColumnDefinition {
  std::string name;
  TypeName type;
  bool identity = false;
  bool primary_key = false;
  bool not_null = false;
  bool unique = false;
  ExprPtr default_value;
};

struct CreateTableStatement : Statement {
  std::string name;
  bool temporary = false;  // TEMP or a #name
  std::vector<ColumnDefinition> columns;
  std::vector<std::string> primary_key;  // PRIMARY KEY (a, b)
  std::vector<std::vector<std::string>> unique;
  CreateTableStatement() : Statement(StmtKind::CreateTable) {}
};

struct CreateIndexStatement : Statement {
  bool unique = false;
  std::string name, table;
  std::vector<std::pair<std::string, bool>> columns;  // name, descending
  CreateIndexStatement() : Statement(StmtKind::CreateIndex) {}
};

struct CreateViewStatement : Statement {
  std::string name;
  std::vector<std::string> columns;
  QueryPtr query;
  CreateViewStatement() : Statement(StmtKind::CreateView) {}
};

struct SimpleStatement : Statement {
  std::string text;  // Native: the statement as written; Print: unused
  explicit SimpleStatement(StmtKind k) : Statement(k) {}
};

// A parsed batch: its statements, and the literal tokens that are part of its syntax (type
// lengths, column positions, aliases written as strings) rather than values, so that a batch of the
// same shape with other values there is not taken for this one.
struct Batch {
  std::vector<StatementPtr> statements;
  std::vector<int> syntax_literals;  // ordinals of literal tokens
  bool has_ddl = false;              // creates or drops what later statements use
};

}  // namespace brenmoor254::db::tsql
