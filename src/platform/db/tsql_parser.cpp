#include "platform/db/tsql_parser.h"

#include <array>
#include <optional>
#include <span>

namespace brenmoor254::db::tsql {

using detail::Token;
using detail::TokenKind;

namespace {

constexpr int kMaxDepth = 128;           // nested parentheses, subqueries, CASE, IF
constexpr std::size_t kMaxChain = 1000;  // operators in one chain (a + b + c ...)
constexpr std::string_view kTooDeep =
    "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.";

// Words that cannot name a table, a column or an alias without brackets.
bool is_reserved(std::string_view w) {
  static constexpr std::string_view words[] = {
      "add",        "all",        "alter",     "and",       "any",        "as",          "asc",       "begin",
      "between",    "break",      "by",        "cascade",   "case",       "check",       "close",     "clustered",
      "collate",    "column",     "commit",    "constraint", "continue",  "create",      "cross",     "current",
      "current_timestamp", "cursor", "deallocate", "declare", "default",  "delete",      "deny",      "desc",
      "distinct",   "drop",       "else",      "end",       "escape",     "except",      "exec",      "execute",
      "exists",     "exit",       "fetch",     "for",       "foreign",    "from",        "full",      "function",
      "goto",       "grant",      "group",     "having",    "holdlock",   "identity",    "if",        "in",
      "index",      "inner",      "insert",    "intersect", "into",       "is",          "join",      "key",
      "kill",       "left",       "like",      "merge",     "nocheck",    "nonclustered", "not",      "null",
      "of",         "off",        "on",        "open",      "option",     "or",          "order",     "outer",
      "over",       "percent",    "pivot",     "pragma",    "primary",    "print",       "proc",      "procedure",
      "raiserror",  "references", "return",    "revoke",    "right",      "rollback",    "rowcount",  "save",
      "schema",     "select",     "set",       "some",      "table",      "then",        "to",        "top",
      "tran",       "transaction", "trigger",  "truncate",  "union",      "unique",      "unpivot",   "update",
      "use",        "values",     "view",      "waitfor",   "when",       "where",       "while",     "with"};
  if (w.size() < 2 || w.size() > 17) return false;
  char buf[18];
  for (std::size_t i = 0; i < w.size(); ++i) buf[i] = w[i] >= 'A' && w[i] <= 'Z' ? static_cast<char>(w[i] + 32) : w[i];
  const std::string_view lower(buf, w.size());
  // Every identifier of a batch is looked up here (and again for the batch's shape): the words sit
  // in an open-addressed table by a hash of their bytes, so a look-up hashes once and compares one
  // or two entries.
  constexpr std::size_t kSlots = 512;
  auto hash = [](std::string_view t) {
    uint32_t h = 2166136261u;
    for (char c : t) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<std::size_t>(h);
  };
  static const auto table = [&] {
    std::array<std::string_view, kSlots> slots{};
    for (std::string_view word : words) {
      std::size_t k = hash(word) % kSlots;
      while (!slots[k].empty()) k = (k + 1) % kSlots;
      slots[k] = word;
    }
    return slots;
  }();
  for (std::size_t k = hash(lower) % kSlots; !table[k].empty(); k = (k + 1) % kSlots)
    if (table[k] == lower) return true;
  return false;
}

// Canonical names of the date parts DATEADD, DATEDIFF, DATEPART and DATENAME take.
std::string datepart_name(std::string_view w) {
  static const std::array<std::pair<const char*, const char*>, 28> parts = {{
      {"year", "year"},         {"yy", "year"},          {"yyyy", "year"},        {"quarter", "quarter"},
      {"qq", "quarter"},        {"q", "quarter"},        {"month", "month"},      {"mm", "month"},
      {"m", "month"},           {"dayofyear", "dayofyear"}, {"dy", "dayofyear"},  {"y", "dayofyear"},
      {"day", "day"},           {"dd", "day"},           {"d", "day"},            {"week", "week"},
      {"wk", "week"},           {"ww", "week"},          {"weekday", "weekday"},  {"dw", "weekday"},
      {"hour", "hour"},         {"hh", "hour"},          {"minute", "minute"},    {"mi", "minute"},
      {"n", "minute"},          {"second", "second"},    {"ss", "second"},        {"s", "second"},
  }};
  const std::string l = detail::ascii_lower(w);
  for (const auto& [k, v] : parts)
    if (l == k) return v;
  if (l == "millisecond" || l == "ms") return "millisecond";
  if (l == "w") return "weekday";
  return {};
}

class Parser {
 public:
  Parser(std::string_view source, const std::vector<Token>& tokens)
      : src_(source), t_(tokens), ordinals_(literal_ordinals(tokens)) {}

  Result<Batch> parse() {
    Batch batch;
    while (!at_end()) {
      if (peek().kind == TokenKind::Semicolon) { ++i_; continue; }
      StatementPtr s = statement(batch);
      if (!s) break;
      if (s->is_ddl() || s->kind == StmtKind::CreateProcedure || s->kind == StmtKind::AlterProcedure ||
          s->kind == StmtKind::DropProcedure)
        batch.has_ddl = true;
      batch.statements.push_back(std::move(s));
    }
    if (error_) return std::move(*error_);
    batch.syntax_literals = std::move(syntax_literals_);
    return batch;
  }

 private:
  std::string_view src_;
  const std::vector<Token>& t_;
  std::vector<int> ordinals_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::optional<DbError> error_;
  std::vector<int> syntax_literals_;

  // ---- tokens

  bool at_end() const { return i_ >= t_.size() || error_.has_value(); }
  const Token& peek(std::size_t k = 0) const {
    static const Token none{TokenKind::Semicolon, std::string_view()};
    return i_ + k < t_.size() ? t_[i_ + k] : none;
  }
  bool peek_is(std::string_view word, std::size_t k = 0) const { return i_ + k < t_.size() && t_[i_ + k].is(word); }
  bool peek_kind(TokenKind kind, std::size_t k = 0) const { return i_ + k < t_.size() && t_[i_ + k].kind == kind; }
  bool peek_op(std::string_view op, std::size_t k = 0) const { return i_ + k < t_.size() && t_[i_ + k].is_op(op); }
  uint32_t pos() const {
    if (i_ < t_.size()) return static_cast<uint32_t>(t_[i_].text.data() - src_.data());
    return static_cast<uint32_t>(src_.size());
  }
  uint32_t end_of_previous() const {
    if (i_ == 0) return 0;
    const Token& p = t_[i_ - 1];
    return static_cast<uint32_t>(p.text.data() + p.text.size() - src_.data());
  }
  bool accept(std::string_view word) {
    if (!peek_is(word)) return false;
    ++i_;
    return true;
  }
  bool accept_kind(TokenKind kind) {
    if (!peek_kind(kind)) return false;
    ++i_;
    return true;
  }
  bool accept_op(std::string_view op) {
    if (!peek_op(op)) return false;
    ++i_;
    return true;
  }

