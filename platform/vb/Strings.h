#pragma once
// Text helpers with the runtime's rules: Trim removes blanks only (not tabs or line ends);
// the case-blind comparisons of the system fold ASCII letters only.
#include <QByteArray>
#include <QString>

namespace vb {

// The runtime's line end (vbCrLf).
inline const QString kCrLf = QStringLiteral("\r\n");

QString LTrim(const QString& s);
QString RTrim(const QString& s);
QString Trim(const QString& s);
QByteArray LTrim(const QByteArray& s);
QByteArray RTrim(const QByteArray& s);
QByteArray Trim(const QByteArray& s);

QString UCaseAscii(const QString& s);
QString LCaseAscii(const QString& s);
QByteArray UCaseAscii(const QByteArray& s);
QByteArray LCaseAscii(const QByteArray& s);
bool EqualsIgnoreCaseAscii(const QString& a, const QString& b);
bool EqualsIgnoreCaseAscii(const QByteArray& a, const QByteArray& b);

// The runtime's Left / Mid / Right, clamped like the originals (never out of range).
QString Left(const QString& s, qsizetype n);
QString Right(const QString& s, qsizetype n);
// start counts from 1; a start beyond the end gives "".
QString Mid(const QString& s, qsizetype start, qsizetype n = -1);

}  // namespace vb
