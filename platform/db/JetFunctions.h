#pragma once
// The SQL functions of the original database engine that queries rely on and SQLite lacks.
// RegisterJetFunctions() installs them on a connection (Database::Open does it for every one):
//
//  - x LIKE p: Jet wildcards, without regard to case: "*" any run of characters, "?" one
//    character, "#" one digit, "[abc]" / "[a-z]" one of a list or range, "[!abc]" none of them;
//    "[*]", "[?]", "[#]", "[[]" match the character itself. NULL on either side gives NULL.
//    A malformed pattern (an unclosed "[", a range from high to low) fails the statement with
//    err::InvalidPattern. LIKE ... ESCAPE is not Jet syntax and fails the same way.
//  - IIf(cond, a, b): a when cond is a non-zero number (or a text that reads as one), else b
//    (NULL and 0 choose b).
//  - CVDate(x): x as a date value (REAL OLE date); NULL stays NULL; a number is taken as it is;
//    a text is read as a number or as an ISO date ("yyyy-MM-dd[ HH:mm[:ss]]"); otherwise the
//    statement fails with err::DataTypeConversion.
// Dates are REAL OLE dates, so date subtraction ("[dNotificationDate]-[dSubmissionDate]") and
// comparison with 0 are SQLite's own arithmetic.
#include <QString>

struct sqlite3;

namespace db {

void RegisterJetFunctions(sqlite3* handle);

// The LIKE matching on its own. Throws DbError(err::InvalidPattern) for a malformed pattern.
bool JetLike(const QString& value, const QString& pattern);

}  // namespace db