  // The first error wins; everything after it returns empty handed.
  std::nullptr_t fail_near() {
    if (error_) return nullptr;
    if (i_ >= t_.size()) {
      error_ = DbError::syntax("Incorrect syntax near the end of the statement.");
    } else {
      const Token& k = t_[i_];
      std::string shown(k.kind == TokenKind::String ? std::string_view(k.text) : k.text);
      if (k.kind == TokenKind::String && k.unicode) shown = "N" + shown;
      error_ = DbError::syntax("Incorrect syntax near '" + shown + "'.");
    }
    return nullptr;
  }
  std::nullptr_t fail(std::string message) {
    if (!error_) error_ = DbError::syntax(std::move(message));
    return nullptr;
  }
  bool expect(std::string_view word) {
    if (accept(word)) return true;
    fail_near();
    return false;
  }
  bool expect_kind(TokenKind kind) {
    if (accept_kind(kind)) return true;
    fail_near();
    return false;
  }
  bool expect_op(std::string_view op) {
    if (accept_op(op)) return true;
    fail_near();
    return false;
  }
  bool failed() const { return error_.has_value(); }

  struct DepthGuard {
    Parser& p;
    bool ok;
    explicit DepthGuard(Parser& parser) : p(parser), ok(++parser.depth_ <= kMaxDepth) {
      if (!ok) p.fail(std::string(kTooDeep));
    }
    ~DepthGuard() { --p.depth_; }
  };

  bool is_identifier(std::size_t k = 0) const {
    if (i_ + k >= t_.size()) return false;
    const Token& tok = t_[i_ + k];
    return tok.kind == TokenKind::QuotedIdent || (tok.kind == TokenKind::Ident && !is_reserved(tok.text));
  }
  // A name that may be reserved where the grammar expects a name (after a dot, a table's name).
  bool is_name(std::size_t k = 0) const {
    return i_ + k < t_.size() && (t_[i_ + k].kind == TokenKind::Ident || t_[i_ + k].kind == TokenKind::QuotedIdent);
  }
  std::string take_name() { return t_[i_++].name(); }
  void syntax_literal(std::size_t token) {
    if (token < ordinals_.size() && ordinals_[token] >= 0) syntax_literals_.push_back(ordinals_[token]);
  }

  // [server.][db.][schema.]name: the parts, empty when none is there.
  std::vector<std::string> multipart_name() {
    std::vector<std::string> parts;
    if (!is_name()) return parts;
    parts.push_back(take_name());
    while (peek_kind(TokenKind::Dot) && is_name(1)) {
      ++i_;
      parts.push_back(take_name());
    }
    return parts;
  }
  // A table or procedure name: the last part, the schema (dbo) left out.
  std::string object_name() {
    std::vector<std::string> parts = multipart_name();
    if (parts.empty()) return fail_near(), std::string();
    return parts.back();
  }

  // "( a, b, ... )": names; false (and the error) when malformed.
  bool name_list(std::vector<std::string>& out) {
    if (!expect_kind(TokenKind::LParen)) return false;
    do {
      if (!is_name()) return fail_near(), false;
      out.push_back(take_name());
    } while (accept_kind(TokenKind::Comma));
    return expect_kind(TokenKind::RParen);
  }
  // [FROM source, ...]
  bool from_clause(std::vector<TableSourcePtr>& out) {
    if (!accept("from")) return true;
    do {
      TableSourcePtr s = table_source();
      if (!s) return false;
      out.push_back(std::move(s));
    } while (accept_kind(TokenKind::Comma));
    return true;
  }
  // [WHERE condition]
  bool where_clause(ExprPtr& where) {
    if (!accept("where")) return true;
    where = expr();
    return where != nullptr;
  }

  // ---- types

  bool type_name(TypeName& out) {
    if (!is_name()) return fail_near(), false;
    const std::size_t begin = i_;
    ++i_;
    if (peek_is("varying") && (t_[begin].is("char") || t_[begin].is("character"))) ++i_;
    if (peek_is("precision") && t_[begin].is("double")) ++i_;
    if (peek_kind(TokenKind::LParen)) {
      ++i_;
      for (int n = 0;; ++n) {
        if (peek_kind(TokenKind::Number)) {
          syntax_literal(i_);
          ++i_;
        } else if (!accept("max")) {
          return fail_near(), false;
        }
        if (accept_kind(TokenKind::Comma) && n == 0) continue;
        if (!expect_kind(TokenKind::RParen)) return false;
        break;
      }
    }
    const char* b = t_[begin].text.data();
    const Token& last = t_[i_ - 1];
    out.text.assign(b, last.text.data() + last.text.size() - b);
    out.type = type_of_declaration(out.text);
    if (out.type.kind == TypeKind::Unknown) return fail("Column, parameter, or variable #1: Cannot find data type " + std::string(t_[begin].text) + "."), false;
    return true;
  }

  // ---- expressions

  ExprPtr expr() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    return or_expr();
  }

  // operand { op operand }, left to right; next_op reads the operator (none ends the chain)
  template <class NextOp, class Make>
  ExprPtr chain(ExprPtr (Parser::*operand)(), NextOp next_op, Make make) {
    ExprPtr left = (this->*operand)();
    for (std::size_t n = 0; left; ++n) {
      const auto op = next_op();
      if (!op) break;
      if (n > kMaxChain) return fail(std::string(kTooDeep));
      const uint32_t p = pos();
      ++i_;
      ExprPtr right = (this->*operand)();
      if (!right) return nullptr;
      left = make(p, *op, std::move(left), std::move(right));
    }
    return left;
  }

  ExprPtr logical(bool is_and) {
    return chain(
        is_and ? &Parser::not_expr : &Parser::and_expr,
        [&] { return peek_is(is_and ? "and" : "or") ? std::optional<bool>(is_and) : std::nullopt; },
        [](uint32_t p, bool a, ExprPtr l, ExprPtr r) { return std::make_unique<LogicalExpr>(p, a, std::move(l), std::move(r)); });
  }
  ExprPtr or_expr() { return logical(false); }
  ExprPtr and_expr() { return logical(true); }

  ExprPtr not_expr() {
    if (peek_is("not")) {
      DepthGuard guard(*this);
      if (!guard.ok) return nullptr;
      const uint32_t p = pos();
      ++i_;
      ExprPtr x = not_expr();
      if (!x) return nullptr;
      return std::make_unique<NotExpr>(p, std::move(x));
    }
    return predicate();
  }

  std::optional<CompareOp> comparison_op() const {
    if (!peek_kind(TokenKind::Op)) return std::nullopt;
    const std::string_view o = peek().text;
    if (o == "=") return CompareOp::Eq;
    if (o == "<>" || o == "!=") return CompareOp::Ne;
    if (o == "<") return CompareOp::Lt;
    if (o == "<=" || o == "!>") return CompareOp::Le;
    if (o == ">") return CompareOp::Gt;
    if (o == ">=" || o == "!<") return CompareOp::Ge;
    return std::nullopt;
  }

