#include "vb/DateText.h"

#include <QDate>
#include <QTime>

#include "vb/OleDate.h"

namespace vb {
namespace {

// The format with every unquoted run of the letter `field` passed through `change`.
template <typename Change>
QString ChangeUnquoted(const QString& format, QChar field, Change change) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('\'')) {
            quoted = !quoted;
            out += ch;
            ++i;
            continue;
        }
        if (quoted || ch != field) {
            out += ch;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < format.size() && format.at(end) == field) ++end;
        out += change(end - i);
        i = end;
    }
    return out;
}

}  // namespace

QString DisplayDateFormat(const QLocale& locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    return ChangeUnquoted(format, QLatin1Char('y'),
                          [](qsizetype length) { return QString(length < 4 ? 4 : length, QLatin1Char('y')); });
}

QString DisplayTimeFormat(const QLocale& locale) {
    QString format =
        ChangeUnquoted(locale.timeFormat(QLocale::LongFormat), QLatin1Char('t'), [](qsizetype) { return QString(); });
    // What surrounded the zone name: "HH:mm:ss (t)", "[t]", "h:mm:ss AP, t", "t HH:mm:ss".
    format.remove(QStringLiteral("()"));
    format.remove(QStringLiteral("[]"));
    format = format.trimmed();
    while (format.endsWith(QLatin1Char(','))) format = format.chopped(1).trimmed();
    return format;
}

QString FormatDisplayDate(double value, const QLocale& locale) {
    const CivilDateTime c = FromOleDate(value);
    const QDate date(c.year, c.month, c.day);
    const QTime time(c.hour, c.minute, c.second);
    // Day 0 is a time alone (the value 0, no date, shows as midnight).
    if (date == QDate(1899, 12, 30)) return locale.toString(time, DisplayTimeFormat(locale));
    const bool midnight = time == QTime(0, 0);
    const QString datePart = locale.toString(date, DisplayDateFormat(locale));
    if (midnight) return datePart;
    return datePart + QLatin1Char(' ') + locale.toString(time, DisplayTimeFormat(locale));
}

}  // namespace vb
