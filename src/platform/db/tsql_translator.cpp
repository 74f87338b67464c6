#include "platform/db/tsql_translator.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/db/sql_datetime.h"
#include "platform/db/tsql_lexer.h"

namespace brenmoor254::db::detail {

namespace {

using Tokens = std::vector<Token>;

constexpr std::string_view kNow = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";

// Words that cannot be a table alias.
bool is_reserved(std::string_view w) {
  if (is_separator_keyword(w)) return true;
  static constexpr std::array<std::string_view, 8> more = {"case", "end", "null", "with", "go", "return",
                                                          "collate", "output"};
  for (auto k : more)
    if (iequals_ascii(w, k)) return true;
  return false;
}

bool is_statement_start(const Token& t) {
  if (t.kind != TokenKind::Ident) return false;
  static constexpr std::array<std::string_view, 14> words = {
      "select", "insert", "update", "delete",  "set",  "declare", "return",
      "exec",   "execute", "create", "drop",   "alter", "truncate", "print"};
  for (auto k : words)
    if (t.is(k)) return true;
  return false;
}

std::string sql_quote_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string unquote_string(std::string_view lit) {
  std::string out;
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
    out += lit[i];
    if (lit[i] == '\'') ++i;
  }
  return out;
}

// A text literal without its trailing blanks: texts compare as if the shorter were padded with
// blanks, so they do not count.
std::string without_trailing_blanks(const std::string& literal) {
  std::size_t end = literal.size() - 1;
  while (end > 1 && literal[end - 1] == ' ') --end;
  return literal.substr(0, end) + "'";
}

// Matching closers of "(" and CASE, or -1.
std::vector<int> match_groups(const Tokens& t) {
  std::vector<int> match(t.size(), -1);
  std::vector<int> stack;
  for (int i = 0; i < static_cast<int>(t.size()); ++i) {
    if (t[i].kind == TokenKind::LParen || t[i].is("case")) {
      stack.push_back(i);
    } else if (t[i].kind == TokenKind::RParen) {
      while (!stack.empty() && t[stack.back()].kind != TokenKind::LParen) stack.pop_back();
      if (!stack.empty()) { match[stack.back()] = i; match[i] = stack.back(); stack.pop_back(); }
    } else if (t[i].is("end")) {
      if (!stack.empty() && t[stack.back()].kind == TokenKind::Ident) {
        match[stack.back()] = i;
        match[i] = stack.back();
        stack.pop_back();
      }
    }
  }
  return match;
}

struct Range { int b, e; };

struct Expr {
  std::string text;
  SqlType type = SqlType::Unknown;
};

class StatementTranslator {
 public:
  StatementTranslator(const Tokens& t, const std::vector<int>& match, SchemaInfo& schema, const ParamTypes* params)
      : t_(t), match_(match), schema_(schema), params_(params) {}

  TranslatedStatement translate(int b, int e);

 private:
  struct TableRef {
    std::string name, alias;
    const TableInfo* info;
  };

  const Tokens& t_;
  const std::vector<int>& match_;
  SchemaInfo& schema_;
  const ParamTypes* params_;
  std::vector<TableRef> refs_;
  std::string compile_error_, runtime_error_;

  bool opens_group(int i) const {
    return (t_[i].kind == TokenKind::LParen || t_[i].is("case")) && match_[i] > i;
  }
  // The token after the group opened at i, staying inside [.., e).
  int skip(int i, int e) const { return opens_group(i) && match_[i] < e ? match_[i] + 1 : i + 1; }
  bool is_separator(int i, int e) const {
    const Token& k = t_[i];
    switch (k.kind) {
      case TokenKind::Comma:
      case TokenKind::Semicolon: return true;
      case TokenKind::Op:
        return k.text == "=" || k.text == "<>" || k.text == "!=" || k.text == "<" || k.text == ">" ||
               k.text == "<=" || k.text == ">=" || k.text == "!<" || k.text == "!>";
      case TokenKind::Ident:
        if ((k.is("left") || k.is("right")) && i + 1 < e && t_[i + 1].kind == TokenKind::LParen) return false;
        return k.separator_word;
      default: return false;
    }
  }
  std::vector<Range> split_commas(int b, int e) const {
    std::vector<Range> out;
    int s = b;
    for (int i = b; i < e;) {
      if (t_[i].kind == TokenKind::Comma) { out.push_back({s, i}); s = i + 1; ++i; continue; }
      i = skip(i, e);
    }
    if (s < e || !out.empty()) out.push_back({s, e});
    return out;
  }
  // A parenthesised list of text literals (tokens b to e, the parentheses included) written again
  // with each literal rewritten; a list holding anything else stays as emitted.
  template <class Rewrite>
  void rewrite_literal_list(int b, int e, Expr& seg, Rewrite rewrite) const {
    const std::vector<Range> items = split_commas(b + 1, e - 1);
    if (items.empty()) return;
    for (Range r : items)
      if (r.e - r.b != 1 || t_[r.b].kind != TokenKind::String) return;
    seg.text = "(";
    for (std::size_t n = 0; n < items.size(); ++n) seg.text += (n ? ", " : "") + rewrite(items[n]);
    seg.text += ")";
  }
  void set_compile_error(std::string msg) {
    if (compile_error_.empty()) compile_error_ = std::move(msg);
  }

  void collect_tables(int b, int e);
  SqlType column_type(const std::vector<std::string>& parts) const;
  const ColumnInfo* column_of(const std::vector<std::string>& parts) const;

  Expr emit(int b, int e, std::vector<SqlType>* items = nullptr);
  Expr emit_segment(int b, int e);
  Expr emit_term(int b, int e);
  Expr emit_function(int name, int lp, int rp);
  Expr emit_case(int b, int end);
  std::string to_datetime(Range r, const Expr& value);
  std::string to_number_literal(Range r, const Expr& value, bool bit);
  std::string to_column(Range r, const Expr& value, const ColumnInfo* col);