  ExprPtr predicate() {
    const uint32_t p = pos();
    if (peek_is("exists")) {
      ++i_;
      if (!expect_kind(TokenKind::LParen)) return nullptr;
      QueryPtr q = query();
      if (!q || !expect_kind(TokenKind::RParen)) return nullptr;
      return std::make_unique<ExistsExpr>(p, std::move(q));
    }
    ExprPtr left = additive();
    if (!left) return nullptr;
    if (auto op = comparison_op()) {
      ++i_;
      Quantifier q = Quantifier::None;
      if (accept("any") || accept("some")) q = Quantifier::Any;
      else if (accept("all")) q = Quantifier::All;
      ExprPtr right;
      if (q != Quantifier::None) {
        const uint32_t sp = pos();
        if (!expect_kind(TokenKind::LParen)) return nullptr;
        QueryPtr sub = query();
        if (!sub || !expect_kind(TokenKind::RParen)) return nullptr;
        right = std::make_unique<SubqueryExpr>(sp, std::move(sub));
      } else {
        right = additive();
        if (!right) return nullptr;
      }
      auto c = std::make_unique<CompareExpr>(p, *op, std::move(left), std::move(right));
      c->quantifier = q;
      return c;
    }
    const bool negated = peek_is("not") && (peek_is("between", 1) || peek_is("in", 1) || peek_is("like", 1));
    if (negated) ++i_;
    if (accept("between")) {
      auto b = std::make_unique<BetweenExpr>(p);
      b->value = std::move(left);
      b->negated = negated;
      b->low = additive();
      if (!b->low || !expect("and")) return nullptr;
      b->high = additive();
      if (!b->high) return nullptr;
      return b;
    }
    if (accept("in")) {
      auto in = std::make_unique<InExpr>(p);
      in->value = std::move(left);
      in->negated = negated;
      if (!expect_kind(TokenKind::LParen)) return nullptr;
      if (peek_is("select") || peek_is("with")) {
        in->subquery = query();
        if (!in->subquery) return nullptr;
      } else {
        do {
          ExprPtr item = expr();
          if (!item) return nullptr;
          in->list.push_back(std::move(item));
        } while (accept_kind(TokenKind::Comma));
      }
      if (!expect_kind(TokenKind::RParen)) return nullptr;
      return in;
    }
    if (accept("like")) {
      auto l = std::make_unique<LikeExpr>(p);
      l->value = std::move(left);
      l->negated = negated;
      l->pattern = additive();
      if (!l->pattern) return nullptr;
      if (accept("escape")) {
        l->escape = additive();
        if (!l->escape) return nullptr;
      }
      return l;
    }
    if (negated) return fail_near();
    if (accept("is")) {
      const bool is_not = accept("not");
      if (!expect("null")) return nullptr;
      return std::make_unique<IsNullExpr>(p, std::move(left), is_not);
    }
    return left;
  }

  std::optional<BinaryOp> binary_op(bool multiplicative) const {
    if (!peek_kind(TokenKind::Op)) return std::nullopt;
    static constexpr std::pair<std::string_view, BinaryOp> additive_ops[] = {
        {"+", BinaryOp::Add}, {"-", BinaryOp::Subtract}, {"&", BinaryOp::BitAnd}, {"|", BinaryOp::BitOr},
        {"^", BinaryOp::BitXor}};
    static constexpr std::pair<std::string_view, BinaryOp> multiplicative_ops[] = {
        {"*", BinaryOp::Multiply}, {"/", BinaryOp::Divide}, {"%", BinaryOp::Modulo}};
    using Ops = std::span<const std::pair<std::string_view, BinaryOp>>;
    for (const auto& [text, op] : multiplicative ? Ops(multiplicative_ops) : Ops(additive_ops))
      if (peek().text == text) return op;
    return std::nullopt;
  }
  ExprPtr arithmetic(bool multiplicative) {
    return chain(
        multiplicative ? &Parser::unary : &Parser::multiplicative, [&] { return binary_op(multiplicative); },
        [](uint32_t p, BinaryOp op, ExprPtr l, ExprPtr r) {
          return std::make_unique<BinaryExpr>(p, op, std::move(l), std::move(r));
        });
  }
  ExprPtr additive() { return arithmetic(false); }
  ExprPtr multiplicative() { return arithmetic(true); }

  ExprPtr unary() {
    if (peek_op("-") || peek_op("+") || peek_op("~")) {
      DepthGuard guard(*this);
      if (!guard.ok) return nullptr;
      const uint32_t p = pos();
      const char op = peek().text[0];
      ++i_;
      ExprPtr x = unary();
      if (!x) return nullptr;
      return std::make_unique<UnaryExpr>(p, op, std::move(x));
    }
    return primary();
  }

  ExprPtr literal_here() {
    const Token& k = t_[i_];
    const uint32_t p = pos();
    std::unique_ptr<LiteralExpr> lit;
    if (k.kind == TokenKind::String) {
      lit = std::make_unique<LiteralExpr>(p, LiteralExpr::Kind::String, detail::unquote(k.text));
      lit->unicode = k.unicode;
    } else {
      lit = std::make_unique<LiteralExpr>(p, LiteralExpr::Kind::Number, std::string(k.text));
    }
    lit->ordinal = ordinals_[i_];
    ++i_;
    return lit;
  }

  ExprPtr primary() {
    if (i_ >= t_.size()) return fail_near();
    const Token& k = t_[i_];
    const uint32_t p = pos();
    switch (k.kind) {
      case TokenKind::String:
      case TokenKind::Number: return literal_here();
      case TokenKind::Param: {
        ++i_;
        return std::make_unique<VariableExpr>(p, detail::ascii_lower(k.text.substr(1)), std::string(k.text));
      }
      case TokenKind::SysVar: {
        ++i_;
        return std::make_unique<SystemVariableExpr>(p, detail::ascii_lower(k.text.substr(2)));
      }
      case TokenKind::LParen: {
        DepthGuard guard(*this);
        if (!guard.ok) return nullptr;
        ++i_;
        if (peek_is("select") || peek_is("with")) {
          QueryPtr q = query();
          if (!q || !expect_kind(TokenKind::RParen)) return nullptr;
          return std::make_unique<SubqueryExpr>(p, std::move(q));
        }
        ExprPtr x = expr();
        if (!x || !expect_kind(TokenKind::RParen)) return nullptr;
        return x;
      }
      case TokenKind::Op:
        if (k.text == "*") {
          ++i_;
          return std::make_unique<StarExpr>(p);
        }
        return fail_near();
      case TokenKind::Ident:
      case TokenKind::QuotedIdent: break;
      default: return fail_near();
    }
    if (k.kind == TokenKind::Ident) {
      if (k.is("null")) {
        ++i_;
        return std::make_unique<LiteralExpr>(p, LiteralExpr::Kind::Null, "");
      }
      if (k.is("case")) return case_expr();
      if (k.is("cast") && peek_kind(TokenKind::LParen, 1)) return cast_expr(false);
      if (k.is("convert") && peek_kind(TokenKind::LParen, 1)) return cast_expr(true);
      if (k.is("current_timestamp")) {
        ++i_;
        return std::make_unique<FunctionExpr>(p, "getdate", std::string(k.text));
      }
      if (peek_kind(TokenKind::LParen, 1)) return function_call();
      if (is_reserved(k.text)) return fail_near();
    }
    // a column: name, table.name, schema.table.name, or table.* in a select list
    auto c = std::make_unique<ColumnExpr>(p);
    c->parts.push_back(take_name());
    while (peek_kind(TokenKind::Dot)) {
      if (is_name(1)) {
        ++i_;
        c->parts.push_back(take_name());
      } else if (peek_op("*", 1)) {
        i_ += 2;
        auto s = std::make_unique<StarExpr>(p);
        s->qualifier = c->parts.back();
        return s;
      } else {
        ++i_;
        return fail_near();
      }
    }
    if (c->parts.size() > 4) return fail("The object name '" + c->parts.front() + "' contains more than the maximum number of prefixes.");
    if (c->parts.size() >= 2 && peek_kind(TokenKind::LParen)) return fail_near();  // dbo.fn(...)
    return c;
  }

