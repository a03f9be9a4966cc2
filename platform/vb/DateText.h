#pragma once
// Dates as the user reads them: the locale's short date with the year in four digits and its long
// time, without a zone name. One form for every grid, window, report and list that shows a date.
//
//   vb::FormatDisplayDate(value)               // "15.12.2026 22:37:43" in German
//   vb::FormatDisplayDate(value, QLocale("en_US"))  // "12/15/2026 10:37:43 PM"
#include <QLocale>
#include <QString>

namespace vb {

// The locale's short date format with the year written in full ("yy" becomes "yyyy").
QString DisplayDateFormat(const QLocale& locale = QLocale());
// The locale's long time format without the time-zone name (and the brackets or comma around it).
QString DisplayTimeFormat(const QLocale& locale = QLocale());

// A value of the date type (days since 30 December 1899) in the display form: date and time; the
// time is left out at exactly midnight, the date on day 0 (a time alone, 0 itself as midnight).
QString FormatDisplayDate(double value, const QLocale& locale = QLocale());

}  // namespace vb