  std::string emit_insert(int b, int e, bool& ok);
  std::string emit_update(int b, int e, bool& ok);
};

void StatementTranslator::collect_tables(int b, int e) {
  for (int i = b; i < e; ++i) {
    const Token& k = t_[i];
    if (k.kind != TokenKind::Ident && k.kind != TokenKind::QuotedIdent) continue;
    if (i > b && t_[i - 1].kind == TokenKind::Dot && !(i >= 2 && t_[i - 2].is("dbo"))) continue;
    if (i + 1 < e && (t_[i + 1].kind == TokenKind::Dot || t_[i + 1].kind == TokenKind::LParen)) {
      if (t_[i + 1].kind == TokenKind::LParen && !(i > b && (t_[i - 1].is("into") || t_[i - 1].is("table"))))
        continue;
      if (t_[i + 1].kind == TokenKind::Dot) continue;
    }
    const std::string lower = ascii_lower(k.name());
    const TableInfo* info = schema_.table(lower);
    if (!info) continue;
    TableRef ref{lower, "", info};
    int a = i + 1;
    if (a < e && t_[a].is("as")) ++a;
    if (a < e && (t_[a].kind == TokenKind::QuotedIdent ||
                  (t_[a].kind == TokenKind::Ident && !is_reserved(t_[a].text))) &&
        !(a + 1 < e && (t_[a + 1].kind == TokenKind::Dot || t_[a + 1].kind == TokenKind::LParen)))
      ref.alias = ascii_lower(t_[a].name());
    refs_.push_back(std::move(ref));
  }
}

const ColumnInfo* StatementTranslator::column_of(const std::vector<std::string>& parts) const {
  if (parts.empty()) return nullptr;
  const std::string& c = parts.back();
  if (parts.size() >= 2) {
    const std::string& q = parts[parts.size() - 2];
    for (const auto& r : refs_)
      if (r.alias == q || r.name == q) return r.info->column(c);
    return nullptr;
  }
  for (const auto& r : refs_)
    if (const ColumnInfo* col = r.info->column(c)) return col;
  return nullptr;
}

SqlType StatementTranslator::column_type(const std::vector<std::string>& parts) const {
  const ColumnInfo* col = column_of(parts);
  if (!col) return SqlType::Unknown;
  return col->type == SqlType::Bit ? SqlType::Number : col->type;
}

Expr StatementTranslator::emit(int b, int e, std::vector<SqlType>* items) {
  Expr out;
  bool typed = false;
  bool in_list = false, item_start = false;
  bool after_comparison = false;
  SqlType last_type = SqlType::Unknown;
  // date literals beside a datetime are read as SQL Server reads them, wherever they stand: after a
  // comparison, in BETWEEN .. AND .., in an IN list, and before a comparison with a datetime
  int between = 0;              // 1: after "datetime BETWEEN", 2: its AND is next, 3: after that AND
  bool in_datetime_list = false;  // after "datetime IN"
  bool in_text_list = false;      // after "text IN"
  std::size_t left_literal_at = std::string::npos;  // a text literal before a comparison operator
  int left_literal_token = -1;
  std::string left_literal_text;
  // text comparisons ignore letter case: columns are declared so, and an expression or literal
  // compared with text is given the same collation (SQLite compares those case-sensitively)
  std::size_t last_at = std::string::npos;  // where the last segment stands in out.text
  std::string last_text;
  bool last_is_column = false;
  const ColumnInfo* last_column = nullptr;  // the column the last segment names, when it names one
  // ORDER BY and GROUP BY a text expression sort and group without regard to letter case, as a text
  // column does
  bool order_by = false;
  std::string limit;
  auto add = [&](std::string_view piece) {
    if (!out.text.empty() && out.text.back() != '(' && piece != ")" && piece != ",") out.text += ' ';
    out.text += piece;
  };
  auto collate_last = [&] {
    if (last_is_column || last_at == std::string::npos || out.text.compare(last_at, last_text.size(), last_text) != 0)
      return;
    out.text.replace(last_at, last_text.size(), "(" + last_text + ") COLLATE NOCASE");
    last_at = std::string::npos;
  };
  for (int i = b; i < e;) {
    if (is_separator(i, e)) {
      const Token& k = t_[i];
      if (k.is("select")) {
        add("SELECT");
        ++i;
        if (i < e && (t_[i].is("distinct") || t_[i].is("all"))) { add(t_[i].text); ++i; }
        if (i < e && t_[i].is("top")) {
          // SELECT TOP n -> LIMIT n at the end of this select
          ++i;
          if (i < e && t_[i].kind == TokenKind::LParen && match_[i] > i && match_[i] < e) {
            limit = " LIMIT " + emit(i + 1, match_[i]).text;
            i = match_[i] + 1;
          } else if (i < e) {
            limit = " LIMIT " + std::string(t_[i].text);
            ++i;
          }
        }
        in_list = true;
        item_start = true;
        order_by = false;
        continue;
      }
      if (k.kind == TokenKind::Comma) {
        add(",");
        item_start = in_list;
      } else if (k.is_op("!<")) {
        add(">=");
      } else if (k.is_op("!>")) {
        add("<=");
      } else if (k.kind == TokenKind::Op) {
        add(k.text);
        after_comparison = true;
        ++i;
        continue;
      } else {
        order_by = (k.is("by") && i > b && (t_[i - 1].is("order") || t_[i - 1].is("group"))) ||
                   (order_by && (k.is("asc") || k.is("desc")));
        if (k.is("between")) between = last_type == SqlType::Datetime ? 1 : 0;
        else if (k.is("and") && between == 2) between = 3;
        else if (!k.is("not")) between = 0;
        in_datetime_list = k.is("in") && last_type == SqlType::Datetime;
        in_text_list = k.is("in") && last_type == SqlType::Text;
        if (k.is("in") && last_type == SqlType::Text) collate_last();
        add(k.text);
        if (!k.is("as") && !(k.kind == TokenKind::Op)) in_list = false;
        item_start = false;
      }
      after_comparison = false;
      ++i;
      continue;
    }
    int j = i;
    while (j < e && !is_separator(j, e)) j = skip(j, e);
    Expr seg = emit_segment(i, j);
    const bool literal = j - i == 1 && t_[i].kind == TokenKind::String;
    // a datetime compared with a date literal: the literal is read as SQL Server reads it
    if (literal && ((after_comparison && last_type == SqlType::Datetime) || between == 1 || between == 3)) {
      seg.text = to_datetime({i, j}, seg);
      seg.type = SqlType::Datetime;
    } else if (in_datetime_list && t_[i].kind == TokenKind::LParen && match_[i] == j - 1) {
      rewrite_literal_list(i, j, seg, [&](Range r) { return to_datetime(r, Expr{std::string(t_[r.b].text), SqlType::Text}); });
    } else if (after_comparison && seg.type == SqlType::Datetime && left_literal_at != std::string::npos) {
      // the literal before the operator, now that the other side is known to be a datetime
      const Range r{left_literal_token, left_literal_token + 1};
      const std::string converted = to_datetime(r, Expr{left_literal_text, SqlType::Text});
      if (out.text.compare(left_literal_at, left_literal_text.size(), left_literal_text) == 0)
        out.text.replace(left_literal_at, left_literal_text.size(), converted);
    } else if (after_comparison && last_type == SqlType::Datetime && seg.type == SqlType::Text) {
      // a datetime compared with a text (a varchar variable or parameter): the text converts to a
      // datetime, as SQL Server converts it, instead of the two comparing as texts
      seg.text = "bm_datetime(" + seg.text + ")";
      seg.type = SqlType::Datetime;
    } else if (after_comparison && seg.type == SqlType::Datetime && last_type == SqlType::Text &&
               last_at != std::string::npos && out.text.compare(last_at, last_text.size(), last_text) == 0) {
      out.text.replace(last_at, last_text.size(), "bm_datetime(" + last_text + ")");
      last_at = std::string::npos;
    } else if (literal && after_comparison && last_type == SqlType::Number) {
      // a number compared with a text literal: the literal converts to the number's type, as SQL
      // Server converts it ('' is 0, a text that is no number is rejected)
      seg.text = to_number_literal({i, j}, seg, last_column && last_column->type == SqlType::Bit);
      seg.type = SqlType::Number;
    } else if (after_comparison && seg.type != SqlType::Datetime && last_type != SqlType::Datetime &&
               (seg.type == SqlType::Text || last_type == SqlType::Text)) {
      if (seg.type == SqlType::Text && left_literal_at != std::string::npos &&
          out.text.compare(left_literal_at, left_literal_text.size(), left_literal_text) == 0) {
        // the literal before the operator, now that the other side is known to be a text
        const std::string trimmed = without_trailing_blanks(left_literal_text);
        out.text.replace(left_literal_at, left_literal_text.size(), trimmed);
        if (last_at == left_literal_at) last_text = trimmed;
      }
      collate_last();
      if (literal && last_type == SqlType::Text) seg.text = without_trailing_blanks(seg.text);
    } else if (in_text_list && t_[i].kind == TokenKind::LParen && match_[i] == j - 1) {
      rewrite_literal_list(i, j, seg, [&](Range r) { return without_trailing_blanks(std::string(t_[r.b].text)); });
    }
    if (order_by && seg.type == SqlType::Text) {
      bool name = true;
      for (int k = i; k < j; ++k)
        if (t_[k].kind != TokenKind::Ident && t_[k].kind != TokenKind::QuotedIdent && t_[k].kind != TokenKind::Dot)
          name = false;
      if (!name) seg.text = "(" + seg.text + ") COLLATE NOCASE";
    }
    if (between == 1) between = 2;
    else if (between == 3) between = 0;
    in_datetime_list = in_text_list = false;
    const bool before_comparison = literal && j < e && t_[j].kind == TokenKind::Op && is_separator(j, e);
    after_comparison = false;
    last_type = seg.type;
    add(seg.text);
    left_literal_at = before_comparison ? out.text.size() - seg.text.size() : std::string::npos;
    left_literal_token = before_comparison ? i : -1;
    if (before_comparison) left_literal_text = seg.text;
    last_at = out.text.size() - seg.text.size();
    last_text = seg.text;
    last_is_column = true;
    std::vector<std::string> parts;
    for (int k = i; k < j; ++k) {
      if (t_[k].kind != TokenKind::Ident && t_[k].kind != TokenKind::QuotedIdent && t_[k].kind != TokenKind::Dot)
        last_is_column = false;
      else if (t_[k].kind != TokenKind::Dot)
        parts.push_back(ascii_lower(t_[k].name()));
    }
    if (parts.size() > 1 && parts[0] == "dbo") parts.erase(parts.begin());
    last_column = last_is_column ? column_of(parts) : nullptr;
    if (!typed) { out.type = seg.type; typed = true; }
    if (items && item_start) items->push_back(seg.type);
    item_start = false;
    i = j;
  }
  out.text += limit;
  return out;
}

Expr StatementTranslator::emit_segment(int b, int e) {
  std::vector<Range> terms;
  std::vector<char> ops;
  int start = b;
  for (int k = b; k < e;) {
    const Token& tk = t_[k];
    if (tk.kind == TokenKind::Op && (tk.text == "+" || tk.text == "-") && k > start) {
      const Token& prev = t_[k - 1];
      const bool operand_end = prev.kind == TokenKind::Ident || prev.kind == TokenKind::QuotedIdent ||
                               prev.kind == TokenKind::String || prev.kind == TokenKind::Number ||
                               prev.kind == TokenKind::Param || prev.kind == TokenKind::SysVar ||
                               prev.kind == TokenKind::RParen;
      if (operand_end) {
        terms.push_back({start, k});
        ops.push_back(tk.text[0]);
        start = k + 1;
        ++k;
        continue;
      }
    }
    k = skip(k, e);
  }
  terms.push_back({start, e});
  Expr acc = emit_term(terms[0].b, terms[0].e);
  if (terms.size() == 1) return acc;
  bool acc_compound = false;  // acc ends in a numeric operator chain
  for (std::size_t n = 1; n < terms.size(); ++n) {
    Expr rhs = emit_term(terms[n].b, terms[n].e);
    const SqlType a = acc.type, r = rhs.type;
    const bool a_texty = a == SqlType::Text, r_texty = r == SqlType::Text;
    const bool a_open = a == SqlType::Unknown || a == SqlType::Null;
    const bool r_open = r == SqlType::Unknown || r == SqlType::Null;
    if (ops[n - 1] == '+' && ((a_texty && (r_texty || r_open)) || (a_open && r_texty))) {
      acc.text = (acc_compound ? "(" + acc.text + ")" : acc.text) + " || " + rhs.text;
      acc.type = SqlType::Text;
      acc_compound = false;
    } else if ((a == SqlType::Datetime && r == SqlType::Number) ||
               (ops[n - 1] == '+' && a == SqlType::Number && r == SqlType::Datetime)) {
      // datetime plus or minus a number of days
      const std::string& d = a == SqlType::Datetime ? acc.text : rhs.text;
      const std::string& days = a == SqlType::Datetime ? rhs.text : acc.text;
      acc.text = "strftime('%Y-%m-%d %H:%M:%f', julianday(" + d + ") " + ops[n - 1] + " (" + days + "))";
      acc.type = SqlType::Datetime;
      acc_compound = false;
    } else if (ops[n - 1] == '+' && a == SqlType::Unknown && r == SqlType::Unknown) {
      // types unknown here: decided on the values
      acc.text = "bm_add(" + acc.text + ", " + rhs.text + ")";
      acc.type = SqlType::Unknown;
      acc_compound = false;
    } else {
      acc.text += std::string(" ") + ops[n - 1] + " " + rhs.text;
      acc.type = (a == SqlType::Null || r == SqlType::Null) && a != SqlType::Number && r != SqlType::Number
                     ? SqlType::Null
                     : SqlType::Number;
      acc_compound = true;
    }
  }
  return acc;
}

Expr StatementTranslator::emit_term(int b, int e) {
  Expr out;
  bool typed = false;
  bool numeric = false;
  auto add = [&](std::string_view piece) {
    if (!out.text.empty() && out.text.back() != '(' && out.text.back() != '.' && piece != ")" &&
        piece != "," && piece != ".")
      out.text += ' ';
    out.text += piece;
  };
  auto set_type = [&](SqlType ty) {
    if (!typed) { out.type = ty; typed = true; }
  };
  for (int i = b; i < e;) {
    const Token& k = t_[i];
    switch (k.kind) {
      case TokenKind::LParen: {
        if (match_[i] < i || match_[i] >= e) { add(k.text); ++i; break; }
        Expr g = emit(i + 1, match_[i]);
        add("(" + g.text + ")");
        set_type(g.type);
        i = match_[i] + 1;
        break;
      }
      case TokenKind::String: {
        add(k.text);
        set_type(SqlType::Text);
        ++i;
        break;
      }
      case TokenKind::Number: {
        add(k.text);
        set_type(SqlType::Number);
        ++i;
        break;
      }
      case TokenKind::Param: {
        const std::string name = ascii_lower(k.text.substr(1));
        add("@" + name);
        SqlType ty = SqlType::Unknown;
        if (params_) {
          auto it = params_->find(name);
          if (it != params_->end()) ty = it->second == SqlType::Bit ? SqlType::Number : it->second;
        }
        set_type(ty);
        ++i;
        break;
      }
      case TokenKind::SysVar: {
        if (iequals_ascii(k.text, "@@identity")) add(kIdentityParam);
        else if (iequals_ascii(k.text, "@@rowcount")) add("changes()");
        else add(k.text);
        set_type(SqlType::Number);
        ++i;
        break;
      }
      case TokenKind::Op: {
        if (!typed && (k.text == "-" || k.text == "+" || k.text == "~")) set_type(SqlType::Number);
        if (k.text == "*" && typed) numeric = true;
        if (k.text == "/" || k.text == "%" || k.text == "&" || k.text == "|" || k.text == "^") numeric = true;
        add(k.text);
        ++i;
        break;
      }
      case TokenKind::Ident:
      case TokenKind::QuotedIdent: {
        if (k.kind == TokenKind::Ident && k.is("case") && match_[i] > i && match_[i] < e) {
          Expr c = emit_case(i, match_[i]);
          add(c.text);
          set_type(c.type);
          i = match_[i] + 1;
          break;
        }
        if (k.kind == TokenKind::Ident && i + 1 < e && t_[i + 1].kind == TokenKind::LParen && match_[i + 1] > i &&
            match_[i + 1] < e) {
          Expr f = emit_function(i, i + 1, match_[i + 1]);
          add(f.text);
          set_type(f.type);
          i = match_[i + 1] + 1;
          break;
        }
        if (k.kind == TokenKind::Ident && k.is("null")) {
          add("NULL");
          set_type(SqlType::Null);
          ++i;
          break;
        }
        if (k.kind == TokenKind::Ident && (k.is("current_timestamp"))) {
          add(kNow);
          set_type(SqlType::Datetime);
          ++i;
          break;
        }
        // a name, possibly qualified
        std::vector<std::string> parts;
        std::vector<int> idx;
        int j = i;
        for (;;) {
          parts.push_back(ascii_lower(t_[j].name()));
          idx.push_back(j);
          if (j + 2 < e && t_[j + 1].kind == TokenKind::Dot &&
              (t_[j + 2].kind == TokenKind::Ident || t_[j + 2].kind == TokenKind::QuotedIdent)) {
            j += 2;
            continue;
          }
          break;
        }
        int next = j + 1;
        if (parts.size() == 2 && parts[0] == "information_schema") {
          add("information_schema_" + parts[1]);
          set_type(SqlType::Unknown);
          i = next;
          break;
        }
        if (parts.size() == 1 && k.kind == TokenKind::Ident && (parts[0] == "true" || parts[0] == "false") &&
            !(i > 0 && t_[i - 1].is("as"))) {
          set_compile_error("Invalid column name '" + std::string(k.text) + "'.");
        }
        std::string text;
        std::size_t first = (parts.size() >= 2 && parts[0] == "dbo") ? 1 : 0;
        for (std::size_t p = first; p < idx.size(); ++p) {
          if (p > first) text += '.';
          const Token& pt = t_[idx[p]];
          text += pt.kind == TokenKind::QuotedIdent ? sql_quote_name(pt.name()) : std::string(pt.text);
        }
        if (next < e && t_[next].kind == TokenKind::Dot && next + 1 < e && t_[next + 1].is_op("*")) {
          text += ".*";
          next += 2;
        }
        add(text);
        if (first == 1) parts.erase(parts.begin());
        set_type(column_type(parts));
        i = next;
        break;
      }
      default:
        add(k.text);
        ++i;
        break;
    }
  }
  if (numeric) out.type = SqlType::Number;
  return out;
}

Expr StatementTranslator::emit_case(int b, int end) {
  Expr out;
  int first_when = b + 1;
  while (first_when < end && !t_[first_when].is("when")) first_when = skip(first_when, end);
  const Expr operand = first_when > b + 1 ? emit(b + 1, first_when) : Expr{};
  if (operand.type != SqlType::Text || first_when >= end) {
    out.text = "CASE " + emit(b + 1, end).text + " END";
  } else {
    // CASE text WHEN 'a' ...: the values compare with the text as in "=", without regard to letter
    // case or to their trailing blanks
    bool name = true;
    for (int k = b + 1; k < first_when; ++k)
      if (t_[k].kind != TokenKind::Ident && t_[k].kind != TokenKind::QuotedIdent && t_[k].kind != TokenKind::Dot)
        name = false;
    out.text = "CASE " + (name ? operand.text : "(" + operand.text + ") COLLATE NOCASE");
    for (int k = first_when; k < end;) {
      int n = k + 1;
      while (n < end && !t_[n].is("when") && !t_[n].is("then") && !t_[n].is("else")) n = skip(n, end);
      std::string part = emit(k + 1, n).text;
      if (t_[k].is("when") && n == k + 2 && t_[k + 1].kind == TokenKind::String) part = without_trailing_blanks(part);
      out.text += " " + ascii_lower(t_[k].text) + " " + part;
      k = n;
    }
    out.text += " END";
  }
  // the type of the first result
  for (int i = b + 1; i < end; i = skip(i, end)) {
    if (t_[i].is("then")) {
      int j = i + 1;
      while (j < end && !t_[j].is("when") && !t_[j].is("else")) j = skip(j, end);
      out.type = emit(i + 1, j).type;
      break;
    }
  }
  return out;
}

Expr StatementTranslator::emit_function(int name, int lp, int rp) {
  const std::string fn = ascii_lower(t_[name].text);
  const std::vector<Range> args = split_commas(lp + 1, rp);
  auto arg = [&](std::size_t n) { return emit(args[n].b, args[n].e); };
  auto generic = [&](std::string_view as_name, SqlType ty) {
    Expr out;
    out.text = std::string(as_name) + "(";
    for (std::size_t n = 0; n < args.size(); ++n) {
      if (n) out.text += ", ";
      out.text += arg(n).text;
    }
    out.text += ")";
    out.type = ty;
    return out;
  };
  auto type_word = [&](Range r) { return r.b < r.e ? ascii_lower(t_[r.b].text) : std::string(); };
  auto is_text_type = [](const std::string& w) {
    return w == "varchar" || w == "nvarchar" || w == "char" || w == "nchar" || w == "text" || w == "ntext";
  };
  // The length of "varchar(n)" at r: n, -1 for "max", and 30 when none is written, as CAST and
  // CONVERT take it.
  auto type_length = [&](Range r) {
    if (r.b + 2 < r.e && t_[r.b + 1].kind == TokenKind::LParen) {
      if (t_[r.b + 2].is("max")) return -1;
      if (t_[r.b + 2].kind == TokenKind::Number) return std::atoi(std::string(t_[r.b + 2].text).c_str());
    }
    return 30;
  };
  auto cast_to = [&](const std::string& w, Range type, const Expr& x, const std::string* style) {
    Expr out;
    if (is_text_type(w)) {
      if (style || x.type == SqlType::Datetime)
        out.text = "bm_convert_text(" + x.text + ", " + (style ? *style : std::string("0")) + ")";
      else
        out.text = "CAST(" + x.text + " AS TEXT)";
      // the text is cut to the type's length, and a char type pads it with blanks to that length
      const int n = w == "text" || w == "ntext" ? -1 : type_length(type);
      if (n > 0 && (w == "char" || w == "nchar"))
        out.text = "substr(" + out.text + " || '" + std::string(static_cast<std::size_t>(std::min(n, 8000)), ' ') +
                   "', 1, " + std::to_string(n) + ")";
      else if (n >= 0)
        out.text = "substr(" + out.text + ", 1, " + std::to_string(n) + ")";
      out.type = SqlType::Text;
    } else if (w == "datetime" || w == "smalldatetime" || w == "date" || w == "datetime2") {
      out.text = x.type == SqlType::Datetime ? x.text : "bm_datetime(" + x.text + ")";
      out.type = SqlType::Datetime;
    } else if (w == "int" || w == "smallint" || w == "tinyint" || w == "bigint" || w == "bit" || w == "integer") {
      out.text = "CAST(" + x.text + " AS INTEGER)";
      out.type = SqlType::Number;
    } else {
      out.text = "CAST(" + x.text + " AS REAL)";
      out.type = SqlType::Number;
    }
    return out;
  };

  if (fn == "getdate" || fn == "sysdatetime" || fn == "current_timestamp") return {std::string(kNow), SqlType::Datetime};
  if (fn == "getutcdate") return {"strftime('%Y-%m-%d %H:%M:%f','now')", SqlType::Datetime};
  if (fn == "scope_identity" && args.empty()) return {std::string(kScopeIdentityParam), SqlType::Number};
  if ((fn == "isnull" || fn == "coalesce" || fn == "ifnull") && !args.empty()) {
    Expr out;
    out.text = fn == "coalesce" ? "coalesce(" : "ifnull(";
    SqlType ty = SqlType::Unknown;
    for (std::size_t n = 0; n < args.size(); ++n) {
      Expr a = arg(n);
      if (n) out.text += ", ";
      // the replacement takes the type of a numeric or datetime first value, as SQL Server
      // converts it: isNull(int_column, '') gives 0
      const bool literal = args[n].e - args[n].b == 1 && t_[args[n].b].kind == TokenKind::String;
      if (n && literal && ty == SqlType::Number) {
        a.text = to_number_literal(args[n], a, false);
      } else if (n && literal && ty == SqlType::Datetime) {
        a.text = to_datetime(args[n], a);
      }
      out.text += a.text;
      if ((ty == SqlType::Unknown || ty == SqlType::Null) && a.type != SqlType::Unknown) ty = a.type;
    }
    out.text += ")";
    out.type = ty == SqlType::Null ? SqlType::Unknown : ty;
    return out;
  }
  if (fn == "convert" && (args.size() == 2 || args.size() == 3)) {
    std::string style;
    if (args.size() == 3) style = arg(2).text;
    return cast_to(type_word(args[0]), args[0], arg(1), args.size() == 3 ? &style : nullptr);
  }
  if (fn == "cast" && args.size() == 1) {
    int as = -1;
    for (int i = args[0].b; i < args[0].e; i = skip(i, args[0].e))
      if (t_[i].is("as")) as = i;
    if (as > 0) return cast_to(type_word({as + 1, args[0].e}), {as + 1, args[0].e}, emit(args[0].b, as), nullptr);
  }
  if (fn == "len" && args.size() == 1) return {"length(rtrim(" + arg(0).text + "))", SqlType::Number};
  if (fn == "datalength" && args.size() == 1) return {"length(" + arg(0).text + ")", SqlType::Number};
  if (fn == "substring") return generic("substr", SqlType::Text);
  if (fn == "left" && args.size() == 2) return {"substr(" + arg(0).text + ", 1, " + arg(1).text + ")", SqlType::Text};
  if (fn == "right" && args.size() == 2) {
    const std::string n = arg(1).text;
    return {"CASE WHEN (" + n + ") > 0 THEN substr(" + arg(0).text + ", -(" + n + ")) ELSE '' END", SqlType::Text};
  }
  if (fn == "charindex" && args.size() == 2) return {"instr(" + arg(1).text + ", " + arg(0).text + ")", SqlType::Number};
  if ((fn == "year" || fn == "month" || fn == "day") && args.size() == 1) {
    const char* f = fn == "year" ? "%Y" : fn == "month" ? "%m" : "%d";
    return {std::string("CAST(strftime('") + f + "', " + arg(0).text + ") AS INTEGER)", SqlType::Number};
  }
  // SPACE(n) and REPLICATE(s, n), which SQLite lacks: '' for 0, NULL for a negative count
  if (fn == "space" && args.size() == 1) {
    const std::string n = arg(0).text;
    return {"CASE WHEN (" + n + ") > 0 THEN printf('%.*c', " + n + ", ' ') WHEN (" + n + ") = 0 THEN '' END",
            SqlType::Text};
  }
  if (fn == "replicate" && args.size() == 2) {
    const std::string n = arg(1).text;
    return {"CASE WHEN (" + n + ") > 0 THEN replace(printf('%.*c', " + n + ", char(1)), char(1), " + arg(0).text +
                ") WHEN (" + n + ") = 0 THEN '' END",
            SqlType::Text};
  }
  if (fn == "upper" || fn == "lower" || fn == "ltrim" || fn == "rtrim" || fn == "replace" || fn == "substr" ||
      fn == "trim" || fn == "char")
    return generic(fn, SqlType::Text);
  if (fn == "count" || fn == "sum" || fn == "avg" || fn == "abs" || fn == "round" || fn == "floor" ||
      fn == "ceiling" || fn == "length" || fn == "instr")
    return generic(fn, SqlType::Number);
  if ((fn == "max" || fn == "min") && args.size() == 1) {
    Expr a = arg(0);
    return {fn + "(" + a.text + ")", a.type};
  }
  // anything else goes to SQLite as written
  return generic(t_[name].text, SqlType::Unknown);
}

std::string StatementTranslator::to_datetime(Range r, const Expr& value) {
  if (r.e - r.b == 1 && t_[r.b].kind == TokenKind::String) {
    auto parts = parse_sql_datetime(unquote_string(t_[r.b].text));
    if (!parts) {
      if (runtime_error_.empty()) runtime_error_ = std::string(kDateConversionError);
      return value.text;
    }
    return "'" + format_iso(*parts) + "'";
  }
  if (value.type == SqlType::Null || value.type == SqlType::Datetime) return value.text;
  return "bm_datetime(" + value.text + ")";
}

// A text literal written into a numeric column, converted as SQL Server converts it ('' is 0).
std::string StatementTranslator::to_number_literal(Range r, const Expr& value, bool bit) {
  if (r.e - r.b != 1 || t_[r.b].kind != TokenKind::String) return value.text;
  const std::string v = unquote_string(t_[r.b].text);
  const std::size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
  const std::string trimmed = b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
  if (trimmed.empty()) return "0";
  if (bit && iequals_ascii(trimmed, "true")) return "1";
  if (bit && iequals_ascii(trimmed, "false")) return "0";
  char* end = nullptr;
  const double d = std::strtod(trimmed.c_str(), &end);
  if (*end != '\0' || trimmed.find_first_not_of("+-.0123456789eE") != std::string::npos) {
    if (runtime_error_.empty())
      runtime_error_ = "Conversion failed when converting the varchar value '" + v + "' to data type " +
                       (bit ? "bit" : "int") + ".";
    return value.text;
  }
  if (bit) return d != 0 ? "1" : "0";
  return trimmed;
}

std::string StatementTranslator::to_column(Range r, const Expr& value, const ColumnInfo* col) {
  if (!col) return value.text;
  switch (col->type) {
    case SqlType::Datetime: return to_datetime(r, value);
    case SqlType::Number: return to_number_literal(r, value, false);
    case SqlType::Bit: return to_number_literal(r, value, true);
    default: return value.text;
  }
}

// INSERT [INTO] t [(cols)] VALUES (...)[, (...)]: values are converted to the columns' types.
std::string StatementTranslator::emit_insert(int b, int e, bool& ok) {
  ok = false;
  int i = b + 1;
  if (i < e && t_[i].is("into")) ++i;
  if (i >= e || (t_[i].kind != TokenKind::Ident && t_[i].kind != TokenKind::QuotedIdent)) return {};
  int name = i;
  if (i + 2 < e && t_[i].is("dbo") && t_[i + 1].kind == TokenKind::Dot) name = i += 2;
  const TableInfo* info = schema_.table(ascii_lower(t_[name].name()));
  if (!info) return {};
  ++i;
  std::vector<const ColumnInfo*> cols;
  if (i < e && t_[i].kind == TokenKind::LParen && match_[i] > i && match_[i] < e) {
    for (Range r : split_commas(i + 1, match_[i])) {
      if (r.e - r.b != 1) return {};
      cols.push_back(info->column(ascii_lower(t_[r.b].name())));
    }
    i = match_[i] + 1;
  } else {
    for (const auto& c : info->columns) cols.push_back(&c);
  }
  bool converts = false;
  for (auto* c : cols)
    if (c && (c->type == SqlType::Datetime || c->type == SqlType::Number || c->type == SqlType::Bit)) converts = true;
  if (i < e && t_[i].is("select") && converts) {
    // INSERT .. SELECT: text literals of the select list convert to their columns' types as in VALUES
    int s = i + 1;
    if (s < e && (t_[s].is("distinct") || t_[s].is("all") || t_[s].is("top"))) return {};
    int end = e;
    for (int k = s; k < e; k = skip(k, e))
      if (t_[k].is("from") || t_[k].is("where") || t_[k].is("group") || t_[k].is("having") || t_[k].is("order") ||
          t_[k].is("union") || t_[k].is("except") || t_[k].is("intersect")) {
        end = k;
        break;
      }
    std::string out = emit(b, i).text + " SELECT ";
    const std::vector<Range> items = split_commas(s, end);
    for (std::size_t n = 0; n < items.size(); ++n) {
      Expr v = emit(items[n].b, items[n].e);
      const bool literal = items[n].e - items[n].b == 1 && t_[items[n].b].kind == TokenKind::String;
      if (n) out += ", ";
      out += literal && n < cols.size() ? to_column(items[n], v, cols[n]) : v.text;
    }
    if (end < e) out += " " + emit(end, e).text;
    ok = true;
    return out;
  }
  if (i >= e || !t_[i].is("values")) return {};
  if (!converts) return {};
  std::string out = emit(b, i + 1).text;
  ++i;
  bool first = true;
  while (i < e && t_[i].kind == TokenKind::LParen && match_[i] > i && match_[i] < e) {
    const std::vector<Range> vals = split_commas(i + 1, match_[i]);
    out += first ? " (" : ", (";
    first = false;
    for (std::size_t n = 0; n < vals.size(); ++n) {
      Expr v = emit(vals[n].b, vals[n].e);
      if (n) out += ", ";
      out += n < cols.size() ? to_column(vals[n], v, cols[n]) : v.text;
    }
    out += ")";
    i = match_[i] + 1;
    if (i < e && t_[i].kind == TokenKind::Comma) ++i;
  }
  if (i < e) out += " " + emit(i, e).text;
  ok = true;
  return out;
}

// UPDATE t SET c = v, ...: values are converted to the columns' types.
std::string StatementTranslator::emit_update(int b, int e, bool& ok) {
  ok = false;
  int set = -1;
  for (int i = b; i < e; i = skip(i, e))
    if (t_[i].is("set")) { set = i; break; }
  if (set < 0) return {};
  int end = e;
  for (int i = set + 1; i < e; i = skip(i, e))
    if (t_[i].is("where") || t_[i].is("from")) { end = i; break; }
  std::string out = emit(b, set).text + " SET ";
  bool first = true;
  for (Range a : split_commas(set + 1, end)) {
    int eq = -1;
    for (int i = a.b; i < a.e; i = skip(i, a.e))
      if (t_[i].is_op("=")) { eq = i; break; }
    if (eq < 0) return {};
    std::vector<std::string> parts;
    for (int i = a.b; i < eq; ++i)
      if (t_[i].kind == TokenKind::Ident || t_[i].kind == TokenKind::QuotedIdent) parts.push_back(ascii_lower(t_[i].name()));
    const ColumnInfo* col = column_of(parts);
    Expr target = emit(a.b, eq);
    Expr v = emit(eq + 1, a.e);
    if (!first) out += ", ";
    first = false;
    out += target.text + " = " + to_column({eq + 1, a.e}, v, col);
  }
  if (end < e) out += " " + emit(end, e).text;
  ok = true;
  return out;
}

TranslatedStatement StatementTranslator::translate(int b, int e) {
  TranslatedStatement st;
  const Token& first = t_[b];
  auto second_is_proc = [&] { return b + 1 < e && (t_[b + 1].is("procedure") || t_[b + 1].is("proc")); };
  if (first.is("select") || first.is("with")) st.kind = StatementKind::Select;
  else if (first.is("insert")) st.kind = StatementKind::Insert;
  else if (first.is("update")) st.kind = StatementKind::Update;
  else if (first.is("delete")) st.kind = StatementKind::Delete;
  else if (first.is("return")) st.kind = StatementKind::Return;
  else if (first.is("set")) {
    if (b + 1 < e && t_[b + 1].kind == TokenKind::Param) {
      // SET @x = expr
      st.kind = StatementKind::SetVariable;
      st.variable = ascii_lower(t_[b + 1].text.substr(1));
      if (b + 3 > e || !t_[b + 2].is_op("=")) {
        st.compile_error = "Incorrect syntax near '" + std::string(t_[b + 1].text) + "'.";
        return st;
      }
      collect_tables(b + 3, e);
      auto it = params_ ? params_->find(st.variable) : ParamTypes::const_iterator();
      ColumnInfo as_column;
      as_column.type = params_ && it != params_->end() ? it->second : SqlType::Unknown;
      Expr v = emit(b + 3, e);
      st.sql = "SELECT " + to_column({b + 3, e}, v, &as_column);
      st.compile_error = compile_error_;
      st.runtime_error = runtime_error_;
      return st;
    }
    st.kind = StatementKind::NoOp;  // SET NOCOUNT ON and other options
    return st;
  } else if (first.is("create") && second_is_proc()) { st.kind = StatementKind::CreateProcedure; return st; }
  else if (first.is("alter") && second_is_proc()) { st.kind = StatementKind::AlterProcedure; return st; }
  else if (first.is("drop") && second_is_proc()) { st.kind = StatementKind::DropProcedure; return st; }
  else if (first.is("create") || first.is("drop") || first.is("alter")) st.kind = StatementKind::Ddl;
  else if (first.is("declare")) {
    // DECLARE @x type [= expr], one variable per statement
    st.kind = StatementKind::Declare;
    if (b + 2 >= e || t_[b + 1].kind != TokenKind::Param || t_[b + 2].kind != TokenKind::Ident) {
      st.compile_error = "Incorrect syntax near 'DECLARE'.";
      return st;
    }
    st.variable = ascii_lower(t_[b + 1].text.substr(1));
    st.variable_type = type_of_declaration(t_[b + 2].text);
    int i = b + 3;
    if (i < e && t_[i].kind == TokenKind::LParen && match_[i] > i && match_[i] < e) i = match_[i] + 1;
    if (i < e && t_[i].kind == TokenKind::Comma) {
      st.compile_error = "The embedded engine declares one variable per DECLARE statement.";
      return st;
    }
    if (i < e) {
      if (!t_[i].is_op("=") || i + 1 >= e) {
        st.compile_error = "Incorrect syntax near '" + std::string(t_[i].text) + "'.";
        return st;
      }
      collect_tables(i + 1, e);
      ColumnInfo as_column;
      as_column.type = st.variable_type;
      Expr v = emit(i + 1, e);
      st.sql = "SELECT " + to_column({i + 1, e}, v, &as_column);
    }
    st.compile_error = compile_error_;
    st.runtime_error = runtime_error_;
    return st;
  }

  // SELECT @x = expr assigns instead of returning rows; the engine assigns only with SET, and running it
  // as a select would return a comparison with the variable and leave the variable unchanged.
  if (st.kind == StatementKind::Select && b + 2 < e && t_[b + 1].kind == TokenKind::Param && t_[b + 2].is_op("=")) {
    st.compile_error = "The embedded engine assigns variables with SET only: SET " + std::string(t_[b + 1].text) +
                       " = (SELECT ...).";
    return st;
  }

  collect_tables(b, e);
  bool done = false;
  if (st.kind == StatementKind::Insert) {
    int i = b + 1;
    if (i < e && t_[i].is("into")) ++i;
    if (i < e) {
      if (i + 2 < e && t_[i].is("dbo") && t_[i + 1].kind == TokenKind::Dot) i += 2;
      if (const TableInfo* info = schema_.table(ascii_lower(t_[i].name()))) st.insert_identity = info->has_identity;
    }
    st.sql = emit_insert(b, e, done);
  } else if (st.kind == StatementKind::Update) {
    st.sql = emit_update(b, e, done);
  } else if (st.kind == StatementKind::Return) {
    st.sql = b + 1 < e ? "SELECT " + emit(b + 1, e).text : std::string();
    done = true;
  }
  if (!done) st.sql = emit(b, e, st.kind == StatementKind::Select ? &st.result_types : nullptr).text;
  st.compile_error = compile_error_;
  st.runtime_error = runtime_error_;
  return st;
}

// Statement boundaries of a batch: ";" or a statement keyword at the top level that cannot
// continue the statement before it.
std::vector<Range> split_statements(const Tokens& t) {
  std::vector<Range> out;
  const int n = static_cast<int>(t.size());
  int start = 0, depth = 0;
  bool seen_values = false, seen_set = false;
  auto close = [&](int i) {
    if (i > start) out.push_back({start, i});
    start = i;
    seen_values = seen_set = false;
  };
  for (int i = 0; i < n; ++i) {
    const Token& k = t[i];
    if (k.kind == TokenKind::LParen) { ++depth; continue; }
    if (k.kind == TokenKind::RParen) { if (depth > 0) --depth; continue; }
    if (depth > 0) continue;
    if (k.kind == TokenKind::Semicolon) {
      close(i);
      start = i + 1;
      continue;
    }
    if (i == start) {
      // CREATE/ALTER PROCEDURE takes the rest of the batch
      if ((k.is("create") || k.is("alter")) && i + 1 < n && (t[i + 1].is("procedure") || t[i + 1].is("proc"))) {
        // a procedure body may hold ";" between its statements: it runs to the end of the batch
        out.push_back({i, n});
        return out;
      }
      continue;
    }
    if (!is_statement_start(k)) {
      if (k.is("values")) seen_values = true;
      continue;
    }
    const Token& cur = t[start];
    const Token& prev = t[i - 1];
    if (prev.is("union") || prev.is("all") || prev.is("except") || prev.is("intersect")) continue;
    // ON DELETE SET NULL, ON UPDATE CASCADE in table definitions
    if ((cur.is("create") || cur.is("alter")) && (prev.is("on") || prev.is("delete") || prev.is("update"))) continue;
    if (k.is("select") && cur.is("insert") && !seen_values) { seen_values = true; continue; }
    if (k.is("select") && (cur.is("create") || cur.is("alter")) && prev.is("as")) continue;
    // WITH name AS (...) [, ...] is followed by the select that uses it
    if (cur.is("with") && !seen_set && prev.kind == TokenKind::RParen && k.is("select")) {
      seen_set = true;
      continue;
    }
    if (k.is("set") && cur.is("update") && !seen_set) { seen_set = true; continue; }
    close(i);
  }
  close(n);
  return out;
}

}  // namespace