  ExprPtr function_call() {
    const uint32_t p = pos();
    const Token& name = t_[i_];
    auto f = std::make_unique<FunctionExpr>(p, detail::ascii_lower(name.text), std::string(name.text));
    i_ += 2;  // name (
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    const bool takes_datepart =
        f->name == "dateadd" || f->name == "datediff" || f->name == "datepart" || f->name == "datename";
    if (takes_datepart) {
      if (!peek_kind(TokenKind::Ident) && !peek_kind(TokenKind::String)) return fail_near();
      std::string part = datepart_name(peek().kind == TokenKind::String ? detail::unquote(peek().text) : std::string(peek().text));
      if (part.empty())
        return fail("'" + std::string(peek().text) + "' is not a recognized " + f->spelled + " option.");
      if (peek().kind == TokenKind::String) syntax_literal(i_);
      f->datepart = std::move(part);
      ++i_;
      if (!expect_kind(TokenKind::Comma)) return nullptr;
    }
    if (accept_kind(TokenKind::RParen)) return f;
    if (accept("distinct")) f->distinct = true;
    else accept("all");
    do {
      ExprPtr a = expr();
      if (!a) return nullptr;
      f->args.push_back(std::move(a));
    } while (accept_kind(TokenKind::Comma));
    if (!expect_kind(TokenKind::RParen)) return nullptr;
    if (peek_is("over")) return fail("The embedded engine does not support window functions (OVER).");
    return f;
  }

  ExprPtr cast_expr(bool convert) {
    auto c = std::make_unique<CastExpr>(pos());
    c->convert = convert;
    i_ += 2;  // CAST (
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    if (convert) {
      if (!type_name(c->target) || !expect_kind(TokenKind::Comma)) return nullptr;
      c->operand = expr();
      if (!c->operand) return nullptr;
      if (accept_kind(TokenKind::Comma)) {
        c->style = expr();
        if (!c->style) return nullptr;
      }
    } else {
      c->operand = expr();
      if (!c->operand || !expect("as") || !type_name(c->target)) return nullptr;
    }
    if (!expect_kind(TokenKind::RParen)) return nullptr;
    return c;
  }

  ExprPtr case_expr() {
    auto c = std::make_unique<CaseExpr>(pos());
    ++i_;
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    if (!peek_is("when")) {
      c->operand = expr();
      if (!c->operand) return nullptr;
    }
    while (accept("when")) {
      ExprPtr when = expr();
      if (!when || !expect("then")) return nullptr;
      ExprPtr then = expr();
      if (!then) return nullptr;
      c->whens.emplace_back(std::move(when), std::move(then));
    }
    if (c->whens.empty()) return fail_near();
    if (accept("else")) {
      c->otherwise = expr();
      if (!c->otherwise) return nullptr;
    }
    if (!expect("end")) return nullptr;
    return c;
  }

  // ---- queries

  // [WITH cte AS (...), ...] query_expression [ORDER BY ...]
  QueryPtr query() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    std::vector<CommonTable> ctes;
    if (accept("with")) {
      do {
        CommonTable cte;
        if (!is_identifier()) return fail_near();
        cte.name = detail::ascii_lower(take_name());
        if (peek_kind(TokenKind::LParen) && !name_list(cte.columns)) return nullptr;
        if (!expect("as") || !expect_kind(TokenKind::LParen)) return nullptr;
        cte.query = query();
        if (!cte.query || !expect_kind(TokenKind::RParen)) return nullptr;
        ctes.push_back(std::move(cte));
      } while (accept_kind(TokenKind::Comma));
      if (!peek_is("select") && !peek_kind(TokenKind::LParen)) return fail_near();
    }
    QueryPtr q = set_operation(false);
    if (!q) return nullptr;
    if (!ctes.empty()) {
      if (!q->ctes.empty()) return fail_near();
      q->ctes = std::move(ctes);
    }
    if (peek_is("order") && peek_is("by", 1)) {
      i_ += 2;
      do {
        OrderItem item;
        item.expr = expr();
        if (!item.expr) return nullptr;
        if (accept("desc")) item.descending = true;
        else accept("asc");
        q->order_by.push_back(std::move(item));
      } while (accept_kind(TokenKind::Comma));
    }
    return q;
  }

  // Queries joined by set operators: INTERSECT binds before UNION and EXCEPT.
  QueryPtr set_operation(bool intersect) {
    QueryPtr left = intersect ? query_term() : set_operation(true);
    for (std::size_t n = 0; left; ++n) {
      std::optional<SetOp> op;
      if (intersect && peek_is("intersect")) op = SetOp::Intersect;
      else if (!intersect && peek_is("union")) op = SetOp::Union;
      else if (!intersect && peek_is("except")) op = SetOp::Except;
      if (!op) break;
      if (n > kMaxChain) return fail(std::string(kTooDeep));
      auto q = std::make_unique<Query>();
      q->pos = pos();
      q->op = *op;
      ++i_;
      q->all = *op == SetOp::Union && accept("all");
      QueryPtr right = intersect ? query_term() : set_operation(true);
      if (!right) return nullptr;
      q->left = std::move(left);
      q->right = std::move(right);
      left = std::move(q);
    }
    return left;
  }

  QueryPtr query_term() {
    if (peek_kind(TokenKind::LParen)) {
      DepthGuard guard(*this);
      if (!guard.ok) return nullptr;
      ++i_;
      QueryPtr q = query();
      if (!q || !expect_kind(TokenKind::RParen)) return nullptr;
      return q;
    }
    auto q = std::make_unique<Query>();
    q->pos = pos();
    q->core = select_core();
    if (!q->core) return nullptr;
    return q;
  }

