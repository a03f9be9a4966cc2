#pragma once
// What the recordset needs to know of a query's text: whether it is a plain SELECT from one
// table (so its rows can be held by key and edited), where its select list starts, and its
// ORDER BY clause. Strings, quoted and bracketed names, comments and parenthesised parts are
// skipped, so nothing inside them counts.
#include <QString>

namespace db {

struct SqlShape {
    bool plainSelect = false;              // SELECT [ALL] ... FROM one table, no DISTINCT/GROUP/JOIN/compound/LIMIT
    int selectListStart = -1;              // offset just after SELECT [ALL]
    int fromStart = -1;                    // offset of the top-level FROM keyword
    int whereStart = -1;                   // offset of the top-level WHERE keyword, -1 without WHERE
    int orderByStart = -1;                 // offset of the top-level ORDER keyword, -1 without ORDER BY
    QString orderByTerm;                   // the clause after ORDER BY when it is one name with optional ASC or DESC
    bool orderBySingle = false;            // ORDER BY name [ASC | DESC]
    bool orderBySingleAscending = false;   // ORDER BY name [ASC]
    bool orderBySingleDescending = false;  // ORDER BY name DESC

    static SqlShape Of(const QString& sql);
};

// A table or column name as a quoted SQL identifier ("a""b" for a"b).
QString QuoteName(const QString& name);

}  // namespace db