SqlType type_of_declaration(std::string_view declared) {
  std::string w;
  for (char c : declared) {
    if (c == '(' || c == ' ') break;
    w += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  }
  if (w == "varchar" || w == "nvarchar" || w == "char" || w == "nchar" || w == "text" || w == "ntext" ||
      w == "uniqueidentifier")
    return SqlType::Text;
  if (w == "datetime" || w == "smalldatetime" || w == "date" || w == "datetime2") return SqlType::Datetime;
  if (w == "bit") return SqlType::Bit;
  if (w == "int" || w == "integer" || w == "smallint" || w == "tinyint" || w == "bigint" || w == "decimal" ||
      w == "numeric" || w == "float" || w == "real" || w == "money")
    return SqlType::Number;
  return SqlType::Unknown;
}

TranslatedBatch translate_batch(std::string_view tsql, SchemaInfo& schema, const ParamTypes* params) {
  TranslatedBatch batch;
  LexResult lex = tokenize(tsql);
  if (!lex.error.empty()) {
    batch.error = lex.error;
    return batch;
  }
  const std::vector<int> match = match_groups(lex.tokens);
  ParamTypes declared;  // parameters and the variables declared so far
  const ParamTypes* types = params;
  for (Range r : split_statements(lex.tokens)) {
    StatementTranslator tr(lex.tokens, match, schema, types);
    TranslatedStatement st = tr.translate(r.b, r.e);
    if (st.kind == StatementKind::Declare || st.kind == StatementKind::SetVariable) batch.has_variables = true;
    if (st.kind == StatementKind::Declare) {
      if (types != &declared) {
        if (params) declared = *params;
        types = &declared;
      }
      declared[st.variable] = st.variable_type;
    }
    const char* src_b = lex.tokens[r.b].text.data();
    const Token& last = lex.tokens[r.e - 1];
    st.source.assign(src_b, last.text.data() + last.text.size() - src_b);
    if (st.kind == StatementKind::Ddl || st.kind == StatementKind::CreateProcedure ||
        st.kind == StatementKind::AlterProcedure || st.kind == StatementKind::DropProcedure)
      batch.has_ddl = true;
    batch.statements.push_back(std::move(st));
  }
  return batch;
}

}  // namespace brenmoor254::db::detail