  std::unique_ptr<SelectCore> select_core() {
    auto c = std::make_unique<SelectCore>();
    c->pos = pos();
    if (!expect("select")) return nullptr;
    if (accept("distinct")) c->distinct = true;
    else accept("all");
    if (accept("top")) {
      if (accept_kind(TokenKind::LParen)) {
        c->top = expr();
        if (!c->top || !expect_kind(TokenKind::RParen)) return nullptr;
      } else if (peek_kind(TokenKind::Number) || peek_kind(TokenKind::Param)) {
        c->top = primary();
      } else {
        return fail_near();
      }
      if (accept("percent")) c->top_percent = true;
      if (peek_is("with") && peek_is("ties", 1)) return fail("The embedded engine does not support TOP ... WITH TIES.");
    }
    do {
      SelectItem item;
      if (peek_kind(TokenKind::Param) && peek_op("=", 1))
        return fail("The embedded engine assigns variables with SET only: SET " + std::string(peek().text) +
                    " = (SELECT ...).");
      if ((is_identifier() || peek_kind(TokenKind::String)) && peek_op("=", 1)) {
        // alias = expression
        if (peek_kind(TokenKind::String)) {
          item.alias = detail::unquote(peek().text);
          syntax_literal(i_);
          ++i_;
        } else {
          item.alias = take_name();
        }
        item.has_alias = true;
        ++i_;
        item.expr = expr();
        if (!item.expr) return nullptr;
      } else {
        item.expr = expr();
        if (!item.expr) return nullptr;
        if (accept("as")) {
          if (peek_kind(TokenKind::String)) {
            item.alias = detail::unquote(peek().text);
            syntax_literal(i_);
            ++i_;
          } else if (is_name()) {
            item.alias = take_name();
          } else {
            return fail_near();
          }
          item.has_alias = true;
        } else if (is_identifier() || peek_kind(TokenKind::String)) {
          if (peek_kind(TokenKind::String)) {
            item.alias = detail::unquote(peek().text);
            syntax_literal(i_);
            ++i_;
          } else {
            item.alias = take_name();
          }
          item.has_alias = true;
        }
        if (item.has_alias && item.expr->kind == ExprKind::Star) return fail_near();
      }
      c->items.push_back(std::move(item));
    } while (accept_kind(TokenKind::Comma));
    if (peek_is("into")) return fail("The embedded engine does not support SELECT ... INTO.");
    if (!from_clause(c->from) || !where_clause(c->where)) return nullptr;
    if (peek_is("group") && peek_is("by", 1)) {
      i_ += 2;
      do {
        ExprPtr g = expr();
        if (!g) return nullptr;
        c->group_by.push_back(std::move(g));
      } while (accept_kind(TokenKind::Comma));
    }
    if (accept("having")) {
      c->having = expr();
      if (!c->having) return nullptr;
    }
    return c;
  }

  // WITH (NOLOCK) and other table hints: read and left out.
  bool table_hints() {
    if (!(peek_is("with") && peek_kind(TokenKind::LParen, 1))) return true;
    i_ += 2;
    do {
      if (!is_name()) return fail_near(), false;
      ++i_;
    } while (accept_kind(TokenKind::Comma));
    return expect_kind(TokenKind::RParen);
  }

  bool alias(TableSource& s) {
    if (accept("as")) {
      if (!is_name()) return fail_near(), false;
      s.alias = take_name();
    } else if (is_identifier()) {
      s.alias = take_name();
    }
    return true;
  }

  TableSourcePtr primary_source() {
    const uint32_t p = pos();
    if (peek_kind(TokenKind::LParen)) {
      DepthGuard guard(*this);
      if (!guard.ok) return nullptr;
      if (peek_is("select", 1) || peek_is("with", 1) || peek_kind(TokenKind::LParen, 1)) {
        // a derived table; "((" may also open a parenthesised join, tried as a query first
        const std::size_t save = i_;
        ++i_;
        if (peek_kind(TokenKind::LParen)) {
          std::size_t depth = 0, j = i_;
          while (j < t_.size() && t_[j].kind == TokenKind::LParen) { ++depth; ++j; }
          if (!(j < t_.size() && (t_[j].is("select") || t_[j].is("with")))) {
            i_ = save;
            return parenthesised_join();
          }
        }
        auto s = std::make_unique<TableSource>(TableSource::Kind::Derived, p);
        s->query = query();
        if (!s->query || !expect_kind(TokenKind::RParen)) return nullptr;
        if (!alias(*s)) return nullptr;
        if (!s->alias.empty() && peek_kind(TokenKind::LParen) && !name_list(s->column_aliases)) return nullptr;
        return s;
      }
      return parenthesised_join();
    }
    if (!is_name()) return fail_near();
    if (peek().kind == TokenKind::Ident && is_reserved(peek().text)) return fail_near();
    auto s = std::make_unique<TableSource>(TableSource::Kind::Table, p);
    s->name = multipart_name();
    if (peek_kind(TokenKind::LParen)) return fail("The embedded engine does not support table-valued functions.");
    if (!table_hints() || !alias(*s) || !table_hints()) return nullptr;
    return s;
  }

  TableSourcePtr parenthesised_join() {
    ++i_;  // (
    TableSourcePtr s = table_source();
    if (!s || !expect_kind(TokenKind::RParen)) return nullptr;
    return s;
  }

  std::optional<JoinKind> join_keyword() {
    if (peek_is("join")) { ++i_; return JoinKind::Inner; }
    if (peek_is("inner") && peek_is("join", 1)) { i_ += 2; return JoinKind::Inner; }
    if (peek_is("cross") && peek_is("join", 1)) { i_ += 2; return JoinKind::Cross; }
    for (auto [word, kind] : {std::pair{"left", JoinKind::Left}, {"right", JoinKind::Right}, {"full", JoinKind::Full}}) {
      if (!peek_is(word)) continue;
      if (peek_is("join", 1)) { i_ += 2; return kind; }
      if (peek_is("outer", 1) && peek_is("join", 2)) { i_ += 3; return kind; }
    }
    if ((peek_is("cross") || peek_is("outer")) && peek_is("apply", 1)) {
      fail("The embedded engine does not support APPLY.");
      return std::nullopt;
    }
    return std::nullopt;
  }

  TableSourcePtr table_source() {
    TableSourcePtr left = primary_source();
    std::size_t n = 0;
    while (left) {
      const uint32_t p = pos();
      auto kind = join_keyword();
      if (!kind) break;
      if (++n > kMaxChain) return fail(std::string(kTooDeep));
      auto j = std::make_unique<TableSource>(TableSource::Kind::Join, p);
      j->join = *kind;
      j->left = std::move(left);
      j->right = primary_source();
      if (!j->right) return nullptr;
      if (*kind != JoinKind::Cross) {
        if (!expect("on")) return nullptr;
        j->on = expr();
        if (!j->on) return nullptr;
      }
      left = std::move(j);
    }
    if (failed()) return nullptr;
    return left;
  }

  // ---- statements

  StatementPtr statement(Batch& batch) {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    const uint32_t begin = pos();
    StatementPtr s = statement_body(batch);
    if (!s) {
      if (!failed()) fail_near();
      return nullptr;
    }
    s->begin = begin;
    s->end = end_of_previous();
    while (accept_kind(TokenKind::Semicolon)) {
    }
    return s;
  }

  StatementPtr statement_body(Batch& batch) {
    const Token& k = peek();
    if (k.kind != TokenKind::Ident) return fail_near();
    if (k.is("select") || k.is("with")) {
      auto s = std::make_unique<SelectStatement>();
      s->query = query();
      if (!s->query) return nullptr;
      return s;
    }
    if (peek_kind(TokenKind::LParen)) return fail_near();
    if (k.is("insert")) return insert_statement();
    if (k.is("update")) return update_statement();
    if (k.is("delete")) return delete_statement();
    if (k.is("truncate")) return truncate_statement();
    if (k.is("declare")) return declare_statement();
    if (k.is("set")) return set_statement();
    if (k.is("if")) return if_statement(batch);
    if (k.is("begin")) return begin_statement(batch);
    if (k.is("commit") || k.is("rollback")) return end_transaction();
    if (k.is("return")) return return_statement();
    if (k.is("exec") || k.is("execute")) return exec_statement();
    if (k.is("create") || k.is("alter")) return create_statement(batch);
    if (k.is("drop")) return drop_statement();
    if (k.is("print")) {
      ++i_;
      auto s = std::make_unique<SimpleStatement>(StmtKind::Print);
      if (!expr()) return nullptr;
      return s;
    }
    if (k.is("pragma")) return native_statement();
    if (k.is("while")) return fail("The embedded engine does not support WHILE loops.");
    return fail_near();
  }

