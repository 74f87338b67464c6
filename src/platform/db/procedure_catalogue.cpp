#include "platform/db/procedure_catalogue.h"

#include <algorithm>

#include "platform/db/tsql_lexer.h"

namespace brenmoor254::db {

using detail::LexResult;
using detail::Token;
using detail::TokenKind;
using detail::ascii_lower;
using detail::tokenize;

namespace {

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// Index just after a possibly qualified name starting at i (dbo.name, [name]); name written out.
std::size_t read_name(const std::vector<Token>& t, std::size_t i, std::string& name) {
  name.clear();
  while (i < t.size() && (t[i].kind == TokenKind::Ident || t[i].kind == TokenKind::QuotedIdent)) {
    name = t[i].name();
    if (i + 1 < t.size() && t[i + 1].kind == TokenKind::Dot) { i += 2; continue; }
    return i + 1;
  }
  return i;
}

}  // namespace

std::optional<ProcedureText> parse_procedure_definition(std::string_view source, std::string& error) {
  LexResult lex = tokenize(source);
  const auto& t = lex.tokens;
  if (!lex.error.empty()) { error = lex.error; return std::nullopt; }
  if (t.size() < 4 || !(t[1].is("procedure") || t[1].is("proc"))) {
    error = "Incorrect syntax near the procedure definition.";
    return std::nullopt;
  }
  ProcedureText out;
  std::size_t i = read_name(t, 2, out.name);
  if (out.name.empty()) { error = "Incorrect syntax: a procedure name is expected."; return std::nullopt; }
  std::size_t as = i;
  int depth = 0;
  for (; as < t.size(); ++as) {
    if (t[as].kind == TokenKind::LParen) ++depth;
    else if (t[as].kind == TokenKind::RParen) --depth;
    else if (depth == 0 && t[as].is("as")) break;
  }
  if (as >= t.size()) { error = "Incorrect syntax: AS is expected in the procedure definition."; return std::nullopt; }
  const char* base = source.data();
  if (i < as) {
    std::size_t pb = i, pe = as;
    if (t[pb].kind == TokenKind::LParen && t[pe - 1].kind == TokenKind::RParen) { ++pb; --pe; }
    if (pb < pe) {
      const std::size_t from = static_cast<std::size_t>(t[pb].text.data() - base);
      const std::size_t to = static_cast<std::size_t>(t[pe - 1].text.data() + t[pe - 1].text.size() - base);
      out.parameters = trim(source.substr(from, to - from));
    }
  }
  const std::size_t body_from = static_cast<std::size_t>(t[as].text.data() + t[as].text.size() - base);
  out.body = trim(source.substr(body_from));
  return out;
}

std::string parse_drop_procedure(std::string_view source) {
  LexResult lex = tokenize(source);
  std::string name;
  std::size_t i = 2;
  if (i + 1 < lex.tokens.size() && lex.tokens[i].is("if") && lex.tokens[i + 1].is("exists")) i += 2;
  if (lex.tokens.size() > i) read_name(lex.tokens, i, name);
  return name;
}

std::optional<std::vector<ProcedureParam>> parse_parameters(std::string_view parameters, std::string& error) {
  std::vector<ProcedureParam> out;
  LexResult lex = tokenize(parameters);
  if (!lex.error.empty()) { error = lex.error; return std::nullopt; }
  const auto& t = lex.tokens;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i].kind != TokenKind::Param) {
      error = "Incorrect syntax near '" + std::string(t[i].text) + "' in the parameter list.";
      return std::nullopt;
    }
    ProcedureParam p;
    p.name = ascii_lower(t[i].text.substr(1));
    p.spelled = std::string(t[i].text);
    const std::size_t from = i;
    ++i;
    if (i < t.size() && t[i].is("as")) ++i;
    if (i >= t.size() || t[i].kind != TokenKind::Ident) {
      error = "The parameter " + std::string(t[from].text) + " has no type.";
      return std::nullopt;
    }
    const std::size_t type_from = i;
    ++i;
    if (i < t.size() && t[i].kind == TokenKind::LParen) {
      while (i < t.size() && t[i].kind != TokenKind::RParen) ++i;
      ++i;
    }
    {
      const char* b = t[type_from].text.data();
      const Token& last = t[std::min(i, t.size()) - 1];
      p.type = type_of_declaration(std::string_view(b, static_cast<std::size_t>(last.text.data() + last.text.size() - b)));
    }
    if (i < t.size() && t[i].is_op("=")) {
      ++i;
      std::string lit;
      if (i < t.size() && t[i].is_op("-")) { lit = "-"; ++i; }
      if (i < t.size()) { lit += t[i].text; ++i; }
      p.default_value = lit;
    }
    while (i < t.size() && (t[i].is("output") || t[i].is("out") || t[i].is("readonly"))) ++i;
    const char* base = parameters.data();
    const std::size_t to = static_cast<std::size_t>(t[i - 1].text.data() + t[i - 1].text.size() - base);
    p.declared = trim(parameters.substr(static_cast<std::size_t>(t[from].text.data() - base),
                                        to - static_cast<std::size_t>(t[from].text.data() - base)));
    out.push_back(std::move(p));
    if (i < t.size()) {
      if (t[i].kind != TokenKind::Comma) {
        error = "Incorrect syntax near '" + std::string(t[i].text) + "' in the parameter list.";
        return std::nullopt;
      }
      ++i;
    }
  }
  return out;
}

}  // namespace brenmoor254::db
