#pragma once
// The parser of the T-SQL the component and a site's administrator write: SELECT with joins,
// subqueries, UNION, GROUP BY/HAVING/ORDER BY, TOP, CASE, IN/BETWEEN/LIKE/EXISTS and functions;
// INSERT (VALUES and SELECT), UPDATE, DELETE; DECLARE/SET/IF/RETURN/EXEC and BEGIN ... END;
// transactions; CREATE/ALTER/DROP PROCEDURE, CREATE TABLE/INDEX/VIEW and DROP. Statements of a batch
// end with ";" or where the next token cannot continue them, as SQL Server reads a batch.
// A text that is not such T-SQL gives SQL Server's syntax error ("Incorrect syntax near 'x'.").
#include <string_view>
#include <vector>

#include "platform/db/db_result.h"
#include "platform/db/tsql_lexer.h"
#include "platform/db/tsql_tree.h"

namespace brenmoor254::db::tsql {

// Parses the tokens of source (made by detail::tokenize(source)).
Result<Batch> parse_batch(std::string_view source, const std::vector<detail::Token>& tokens);

// Tokenizes and parses.
Result<Batch> parse_batch(std::string_view source);

// A word that cannot name a table, a column or an alias without brackets (SELECT, FROM, AND ...).
bool is_reserved_word(std::string_view word);

// The number of literal tokens (strings and numbers) before each token, -1 for a token that is
// no literal: a literal's ordinal, the same in every batch of the same shape.
std::vector<int> literal_ordinals(const std::vector<detail::Token>& tokens);

}  // namespace brenmoor254::db::tsql