  // INSERT [INTO] t [(cols)] VALUES (...)[, (...)] | SELECT ... | DEFAULT VALUES
  StatementPtr insert_statement() {
    auto s = std::make_unique<InsertStatement>();
    ++i_;
    accept("into");
    s->table_pos = pos();
    s->table = multipart_name();
    if (s->table.empty()) return fail_near();
    if (peek_kind(TokenKind::LParen) && !peek_is("select", 1) && !peek_is("with", 1) && !name_list(s->columns))
      return nullptr;
    if (accept("values")) {
      do {
        if (!expect_kind(TokenKind::LParen)) return nullptr;
        std::vector<ExprPtr> row;
        do {
          if (peek_is("default")) return fail("The embedded engine does not support DEFAULT in VALUES.");
          ExprPtr v = expr();
          if (!v) return nullptr;
          row.push_back(std::move(v));
        } while (accept_kind(TokenKind::Comma));
        if (!expect_kind(TokenKind::RParen)) return nullptr;
        s->rows.push_back(std::move(row));
      } while (accept_kind(TokenKind::Comma));
      return s;
    }
    if (peek_is("default") && peek_is("values", 1)) {
      i_ += 2;
      s->default_values = true;
      return s;
    }
    if (peek_is("select") || peek_is("with") || peek_kind(TokenKind::LParen)) {
      s->select = query();
      if (!s->select) return nullptr;
      return s;
    }
    if (peek_is("exec") || peek_is("execute")) return fail("The embedded engine does not support INSERT ... EXEC.");
    return fail_near();
  }

  // The table an UPDATE or DELETE names: a table or the alias of one in its FROM.
  TableSourcePtr target_table() {
    const uint32_t p = pos();
    if (!is_name() || (peek().kind == TokenKind::Ident && is_reserved(peek().text))) return fail_near();
    auto t = std::make_unique<TableSource>(TableSource::Kind::Table, p);
    t->name = multipart_name();
    if (!table_hints()) return nullptr;
    return t;
  }

  StatementPtr update_statement() {
    auto s = std::make_unique<UpdateStatement>();
    ++i_;
    if (accept("top")) return fail("The embedded engine does not support UPDATE TOP.");
    s->target = target_table();
    if (!s->target || !expect("set")) return nullptr;
    do {
      Assignment a;
      if (peek_kind(TokenKind::Param)) return fail("The embedded engine does not support assigning variables in UPDATE.");
      if (!is_name()) return fail_near();
      auto c = std::make_unique<ColumnExpr>(pos());
      c->parts = multipart_name();
      a.column = std::move(c);
      if (!expect_op("=")) return nullptr;
      a.value = expr();
      if (!a.value) return nullptr;
      s->sets.push_back(std::move(a));
    } while (accept_kind(TokenKind::Comma));
    if (!from_clause(s->from) || !where_clause(s->where)) return nullptr;
    return s;
  }

  StatementPtr delete_statement() {
    auto s = std::make_unique<DeleteStatement>();
    ++i_;
    if (accept("top")) return fail("The embedded engine does not support DELETE TOP.");
    accept("from");
    s->target = target_table();
    if (!s->target) return nullptr;
    if (!from_clause(s->from) || !where_clause(s->where)) return nullptr;
    return s;
  }

  StatementPtr truncate_statement() {
    ++i_;
    if (!expect("table")) return nullptr;
    auto s = std::make_unique<DeleteStatement>();
    s->target = target_table();
    if (!s->target) return nullptr;
    return s;
  }

  StatementPtr declare_statement() {
    auto s = std::make_unique<DeclareStatement>();
    ++i_;
    do {
      if (!peek_kind(TokenKind::Param)) return fail_near();
      DeclareStatement::Variable v;
      v.spelled = std::string(peek().text);
      v.name = detail::ascii_lower(peek().text.substr(1));
      ++i_;
      accept("as");
      if (peek_is("table") || peek_is("cursor")) return fail("The embedded engine does not support table and cursor variables.");
      if (!type_name(v.type)) return nullptr;
      if (accept_op("=")) {
        v.value = expr();
        if (!v.value) return nullptr;
      }
      s->variables.push_back(std::move(v));
    } while (accept_kind(TokenKind::Comma));
    return s;
  }

  StatementPtr set_statement() {
    ++i_;
    if (peek_kind(TokenKind::Param)) {
      auto s = std::make_unique<SetVariableStatement>();
      s->spelled = std::string(peek().text);
      s->name = detail::ascii_lower(peek().text.substr(1));
      ++i_;
      if (!expect_op("=")) return nullptr;
      s->value = expr();
      if (!s->value) return nullptr;
      return s;
    }
    // session options: SET NOCOUNT ON, SET ANSI_WARNINGS OFF, SET DATEFORMAT dmy,
    // SET TRANSACTION ISOLATION LEVEL ...
    static constexpr std::array<std::string_view, 16> options = {
        "nocount",     "ansi_nulls",  "ansi_padding",  "ansi_warnings",          "ansi_null_dflt_on", "arithabort",
        "xact_abort",  "quoted_identifier", "concat_null_yields_null", "numeric_roundabort", "dateformat",
        "datefirst",   "language",    "lock_timeout",  "deadlock_priority",      "implicit_transactions"};
    if (!peek_kind(TokenKind::Ident)) return fail_near();
    if (peek_is("transaction")) {
      ++i_;
      if (!expect("isolation") || !expect("level")) return nullptr;
      while (peek_kind(TokenKind::Ident) && (peek_is("read") || peek_is("uncommitted") || peek_is("committed") ||
                                             peek_is("repeatable") || peek_is("serializable") || peek_is("snapshot")))
        ++i_;
      return std::make_unique<SimpleStatement>(StmtKind::SetOption);
    }
    bool known = false;
    for (auto o : options)
      if (peek_is(o)) known = true;
    if (!known) return fail_near();
    ++i_;
    if (peek_is("on") || peek_is("off") || peek_kind(TokenKind::Ident) || peek_kind(TokenKind::Number) ||
        peek_kind(TokenKind::String)) {
      syntax_literal(i_);
      ++i_;
    } else if (peek_op("-") && peek_kind(TokenKind::Number, 1)) {
      syntax_literal(i_ + 1);
      i_ += 2;
    } else {
      return fail_near();
    }
    return std::make_unique<SimpleStatement>(StmtKind::SetOption);
  }

  StatementPtr if_statement(Batch& batch) {
    auto s = std::make_unique<IfStatement>();
    ++i_;
    s->condition = expr();
    if (!s->condition) return nullptr;
    if (at_end()) return fail_near();
    s->then_branch = statement(batch);
    if (!s->then_branch) return nullptr;
    if (accept("else")) {
      if (at_end()) return fail_near();
      s->else_branch = statement(batch);
      if (!s->else_branch) return nullptr;
    }
    return s;
  }

