#pragma once
// Tokens of the T-SQL the component sends: identifiers, [bracketed] and "quoted" names, string
// literals ('' escapes, N prefix), numbers, @parameters, @@variables, operators; comments dropped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor254::db::detail {

enum class TokenKind { Ident, QuotedIdent, String, Number, Param, SysVar, Op, LParen, RParen, Comma, Semicolon, Dot };

struct Token {
  TokenKind kind;
  std::string_view text;   // the source text of the token (without an N prefix for strings)
  bool newline_before = false;
  bool unicode = false;         // a string written N'...'
  // Identifiers and keywords: true when the text equals the lower-case word w, ignoring case.
  bool is(std::string_view w) const;
  bool is_op(std::string_view op) const { return kind == TokenKind::Op && text == op; }
  // Name of an identifier: the text itself, or the unescaped inside of [..] / "..".
  std::string name() const;
};

struct LexResult {
  std::vector<Token> tokens;
  std::string error;  // non-empty when the text cannot be tokenized (unclosed quote or comment)
};

LexResult tokenize(std::string_view sql);

// The text of a string literal ('it''s' -> it's).
std::string unquote(std::string_view literal);

// ASCII lower-case copy.
std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);

}  // namespace brenmoor254::db::detail
