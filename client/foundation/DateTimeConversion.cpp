#include "foundation/DateTimeConversion.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "vb/OleDate.h"

namespace client {
namespace {

constexpr double kUnixEpochDay = 25569.0;  // 1 January 1970 in the date type
constexpr double kMsPerDay = 86400000.0;

// The value read as a count of milliseconds since 1970 on a clock without zone.
qint64 ToMs(double value) {
    return std::llround((vb::OleDateToLinear(value) - kUnixEpochDay) * kMsPerDay);
}
double FromMs(qint64 ms) {
    return vb::LinearToOleDate(static_cast<double>(ms) / kMsPerDay + kUnixEpochDay);
}

QDateTime InstantAt(qint64 utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
}

// The zone's offset without daylight saving at an instant. The tz database writes a few zones
// (Europe/Dublin) with their summer offset as standard time and a negative saving in winter;
// their offset without daylight saving is the winter one.
int StandardOffsetSeconds(const QTimeZone& zone, qint64 utcMs) {
    const QDateTime at = InstantAt(utcMs);
    const int standard = zone.standardTimeOffset(at);
    const int saving = zone.daylightTimeOffset(at);
    if (saving < 0) return standard + saving;  // the winter of such a zone
    // The summer of such a zone: the saving of the winter next to it.
    constexpr qint64 kYearSeconds = 366LL * 86400;
    for (const QTimeZone::OffsetData& change : {zone.previousTransition(at), zone.nextTransition(at)}) {
        if (change.atUtc.isValid() && std::llabs(change.atUtc.secsTo(at)) <= kYearSeconds &&
            change.daylightTimeOffset < 0) {
            return change.standardTimeOffset + change.daylightTimeOffset;
        }
    }
    return standard;
}

int OffsetSeconds(const QTimeZone& zone, qint64 utcMs, bool daylight) {
    return daylight ? zone.offsetFromUtc(InstantAt(utcMs)) : StandardOffsetSeconds(zone, utcMs);
}

// The UTC instant of a local clock time of the zone (milliseconds on both sides).
qint64 LocalToUtcMs(const QTimeZone& zone, qint64 localMs, bool daylight) {
    constexpr qint64 kDayMs = 86400000;
    if (!daylight) {
        const int first = StandardOffsetSeconds(zone, localMs);
        const int offset = StandardOffsetSeconds(zone, localMs - first * 1000LL);
        return localMs - offset * 1000LL;
    }
    // The offsets on either side of this clock time; a change of offset lies between them at
    // most once.
    const int before = zone.offsetFromUtc(InstantAt(localMs - kDayMs));
    const int after = zone.offsetFromUtc(InstantAt(localMs + kDayMs));
    const qint64 withBefore = localMs - before * 1000LL;
    const qint64 withAfter = localMs - after * 1000LL;
    const bool beforeFits = zone.offsetFromUtc(InstantAt(withBefore)) == before;
    const bool afterFits = zone.offsetFromUtc(InstantAt(withAfter)) == after;
    if (beforeFits && afterFits && before != after) {
        // The clock time occurs twice: take the daylight saving one, the one with the larger
        // offset (summer time is ahead of winter time, whichever of them the tz database calls
        // standard time).
        return before > after ? withBefore : withAfter;
    }
    if (beforeFits) return withBefore;
    if (afterFits) return withAfter;
    // The clock time falls in the gap of a change forward: read it with the offset before.
    return withBefore;
}

// Order of day, month and year in the locale's short date form: 'd', 'M', 'y' in sequence.
QString FieldOrder(const QLocale& locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    struct Field {
        qsizetype position;
        QChar name;
    } fields[] = {{format.indexOf(QLatin1Char('d')), QLatin1Char('d')},
                  {format.indexOf(QLatin1Char('M')), QLatin1Char('M')},
                  {format.indexOf(QLatin1Char('y')), QLatin1Char('y')}};
    for (const Field& f : fields) {
        if (f.position < 0) return QStringLiteral("dMy");
    }
    std::sort(std::begin(fields), std::end(fields),
              [](const Field& a, const Field& b) { return a.position < b.position; });
    return QString(fields[0].name) + fields[1].name + fields[2].name;
}

struct Parts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

std::optional<double> Build(const Parts& p, bool hasDate) {
    if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59) {
        return std::nullopt;
    }
    double date = 0.0;
    if (hasDate) {
        if (p.month < 1 || p.month > 12 || p.day < 1 || p.year < 0) return std::nullopt;
        int year = p.year;
        if (year < 30)
            year += 2000;  // the runtime's window for two-digit years
        else if (year < 100)
            year += 1900;
        if (year < 100 || year > 9999) return std::nullopt;
        if (p.day > QDate(year, p.month, 1).daysInMonth()) return std::nullopt;
        date = vb::DateSerial(year, p.month, p.day);
    }
    return date + vb::TimeSerial(p.hour, p.minute, p.second);
}

// hh:mm[:ss] with an optional AM/PM; false when not a time.
bool ReadTime(const QRegularExpressionMatch& m, int first, Parts& p) {
    p.hour = m.captured(first).toInt();
    p.minute = m.captured(first + 1).toInt();
    p.second = m.captured(first + 2).isEmpty() ? 0 : m.captured(first + 2).toInt();
    const QString half = m.captured(first + 3).toUpper();
    if (!half.isEmpty()) {
        if (p.hour < 1 || p.hour > 12) return false;
        if (half == QLatin1String("AM") && p.hour == 12) p.hour = 0;
        if (half == QLatin1String("PM") && p.hour != 12) p.hour += 12;
    }
    return true;
}

std::optional<double> ParseNumeric(const QString& text, const QLocale& locale) {
    static const QString time = QStringLiteral("(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:\\s*([AaPp][Mm]))?");
    static const QRegularExpression dateTime(QStringLiteral("^(\\d{1,4})([./-])(\\d{1,2})\\2(\\d{1,4})\\.?(?:[ T]+") +
                                             time + QStringLiteral(")?$"));
    static const QRegularExpression timeOnly(QStringLiteral("^") + time + QStringLiteral("$"));
    Parts p;
    QRegularExpressionMatch m = timeOnly.match(text);
    if (m.hasMatch()) {
        if (!ReadTime(m, 1, p)) return std::nullopt;
        return Build(p, false);
    }
    m = dateTime.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int a = m.captured(1).toInt(), b = m.captured(3).toInt(), c = m.captured(4).toInt();
    if (m.captured(1).size() > 2) {
        p.year = a, p.month = b, p.day = c;
    } else {
        const QString order = FieldOrder(locale);
        const int values[] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            if (order[i] == QLatin1Char('d')) p.day = values[i];
            if (order[i] == QLatin1Char('M')) p.month = values[i];
            if (order[i] == QLatin1Char('y')) p.year = values[i];
        }
        if (order.indexOf(QLatin1Char('y')) != 2 && m.captured(4).size() > 2) return std::nullopt;
    }
    if (!m.captured(5).isEmpty() && !ReadTime(m, 5, p)) return std::nullopt;
    return Build(p, true);
}