  StatementPtr begin_statement(Batch& batch) {
    if (peek_is("tran", 1) || peek_is("transaction", 1)) {
      i_ += 2;
      if (is_identifier()) ++i_;  // the transaction's name
      return std::make_unique<SimpleStatement>(StmtKind::BeginTransaction);
    }
    if (peek_is("try", 1)) return fail("The embedded engine does not support TRY ... CATCH.");
    ++i_;
    auto s = std::make_unique<BlockStatement>();
    while (!peek_is("end")) {
      if (at_end()) return fail_near();
      if (peek_kind(TokenKind::Semicolon)) { ++i_; continue; }
      StatementPtr inner = statement(batch);
      if (!inner) return nullptr;
      s->body.push_back(std::move(inner));
    }
    ++i_;
    return s;
  }

  StatementPtr end_transaction() {
    const bool commit = peek_is("commit");
    ++i_;
    if (accept("tran") || accept("transaction") || accept("work")) {
      if (is_identifier()) ++i_;
    }
    return std::make_unique<SimpleStatement>(commit ? StmtKind::Commit : StmtKind::Rollback);
  }

  // RETURN [value]: a value when the next token can start one on this statement.
  StatementPtr return_statement() {
    auto s = std::make_unique<ReturnStatement>();
    ++i_;
    if (i_ < t_.size()) {
      const Token& k = t_[i_];
      const bool value_start =
          k.kind == TokenKind::String || k.kind == TokenKind::Number || k.kind == TokenKind::Param ||
          k.kind == TokenKind::SysVar || k.kind == TokenKind::LParen || k.is_op("-") || k.is_op("+") ||
          k.kind == TokenKind::QuotedIdent ||
          (k.kind == TokenKind::Ident && (!is_reserved(k.text) || k.is("case") || k.is("null") || k.is("convert") ||
                                          k.is("left") || k.is("right") || k.is("coalesce") || k.is("nullif")) &&
           !k.is("else") && !k.is("end"));
      if (value_start) {
        s->value = expr();
        if (!s->value) return nullptr;
      }
    }
    return s;
  }

  // EXEC[UTE] [@r =] name [arg [, ...]] where arg is [@name =] value [OUTPUT] or DEFAULT
  StatementPtr exec_statement() {
    auto s = std::make_unique<ExecStatement>();
    ++i_;
    if (peek_kind(TokenKind::Param) && peek_op("=", 1)) {
      s->result_variable = detail::ascii_lower(peek().text.substr(1));
      i_ += 2;
    }
    if (peek_kind(TokenKind::LParen) || peek_kind(TokenKind::String) || peek_kind(TokenKind::Param))
      return fail("The embedded engine does not run dynamic SQL (EXEC of a text).");
    s->procedure = object_name();
    if (s->procedure.empty()) return nullptr;
    const bool args_follow = i_ < t_.size() && t_[i_].kind != TokenKind::Semicolon &&
                             !(t_[i_].kind == TokenKind::Ident && is_reserved(t_[i_].text) && !t_[i_].is("default") &&
                               !t_[i_].is("null"));
    if (!args_follow) return s;
    do {
      ExecStatement::Argument a;
      if (peek_kind(TokenKind::Param) && peek_op("=", 1)) {
        a.name = detail::ascii_lower(peek().text.substr(1));
        i_ += 2;
      }
      if (accept("default")) {
      } else {
        a.value = expr();
        if (!a.value) return nullptr;
      }
      if (accept("output") || accept("out")) a.output = true;
      s->arguments.push_back(std::move(a));
    } while (accept_kind(TokenKind::Comma));
    return s;
  }

  StatementPtr create_statement(Batch& batch) {
    const bool alter = peek_is("alter");
    if (peek_is("procedure", 1) || peek_is("proc", 1)) return procedure_statement(alter, batch);
    if (alter) {
      if (peek_is("table", 1)) return fail("The embedded engine does not support ALTER TABLE.");
      return fail_near();
    }
    ++i_;
    if (accept("table")) return create_table(false);
    if ((peek_is("temp") || peek_is("temporary")) && peek_is("table", 1)) {
      i_ += 2;
      return create_table(true);
    }
    if (accept("view")) return create_view();
    bool unique = accept("unique");
    if (!accept("clustered")) accept("nonclustered");
    if (accept("index")) return create_index(unique);
    return fail_near();
  }

  // CREATE|ALTER PROC[EDURE] name [(]params[)] AS body: the body is the rest of the batch.
  StatementPtr procedure_statement(bool alter, Batch& batch) {
    auto s = std::make_unique<ProcedureStatement>(alter ? StmtKind::AlterProcedure : StmtKind::CreateProcedure);
    i_ += 2;
    s->name = object_name();
    if (s->name.empty()) return nullptr;
    const std::size_t params_begin = i_;
    int depth = 0;
    while (i_ < t_.size() && !(depth == 0 && t_[i_].is("as"))) {
      if (t_[i_].kind == TokenKind::LParen) ++depth;
      else if (t_[i_].kind == TokenKind::RParen) --depth;
      syntax_literal(i_);
      ++i_;
    }
    if (i_ >= t_.size()) return fail_near();
    std::size_t pb = params_begin, pe = i_;
    if (pb < pe && t_[pb].kind == TokenKind::LParen && t_[pe - 1].kind == TokenKind::RParen) { ++pb; --pe; }
    if (pb < pe) {
      const char* b = t_[pb].text.data();
      const Token& last = t_[pe - 1];
      s->parameters.assign(b, last.text.data() + last.text.size() - b);
    }
    ++i_;  // AS
    const std::size_t body_begin = i_;
    while (!at_end()) {
      if (peek_kind(TokenKind::Semicolon)) { ++i_; continue; }
      StatementPtr inner = statement(batch);
      if (!inner) return nullptr;
      s->statements.push_back(std::move(inner));
    }
    if (failed()) return nullptr;
    for (std::size_t k = body_begin; k < t_.size(); ++k) syntax_literal(k);
    if (body_begin < t_.size()) {
      const char* b = t_[body_begin].text.data();
      s->body.assign(b, src_.data() + src_.size() - b);
      while (!s->body.empty() && (s->body.back() == ' ' || s->body.back() == '\n' || s->body.back() == '\r' ||
                                  s->body.back() == '\t'))
        s->body.pop_back();
    }
    return s;
  }

