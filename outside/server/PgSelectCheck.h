#pragma once
// A second look at a provider's select on PostgreSQL, with PostgreSQL's own parser (Debian's
// libpg-query, the server's grammar outside the server): whatever our condition grammar made
// of a client's text, the statement the engine gets must be the provider's own select with
// the client's expression ANDed to its WHERE and the client's order in front of its key
// order - nothing else. A difference between our grammar and the engine's lexer then shows
// up here as a refusal instead of a hole.
#include <string>

/// Raises EDatabaseError unless `select` is one plain SELECT equal to `base` but for
/// WHERE = base's condition AND `condition`, and ORDER BY = `order` followed by base's key
/// order. `condition` and `order` may be empty (then they add nothing), and may only call
/// the functions the module uses and read the site's tables. All texts are PostgreSQL's
/// dialect with "?" parameters.
void CheckPgProviderSelect(const std::string& select, const std::string& base,
                           const std::string& condition, const std::string& order);
