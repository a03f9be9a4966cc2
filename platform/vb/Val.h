#pragma once
#include <QByteArray>
#include <QString>
#include <string_view>

namespace vb {

// The leading number of a text as the runtime's Val reads it: blanks, tabs and line feeds are
// skipped anywhere, "." is the decimal point, an exponent (E or D) may follow, "&H" and "&O"
// introduce hexadecimal and octal whole numbers. Reading stops at the first character that
// cannot continue the number; no number gives 0.
double Val(QStringView text);
double Val(const QString& text);
double Val(const QByteArray& text);
double Val(std::string_view text);

}  // namespace vb
