#include "platform/db/tsql_lexer.h"

#include <cctype>

namespace brenmoor254::db::detail {

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c >= 0x80;
}
bool ident_char(unsigned char c) {
  return ident_start(c) || (c >= '0' && c <= '9') || c == '$' || c == '@';
}
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string unquote(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    out += literal[i];
    if (literal[i] == '\'') ++i;
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

bool Token::is(std::string_view w) const { return kind == TokenKind::Ident && iequals_ascii(text, w); }

std::string Token::name() const {
  if (kind != TokenKind::QuotedIdent) return std::string(text);
  const char close = text.front() == '[' ? ']' : '"';
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    out += text[i];
    if (text[i] == close) ++i;  // doubled closing character
  }
  return out;
}

LexResult tokenize(std::string_view s) {
  LexResult r;
  r.tokens.reserve(s.size() / 4 + 4);
  std::size_t i = 0;
  bool newline = false;
  const std::size_t n = s.size();
  auto push = [&](TokenKind k, std::size_t b, std::size_t e) {
    r.tokens.push_back(Token{k, s.substr(b, e - b), newline});
    newline = false;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n' || c == '\r') { newline = true; ++i; continue; }
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') { ++i; continue; }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      int depth = 0;
      std::size_t j = i;
      while (j < n) {
        if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') { ++depth; j += 2; continue; }
        if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') { j += 2; if (--depth == 0) break; continue; }
        if (s[j] == '\n') newline = true;
        ++j;
      }
      if (depth != 0) { r.error = "Missing end comment mark '*/'."; return r; }
      i = j;
      continue;
    }
    const bool nprefix = (c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'';
    if (c == '\'' || nprefix) {
      const std::size_t b = nprefix ? i + 1 : i;
      std::size_t j = b + 1;
      for (;;) {
        if (j >= n) {
          r.error = "Unclosed quotation mark after the character string '" + std::string(s.substr(b + 1)) + "'.";
          return r;
        }
        if (s[j] == '\'') {
          if (j + 1 < n && s[j + 1] == '\'') { j += 2; continue; }
          ++j;
          break;
        }
        ++j;
      }
      push(TokenKind::String, b, j);
      r.tokens.back().unicode = nprefix;
      i = j;
      continue;
    }
    if (c == '[' || c == '"') {
      const char close = c == '[' ? ']' : '"';
      std::size_t j = i + 1;
      for (;;) {
        if (j >= n) {
          r.error = "Unclosed quotation mark after the character string '" + std::string(s.substr(i + 1)) + "'.";
          return r;
        }
        if (s[j] == close) {
          if (j + 1 < n && s[j + 1] == close) { j += 2; continue; }
          ++j;
          break;
        }
        ++j;
      }
      push(TokenKind::QuotedIdent, i, j);
      i = j;
      continue;
    }
    if (digit(c) || (c == '.' && i + 1 < n && digit(s[i + 1]))) {
      std::size_t j = i;
      if (c == '0' && j + 1 < n && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
        j += 2;
        while (j < n && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
      } else {
        while (j < n && digit(s[j])) ++j;
        if (j < n && s[j] == '.') { ++j; while (j < n && digit(s[j])) ++j; }
        if (j < n && (s[j] == 'e' || s[j] == 'E')) {
          std::size_t k = j + 1;
          if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
          if (k < n && digit(s[k])) { j = k; while (j < n && digit(s[j])) ++j; }
        }
      }
      push(TokenKind::Number, i, j);
      i = j;
      continue;
    }
    if (c == '@') {
      const bool sys = i + 1 < n && s[i + 1] == '@';
      std::size_t j = i + (sys ? 2 : 1);
      while (j < n && ident_char(static_cast<unsigned char>(s[j]))) ++j;
      push(sys ? TokenKind::SysVar : TokenKind::Param, i, j);
      i = j;
      continue;
    }
    if (ident_start(static_cast<unsigned char>(c))) {
      std::size_t j = i + 1;
      while (j < n && ident_char(static_cast<unsigned char>(s[j]))) ++j;
      push(TokenKind::Ident, i, j);
      i = j;
      continue;
    }
    switch (c) {
      case '(': push(TokenKind::LParen, i, i + 1); ++i; continue;
      case ')': push(TokenKind::RParen, i, i + 1); ++i; continue;
      case ',': push(TokenKind::Comma, i, i + 1); ++i; continue;
      case ';': push(TokenKind::Semicolon, i, i + 1); ++i; continue;
      case '.': push(TokenKind::Dot, i, i + 1); ++i; continue;
      default: break;
    }
    std::size_t len = 1;
    if (i + 1 < n) {
      const std::string_view two = s.substr(i, 2);
      if (two == "<>" || two == "!=" || two == ">=" || two == "<=" || two == "!<" || two == "!>" || two == "||")
        len = 2;
    }
    push(TokenKind::Op, i, i + len);
    i += len;
  }
  return r;
}

}  // namespace brenmoor254::db::detail