  StatementPtr create_table(bool temporary) {
    auto s = std::make_unique<CreateTableStatement>();
    const std::size_t first = i_;
    s->name = object_name();
    if (s->name.empty()) return nullptr;
    s->temporary = temporary || s->name.front() == '#';
    if (!expect_kind(TokenKind::LParen)) return nullptr;
    do {
      if (peek_is("primary") || peek_is("unique") || peek_is("constraint")) {
        if (accept("constraint") && !is_name()) return fail_near();
        if (peek_kind(TokenKind::Ident) && !peek_is("primary") && !peek_is("unique")) ++i_;  // the constraint's name
        const bool primary = accept("primary");
        if (primary && !expect("key")) return nullptr;
        if (!primary && !expect("unique")) return nullptr;
        if (!accept("clustered")) accept("nonclustered");
        std::vector<std::string> cols;
        if (!expect_kind(TokenKind::LParen)) return nullptr;
        do {
          if (!is_name()) return fail_near();
          cols.push_back(take_name());
          if (!accept("asc")) accept("desc");
        } while (accept_kind(TokenKind::Comma));
        if (!expect_kind(TokenKind::RParen)) return nullptr;
        if (primary) s->primary_key = std::move(cols);
        else s->unique.push_back(std::move(cols));
        continue;
      }
      ColumnDefinition c;
      if (!is_name()) return fail_near();
      c.name = take_name();
      if (!type_name(c.type)) return nullptr;
      for (;;) {
        if (accept("identity")) {
          c.identity = true;
          if (accept_kind(TokenKind::LParen)) {
            while (!peek_kind(TokenKind::RParen) && !at_end()) ++i_;
            if (!expect_kind(TokenKind::RParen)) return nullptr;
          }
        } else if (peek_is("primary")) {
          ++i_;
          if (!expect("key")) return nullptr;
          if (!accept("clustered")) accept("nonclustered");
          c.primary_key = true;
        } else if (peek_is("not") && peek_is("null", 1)) {
          i_ += 2;
          c.not_null = true;
        } else if (accept("null")) {
        } else if (accept("unique")) {
          c.unique = true;
        } else if (accept("default")) {
          c.default_value = unary();
          if (!c.default_value) return nullptr;
        } else if (accept("collate")) {
          if (!is_name()) return fail_near();
          ++i_;
        } else {
          break;
        }
      }
      s->columns.push_back(std::move(c));
    } while (accept_kind(TokenKind::Comma));
    if (!expect_kind(TokenKind::RParen)) return nullptr;
    for (std::size_t k = first; k < i_; ++k) syntax_literal(k);
    return s;
  }

  StatementPtr create_index(bool unique) {
    auto s = std::make_unique<CreateIndexStatement>();
    s->unique = unique;
    if (!is_name()) return fail_near();
    s->name = take_name();
    if (!expect("on")) return nullptr;
    s->table = object_name();
    if (s->table.empty() || !expect_kind(TokenKind::LParen)) return nullptr;
    do {
      if (!is_name()) return fail_near();
      std::string c = take_name();
      bool desc = accept("desc");
      if (!desc) accept("asc");
      s->columns.emplace_back(std::move(c), desc);
    } while (accept_kind(TokenKind::Comma));
    if (!expect_kind(TokenKind::RParen)) return nullptr;
    return s;
  }

  StatementPtr create_view() {
    auto s = std::make_unique<CreateViewStatement>();
    const std::size_t first = i_;
    s->name = object_name();
    if (s->name.empty()) return nullptr;
    if (peek_kind(TokenKind::LParen) && !name_list(s->columns)) return nullptr;
    if (!expect("as")) return nullptr;
    s->query = query();
    if (!s->query) return nullptr;
    for (std::size_t k = first; k < i_; ++k) syntax_literal(k);
    return s;
  }

  StatementPtr drop_statement() {
    ++i_;
    auto s = std::make_unique<DropStatement>();
    if (accept("procedure") || accept("proc")) {
      s = std::make_unique<DropStatement>(StmtKind::DropProcedure);
      s->object = DropStatement::Object::Procedure;
    } else if (accept("table")) {
      s->object = DropStatement::Object::Table;
    } else if (accept("view")) {
      s->object = DropStatement::Object::View;
    } else if (accept("index")) {
      s->object = DropStatement::Object::Index;
    } else {
      return fail_near();
    }
    if (peek_is("if") && peek_is("exists", 1)) {
      i_ += 2;
      s->if_exists = true;
    }
    do {
      std::vector<std::string> parts = multipart_name();
      if (parts.empty()) return fail_near();
      if (s->object == DropStatement::Object::Index) {
        if (parts.size() >= 2) s->table = parts[parts.size() - 2];
        else if (accept("on")) s->table = object_name();
      }
      s->names.push_back(parts.back());
    } while (accept_kind(TokenKind::Comma));
    return s;
  }

  // PRAGMA name[.name] [= value | (value)]: the embedded engine's own statement, passed on.
  StatementPtr native_statement() {
    const std::size_t first = i_;
    ++i_;
    if (!is_name()) return fail_near();
    ++i_;
    if (accept_kind(TokenKind::Dot)) {
      if (!is_name()) return fail_near();
      ++i_;
    }
    if (accept_op("=")) {
      if (!(peek_kind(TokenKind::Ident) || peek_kind(TokenKind::Number) || peek_kind(TokenKind::String)))
        return fail_near();
      ++i_;
    } else if (accept_kind(TokenKind::LParen)) {
      if (!(peek_kind(TokenKind::Ident) || peek_kind(TokenKind::Number) || peek_kind(TokenKind::String)))
        return fail_near();
      ++i_;
      if (!expect_kind(TokenKind::RParen)) return nullptr;
    }
    auto s = std::make_unique<SimpleStatement>(StmtKind::Native);
    const char* b = t_[first].text.data();
    const Token& last = t_[i_ - 1];
    s->text.assign(b, last.text.data() + last.text.size() - b);
    for (std::size_t k = first; k < i_; ++k) syntax_literal(k);
    return s;
  }
};

}  // namespace

bool is_reserved_word(std::string_view word) { return is_reserved(word); }

bool Expr::is_predicate() const {
  switch (kind) {
    case ExprKind::Compare:
    case ExprKind::Between:
    case ExprKind::In:
    case ExprKind::Like:
    case ExprKind::IsNull:
    case ExprKind::Exists:
    case ExprKind::Not:
    case ExprKind::Logical: return true;
    default: return false;
  }
}

SubqueryExpr::SubqueryExpr(uint32_t p, QueryPtr q) : Expr(ExprKind::Subquery, p), query(std::move(q)) {}
SubqueryExpr::~SubqueryExpr() = default;
InExpr::InExpr(uint32_t p) : Expr(ExprKind::In, p) {}
InExpr::~InExpr() = default;
ExistsExpr::ExistsExpr(uint32_t p, QueryPtr q) : Expr(ExprKind::Exists, p), query(std::move(q)) {}
ExistsExpr::~ExistsExpr() = default;
TableSource::TableSource(Kind k, uint32_t p) : kind(k), pos(p) {}
TableSource::~TableSource() = default;

std::vector<int> literal_ordinals(const std::vector<Token>& tokens) {
  std::vector<int> out(tokens.size(), -1);
  int n = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind == TokenKind::String || tokens[i].kind == TokenKind::Number) out[i] = n++;
  return out;
}

Result<Batch> parse_batch(std::string_view source, const std::vector<Token>& tokens) {
  return Parser(source, tokens).parse();
}

Result<Batch> parse_batch(std::string_view source) {
  detail::LexResult lex = detail::tokenize(source);
  if (!lex.error.empty()) return DbError::syntax(lex.error);
  return parse_batch(source, lex.tokens);
}

}  // namespace brenmoor254::db::tsql