// The locale's own forms (month names and the like).
std::optional<double> ParseLocaleForms(const QString& text, const QLocale& locale) {
    const QString dateFormats[] = {vb::DisplayDateFormat(locale), locale.dateFormat(QLocale::ShortFormat),
                                   locale.dateFormat(QLocale::LongFormat)};
    const QString timeFormats[] = {vb::DisplayTimeFormat(locale), locale.timeFormat(QLocale::ShortFormat)};
    for (const QString& dateFormat : dateFormats) {
        for (const QString& timeFormat : timeFormats) {
            const QDateTime dt = locale.toDateTime(text, dateFormat + QLatin1Char(' ') + timeFormat);
            if (dt.isValid()) return ToDateValue(dt);
        }
        const QDate d = locale.toDate(text, dateFormat);
        if (d.isValid()) return ToDateValue(QDateTime(d, QTime(0, 0), Qt::UTC));
    }
    for (const QString& timeFormat : timeFormats) {
        const QTime t = locale.toTime(text, timeFormat);
        if (t.isValid()) return vb::TimeSerial(t.hour(), t.minute(), t.second());
    }
    return std::nullopt;
}

}  // namespace

double ConvertTimeByTimeZone(double value, bool toUTC, bool daylight, const QTimeZone& zone) {
    if (!zone.isValid()) return value;
    const qint64 ms = ToMs(value);
    if (toUTC) return FromMs(LocalToUtcMs(zone, ms, daylight));
    return FromMs(ms + OffsetSeconds(zone, ms, daylight) * 1000LL);
}

