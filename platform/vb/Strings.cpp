/*
 * Trims, folds case, compares and slices text. The templates LTrimT and RTrimT serve QString and
 * QByteArray alike, and folding goes through Up and Low, which replace one unit by one unit, so a
 * text keeps its length.
 */
#include "vb/Strings.h"

namespace vb {
namespace {

template <typename S>
S LTrimT(const S& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.mid(i);
}
template <typename S>
S RTrimT(const S& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.left(n);
}
inline char16_t Up(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
inline char16_t Low(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

}  // namespace

QString LTrim(const QString& s) { return LTrimT(s); }
QString RTrim(const QString& s) { return RTrimT(s); }
QString Trim(const QString& s) { return LTrimT(RTrimT(s)); }
QByteArray LTrim(const QByteArray& s) { return LTrimT(s); }
QByteArray RTrim(const QByteArray& s) { return RTrimT(s); }
QByteArray Trim(const QByteArray& s) { return LTrimT(RTrimT(s)); }

QString UCaseAscii(const QString& s) {
    QString r = s;
    for (QChar& c : r) c = QChar(Up(c.unicode()));
    return r;
}
QString LCaseAscii(const QString& s) {
    QString r = s;
    for (QChar& c : r) c = QChar(Low(c.unicode()));
    return r;
}
QByteArray UCaseAscii(const QByteArray& s) {
    QByteArray r = s;
    // Bytes from 0x80 up lie outside a..z and come back unchanged, so UTF-8 sequences stay whole.
    for (char& c : r) c = static_cast<char>(Up(static_cast<unsigned char>(c)));
    return r;
}
QByteArray LCaseAscii(const QByteArray& s) {
    QByteArray r = s;
    for (char& c : r) c = static_cast<char>(Low(static_cast<unsigned char>(c)));
    return r;
}
bool EqualsIgnoreCaseAscii(const QString& a, const QString& b) {
    // Besides being quick, this keeps b[i] within range in the loop.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Up(a[i].unicode()) != Up(b[i].unicode())) return false;
    return true;
}
bool EqualsIgnoreCaseAscii(const QByteArray& a, const QByteArray& b) {
    return UCaseAscii(a) == UCaseAscii(b);
}

// QString::left takes a negative n as the whole string, so n <= 0 is caught first.
QString Left(const QString& s, qsizetype n) { return n <= 0 ? QString() : s.left(n); }
QString Right(const QString& s, qsizetype n) { return n <= 0 ? QString() : s.right(n); }
QString Mid(const QString& s, qsizetype start, qsizetype n) {
    if (start < 1 || start > s.size() || n == 0) return QString();
    // A negative n, the default, reads to the end. Mid of "abcd" with start 2 and n 2 becomes
    // mid(1, 2), "bc".
    return n < 0 ? s.mid(start - 1) : s.mid(start - 1, n);
}

}  // namespace vb
