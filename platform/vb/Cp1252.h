#pragma once
// Windows-1252, the single-byte code page of the component's wire texts. Every byte maps to one
// character (the five bytes that the code page leaves undefined map to the C1 control of the same
// value, as the platform did), so bytes -> text -> bytes is lossless. A character the code page
// cannot hold becomes "?".
#include <QByteArray>
#include <QString>

namespace vb {

QString FromCp1252(const QByteArray& bytes);
// A text file the user brings: UTF-8 (an initial byte order mark dropped) when the bytes are valid
// UTF-8 to their end, else Windows-1252.
QString FromUtf8OrCp1252(const QByteArray& bytes);
QByteArray ToCp1252(const QString& text);
char16_t Cp1252ToUnicode(unsigned char byte);
// -1 when the character has no byte.
int UnicodeToCp1252(char16_t ch);

}  // namespace vb