double ConvertTimeByTimeZone(double value, bool toUTC, bool daylight) {
    return ConvertTimeByTimeZone(value, toUTC, daylight, QTimeZone::systemTimeZone());
}

double ConvertLocalTimeToUTC(double localValue, bool daylight) {
    return ConvertTimeByTimeZone(localValue, true, daylight);
}

double ConvertLocalTimeToUTC(double localValue, bool daylight, const QTimeZone& zone) {
    return ConvertTimeByTimeZone(localValue, true, daylight, zone);
}

double ConvertUTCToLocalTime(double utcValue, bool daylight) {
    return ConvertTimeByTimeZone(utcValue, false, daylight);
}

double ConvertUTCToLocalTime(double utcValue, bool daylight, const QTimeZone& zone) {
    return ConvertTimeByTimeZone(utcValue, false, daylight, zone);
}

QString FormatDateText(double value) {
    const vb::CivilDateTime c = vb::FromOleDate(value);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::optional<double> ParseDateText(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    static const QRegularExpression stored(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    if (const QRegularExpressionMatch m = stored.match(trimmed); m.hasMatch()) {
        Parts p;
        p.year = m.captured(1).toInt();
        p.month = m.captured(2).toInt();
        p.day = m.captured(3).toInt();
        p.hour = m.captured(4).toInt();
        p.minute = m.captured(5).toInt();
        p.second = m.captured(6).toInt();
        if (p.year < 100) return std::nullopt;  // four digits: no window for two-digit years
        return Build(p, true);
    }
    if (auto value = ParseNumeric(trimmed, locale)) return value;
    return ParseLocaleForms(trimmed, locale);
}

std::optional<double> ParseDateText(const QString& text) {
    return ParseDateText(text, QLocale());
}

bool IsDateText(const QString& text) {
    return ParseDateText(text).has_value();
}

double GetDateOnly(const QString& text, const QLocale& locale) {
    const auto value = ParseDateText(text, locale);
    if (!value) return 0.0;
    const vb::CivilDateTime c = vb::FromOleDate(*value);
    return vb::DateSerial(c.year, c.month, c.day);
}

double GetDateOnly(const QString& text) {
    return GetDateOnly(text, QLocale());
}

double GetTimeOnly(const QString& text, const QLocale& locale) {
    const auto value = ParseDateText(text, locale);
    if (!value) return 0.0;
    const vb::CivilDateTime c = vb::FromOleDate(*value);
    return vb::TimeSerial(c.hour, c.minute, c.second);
}

double GetTimeOnly(const QString& text) {
    return GetTimeOnly(text, QLocale());
}

double CombineDateAndTime(const QDateTime& dateControlValue, const QDateTime& timeControlValue) {
    double result = 0.0;
    if (dateControlValue.isValid()) {
        const QDate d = dateControlValue.date();
        result += vb::DateSerial(d.year(), d.month(), d.day());
    }
    if (timeControlValue.isValid()) {
        const QTime t = timeControlValue.time();
        result += vb::TimeSerial(t.hour(), t.minute(), t.second());
    }
    return result;
}

double ToDateValue(const QDateTime& civil) {
    const QDate d = civil.date();
    const QTime t = civil.time();
    return vb::ToOleDate(vb::CivilDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

}  // namespace client
