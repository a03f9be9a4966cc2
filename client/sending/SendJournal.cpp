/*
 * Adds rows to the open send journal and converts between local times and the gateway's 14-digit
 * timestamps. AddSendJournalRecord settles an empty name through the job window and passes on to
 * AddSendJournalRow, which checks its input before it starts the row. Each FormatGatewayTimestamp
 * overload ends in FormatUtcGatewayTimestamp: a text becomes a date value, the value is shifted to
 * UTC, then printed. ParseGatewayTimestamp goes the opposite way. The rows go through
 * state.SendJournalRecordset, which must be set before the first one is added.
 */
#include "sending/SendJournal.h"

#include <optional>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "sending/JobWindowView.h"
#include "vb/OleDate.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {

namespace {

constexpr int kNameWidth = 150;
// Both the cut in AddSendJournalRow and the test in JournalHoldsNumber use this width, so the two
// cannot disagree.
constexpr int kNumberWidth = 20;
// A reference of the Send is never cut: 14 digits, "_" and a running number of at most 10 digits.
constexpr int kReferenceWidth = 25;
constexpr int kTimestampLength = 14;

const QString kUnanswered = QStringLiteral("???");

// Pads to at least two digits (7 gives "07") but cuts nothing: the fixed width of the timestamp
// relies on values from 0 to 99.
QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The whole number the field's digits begin with; 0 when it does not begin with a digit.
int LeadingNumber(QStringView field) {
    // "1x" gives 1 and "x1" gives 0. The callers pass at most four characters, so the sum cannot
    // overflow.
    int value = 0;
    for (const QChar ch : field) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) break;
        value = value * 10 + (ch.unicode() - '0');
    }
    return value;
}

}  // namespace

void AddSendJournalRecord(ClientState& state, JobWindowView& window, const QString& number, const QString& name,
                          const QString& transactionReference, const QString& messageText,
                          const QString& deliveryTimeText, int32_t jobId) {
    const QString rowName = name.isEmpty() ? window.GetPhonebookNameByNumber(number) : name;
    AddSendJournalRow(state, number, rowName, transactionReference, messageText, deliveryTimeText, jobId);
}

void AddSendJournalRow(ClientState& state, const QString& number, const QString& rowName,
                       const QString& transactionReference, const QString& messageText, const QString& deliveryTimeText,
                       int32_t jobId) {
    if (!state.SendJournalRecordset)
        db::Throw(db::err::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    db::Recordset& rs = *state.SendJournalRecordset;

    // Everything that may fail before the row is started, so that a failure leaves no row behind.
    std::optional<double> deliveryTime;
    if (!deliveryTimeText.isEmpty()) {
        // The text is parsed here rather than inside AddRow, so that a bad date throws before a
        // row exists.
        deliveryTime = ParseDateText(deliveryTimeText);
        if (!deliveryTime) vb::Raise(vb::err::TypeMismatch);
    }

    rs.AddRow([&] {
        rs.SetValue(QStringLiteral("sName"), vb::Left(rowName, kNameWidth));
        rs.SetValue(QStringLiteral("sRecipient"), vb::Left(number, kNumberWidth));
        rs.SetValue(QStringLiteral("sTransactionReferenceNumber"), vb::Left(transactionReference, kReferenceWidth));
        rs.SetValue(QStringLiteral("sMessage"), messageText);
        // Without a deferred time the column is not set at all, rather than given a zero date.
        if (deliveryTime) rs.SetValue(QStringLiteral("dDeferredDeliveryTime"), *deliveryTime);
        for (const char* field : {"sDeliveryStatus", "sDeliveryStatusText", "sReasonCode", "sReasonText",
                                  "sReasonCodeBuffered", "sReasonTextBuffered"})
            rs.SetValue(QString::fromLatin1(field), kUnanswered);
        rs.SetValue(QStringLiteral("lJobID"), jobId);
    });
}

bool JournalHoldsNumber(const QString& number) {
    return number.size() <= kNumberWidth;
}

QString FormatGatewayTimestamp(const QString& localDateText) {
    const auto local = ParseDateText(localDateText);
    if (!local) return QString(QLatin1String(""));
    return FormatGatewayTimestamp(*local);
}

QString FormatGatewayTimestamp(double localDate) {
    return FormatUtcGatewayTimestamp(ConvertLocalTimeToUTC(localDate, true));
}

QString FormatGatewayTimestamp(const QString& localDateText, const QTimeZone& zone) {
    const auto local = ParseDateText(localDateText);
    if (!local) return QString(QLatin1String(""));
    return FormatGatewayTimestamp(*local, zone);
}

QString FormatGatewayTimestamp(double localDate, const QTimeZone& zone) {
    return FormatUtcGatewayTimestamp(ConvertLocalTimeToUTC(localDate, true, zone));
}

QString FormatUtcGatewayTimestamp(double utcDate) {
    const vb::CivilDateTime utc = vb::FromOleDate(utcDate);
    // 5 March 2024, 07:08:09 gives "05032024070809". The day comes first, so these texts do not
    // sort by time.
    return TwoDigits(utc.day) + TwoDigits(utc.month) + QStringLiteral("%1").arg(utc.year, 4, 10, QLatin1Char('0')) +
           TwoDigits(utc.hour) + TwoDigits(utc.minute) + TwoDigits(utc.second);
}

double ParseGatewayTimestamp(const QString& timestamp) {
    // Past this check the slices below all lie within the text.
    if (timestamp.size() < kTimestampLength) return 0.0;
    const QStringView text = QStringView(timestamp).left(kTimestampLength);
    const int day = LeadingNumber(text.mid(0, 2));
    const int month = LeadingNumber(text.mid(2, 2));
    const int year = LeadingNumber(text.mid(4, 4));
    const int hour = LeadingNumber(text.mid(8, 2));
    const int minute = LeadingNumber(text.mid(10, 2));
    const int second = LeadingNumber(text.mid(12, 2));

    // Month and day carry as a date built from its parts; the time of day carries into days.
    const double date = vb::DateSerial(year, month, day);
    const vb::CivilDateTime d = vb::FromOleDate(date);
    // Counting in seconds lets an hour, minute or second beyond its range carry: 25 hours and 61
    // minutes are 93660 seconds, one day and 02:01:00.
    const int64_t seconds = vb::DaysFromCivil(d.year, d.month, d.day) * 86400 + hour * 3600 + minute * 60 + second;
    // Rounds down where plain division would round towards zero. For -1 second this gives day -1
    // and a rest of 86399 (23:59:59); otherwise the rest would be negative.
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    int y = 0, m = 0, dd = 0;
    vb::CivilFromDays(days, y, m, dd);
    // A carry can leave the last year: 31 December 9999 with hour 24 lands in the year 10000.
    if (y > 9999) vb::Raise(vb::err::InvalidProcedureCall);
    const double utc = vb::ToOleDate(
        {y, m, dd, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)});
    // The shift into local time may carry the last hours of the year 9999 beyond it.
    const double local = ConvertUTCToLocalTime(utc, true);
    // Written as a negated comparison so that a NaN is refused too.
    if (!(local <= vb::kMaxOleDate)) vb::Raise(vb::err::InvalidProcedureCall);
    return local;
}

}  // namespace client
