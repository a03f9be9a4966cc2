#pragma once
// Field values as the recordset reads, writes and compares them.
#include <QString>
#include <QVariant>

#include "db/Recordset.h"

namespace db {

// One field of a recordset.
struct FieldInfo {
    QString name;    // as the query names it (alias)
    QString origin;  // the table column behind it (updatable recordsets)
    FieldKind kind = FieldKind::Other;
    int width = 0;
    bool firstOfName = true;  // no earlier field has the same name
};

bool IsNumberValue(const QVariant& v);
// A text that reads as a number (blanks around it allowed).
bool ReadNumberText(const QString& text, double* out);
// The value as the field's column stores it (see Recordset.h, Writing); throws
// err::DataTypeConversion.
QVariant ConvertForField(const FieldInfo& field, const QVariant& value);
// Jet-like comparison: texts without regard to ASCII case (as the text columns sort, COLLATE
// NOCASE), numbers as numbers, a text against a number as numbers when the text is one.
// *comparable is false when either side is NULL.
int CompareFieldValues(const QVariant& a, const QVariant& b, bool* comparable);
// Texts as SQLite's NOCASE orders them: ASCII upper case folded to lower case ("_" and "[" come
// after the letters), then by code point (the order of their UTF-8 bytes); a text before every
// longer text it begins.
int CompareTextNoCase(const QString& a, const QString& b);

}  // namespace db
