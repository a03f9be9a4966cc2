/*
 * Shows what the job being prepared will send: a list with one line per message, two captions with
 * totals and a set of remark labels. The list is a model that stores no lines; it keeps the kind
 * of schedule, the line count and the send times of one recipient, and builds a line from the
 * recipient grid when a view asks for it. UpdateCurrentJobPreview drives a refresh by clearing the
 * list, letting Show choose the kind and count, then setting the captions and remarks. An
 * exception on the way ends the refresh at that point.
 */
#include "sending/CurrentJobPreview.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "sending/DeferredDelivery.h"
#include "sending/JobValues.h"
#include "ui/Hourglass.h"
#include "vb/Conversion.h"
#include "vb/VbError.h"

namespace client {

namespace {

// These five texts make up the list lines and the two captions; the numbers are keys for
// GetLanguageText.
constexpr int kTextFor = 172;
constexpr int kTextNumberOfCurrentRecipients = 120;
constexpr int kTextCurrentJob = 117;
constexpr int kTextRecipients = 91;
constexpr int kTextMessages = 452;

// Captions of the eight remark labels.
constexpr int kTextJobDate = 568;
constexpr int kTextNumberOfRecipients = 569;
constexpr int kTextSMSType = 570;
constexpr int kTextSendingType = 571;
constexpr int kTextDeliveryDate = 572;
constexpr int kTextStartingDate = 573;
constexpr int kTextEndingDate = 574;
constexpr int kTextWaitingTime = 575;
constexpr int kTextNumberOfMessages = 576;

// Positions of the remark labels in the preview. Label 6 has two uses: the delivery date of a
// single deferred message or the starting date of a periodic series.
constexpr int kLabelJobDate = 1;
constexpr int kLabelRecipients = 2;
constexpr int kLabelMessages = 3;
constexpr int kLabelSMSType = 4;
constexpr int kLabelSendingType = 5;
constexpr int kLabelFirstDate = 6;
constexpr int kLabelEndingDate = 7;
constexpr int kLabelWaitingTime = 8;

QString Number(int64_t value) {
    return QString::number(value);
}

// "<caption>: <value>"
QString RemarkCaption(int language, int textNumber, const QString& value) {
    return GetLanguageText(language, textNumber) + QStringLiteral(": ") + value;
}

// A missing date leaves only the caption and colon in the remark.
QString DateOrEmpty(const std::optional<double>& value) {
    return value ? FormatDisplayDate(*value) : QString(QLatin1String(""));
}

// A schedule date text as the user reads it (a text that is no date as it stands).
QString ShownDate(const QString& text) {
    const std::optional<double> value = ParseDateText(text);
    return value ? FormatDisplayDate(*value) : text;
}

}  // namespace

// --- The lines of the current job -----------------------------------------------------------

CurrentJobLines::CurrentJobLines(CellReader cells, QObject* parent)
    : QAbstractListModel(parent), cells_(std::move(cells)) {}

int CurrentJobLines::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent must report 0 rows, as Qt expects of list
    // models.
    return parent.isValid() ? 0 : lineCount_;
}

QVariant CurrentJobLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0) return QVariant();
    return Line(index.row());
}

QString CurrentJobLines::Line(int i) const {
    if (i < 0 || i >= lineCount_) return QString();
    const int32_t row = i / perRecipient_ + 1;
    const int32_t message = i % perRecipient_ + 1;
    const QString entry = cells_(row, 0) + QLatin1Char(' ') + cells_(row, 1);
    switch (kind_) {
        case Kind::Immediate:
            return typeName_ + forText_ + entry;
        case Kind::Single:
            return deliveryTime_ + QStringLiteral(" / ") + typeName_ + forText_ + entry;
        case Kind::Periodic:
            // The times are shared by all recipients, so the index is the message number alone,
            // counted from 0.
            return FormatDisplayDate(series_.times[static_cast<size_t>(message - 1)]) + QStringLiteral(" / ") +
                   typeName_ + QLatin1Char(' ') + Number(message) + forText_ + entry;
    }
    return QString();
}

void CurrentJobLines::Clear() {
    SetLines(Kind::Immediate, 0, 1);
}

// The only place that changes the line count. The reset tells attached views to drop the rows they
// know, so kind, count and divisor must change together between its two calls.
void CurrentJobLines::SetLines(Kind kind, int64_t lines, int32_t perRecipient) {
    beginResetModel();
    kind_ = kind;
    // A list holds at most as many lines as a row number counts.
    lineCount_ = static_cast<int>(std::clamp<int64_t>(lines, 0, std::numeric_limits<int>::max()));
    // Line divides by this value, so it must not be 0.
    perRecipient_ = std::max(perRecipient, 1);
    endResetModel();
}

// Keeps the last computed series and returns it again while the starting date text, count, waiting
// time and unit are unchanged, so a change of recipients alone costs no date arithmetic. The start
// value is not compared because it must be the parsed PeriodicSMSStartingDate. The returned
// reference holds until the next call that computes a new series.
const CurrentJobLines::Series& CurrentJobLines::SeriesOf(const DeferredDeliverySettingsRecord& schedule, double start,
                                                         int32_t count) {
    if (series_.startingDate == schedule.PeriodicSMSStartingDate && series_.count == count &&
        series_.waitingTime == schedule.WaitingTime && series_.waitingPeriod == schedule.WaitingPeriod)
        return series_;
    Series series;
    series.startingDate = schedule.PeriodicSMSStartingDate;
    series.count = count;
    series.waitingTime = schedule.WaitingTime;
    series.waitingPeriod = schedule.WaitingPeriod;
    series.times.reserve(static_cast<size_t>(count));
    try {
        double sendTime = start;
        for (int32_t k = 1; k <= count; ++k) {
            // Moved on between two messages only, so no time after the last one is computed.
            if (k > 1) sendTime = NextPeriodicSendTime(schedule, sendTime);
            series.times.push_back(sendTime);
        }
        series.complete = true;
    } catch (const std::exception&) {
        // The times computed so far stay in the series, and the unfinished state is stored as
        // well, so the same schedule does not repeat the failing calculation.
        series.complete = false;
    }
    series_ = std::move(series);
    return series_;
}

// Picks the kind of list from the schedule and returns the messages per recipient, which the
// caller needs for its total. No recipients, immediate sending, a single delivery and an
// unreadable starting date all return 1. A deferred schedule that is not single is listed as
// periodic, whatever PeriodicSMS holds.
int32_t CurrentJobLines::Show(const DeferredDeliverySettingsRecord& schedule, int32_t recipients,
                              const QString& typeName, const QString& forText) {
    typeName_ = typeName;
    forText_ = forText;
    if (recipients < 1) {
        SetLines(Kind::Immediate, 0, 1);
        return 1;
    }
    if (!schedule.UseDeferredDeliveryTime) {
        SetLines(Kind::Immediate, recipients, 1);
        return 1;
    }
    if (schedule.SingleSMS) {
        // Formatted once here because every line of a single delivery carries the same time.
        deliveryTime_ = ShownDate(schedule.SingleSMSDeliveryTime);
        SetLines(Kind::Single, recipients, 1);
        return 1;
    }
    // A periodic series; a starting date that is no date lists nothing.
    const std::optional<double> start = ParseDateText(schedule.PeriodicSMSStartingDate);
    if (!start) {
        SetLines(Kind::Periodic, 0, 1);
        return 1;
    }
    const int32_t count = WholeNumberOfText(schedule.NumberOfMessages);
    if (count < 1) {
        SetLines(Kind::Periodic, 0, 1);
        // The count goes back as it is, 0 or negative; the caller adds a message total only from 2
        // upward.
        return count;
    }
    const Series& series = SeriesOf(schedule, *start, count);
    if (!series.complete) {
        // The first recipient's lines up to the send time that could not be computed.
        SetLines(Kind::Periodic, static_cast<int64_t>(series.times.size()), count);
        // Raised after the partial list is in place. If the third of 5 times fails, 2 lines remain
        // visible, and the caller skips its captions and remarks.
        vb::Raise(vb::err::InvalidProcedureCall);
    }
    SetLines(Kind::Periodic, static_cast<int64_t>(recipients) * count, count);
    return count;
}

void UpdateCurrentJobPreview(const ClientState& state, const JobWindowView& window, CurrentJobPreviewView& preview,
                             int language) {
    try {
        CurrentJobLines& list = preview.CurrentJobList();
        // Emptied before anything that can fail, so an early error does not leave lines of the
        // previous job. It also means that no rows are on show while Show replaces the type name
        // and send times they are built from.
        list.Clear();
        // The grid's first row does not count as a recipient.
        const int32_t recipients = window.RecipientGridRows() - 1;
        int32_t messagesPerRecipient = 1;
        {
            // The inner block ends the hourglass as soon as the list is ready, before the captions
            // are set.
            ui::HourglassGuard busy;
            const QString typeName = GetSelectedSMSTypeName(window, language);
            const QString forText = QLatin1Char(' ') + GetLanguageText(language, kTextFor) + QLatin1Char(' ');
            messagesPerRecipient = list.Show(state.DeferredDeliverySettings, recipients, typeName, forText);
        }

        preview.SetCurrentRecipientsCaption(GetLanguageText(language, kTextNumberOfCurrentRecipients) +
                                            QLatin1Char(' ') + Number(recipients));

        QString frame = GetLanguageText(language, kTextCurrentJob) + QLatin1Char(' ') + Number(recipients) +
                        QLatin1Char(' ') + GetLanguageText(language, kTextRecipients);
        // The total appears only when it differs from the number of recipients: 50 recipients with
        // 3 messages each add 150. A product beyond 32 bits raises an error, which leaves this
        // caption and the remarks as they were.
        if (messagesPerRecipient >= 2)
            frame += QStringLiteral(" / ") + Number(vb::MultiplyLong(recipients, messagesPerRecipient)) +
                     QLatin1Char(' ') + GetLanguageText(language, kTextMessages);
        preview.SetCurrentJobFrameCaption(frame);

        UpdateAutoGeneratedRemarks(state, window, preview, language);
    } catch (const std::exception&) {
        // The preview keeps what it already shows; the guard has restored the pointer.
    }
}

void UpdateAutoGeneratedRemarks(const ClientState& state, const JobWindowView& window, CurrentJobPreviewView& preview,
                                int language) {
    const DeferredDeliverySettingsRecord& schedule = state.DeferredDeliverySettings;
    // The job date, recipients, SMS type and number of messages do not depend on the branches
    // below and are set for every schedule.
    preview.SetAutoGeneratedRemarkCaption(
        kLabelJobDate, RemarkCaption(language, kTextJobDate, FormatDisplayDate(GetCurrentJobDate())));
    preview.SetAutoGeneratedRemarkCaption(
        kLabelRecipients, RemarkCaption(language, kTextNumberOfRecipients, Number(GetNumberOfRecipientsOfJob(window))));
    preview.SetAutoGeneratedRemarkCaption(kLabelSMSType,
                                          RemarkCaption(language, kTextSMSType, GetJobSMSTypeValue(window, language)));
    // Blanked first so that a schedule matching none of the branches below does not keep the text
    // of an earlier one.
    preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, QString(QLatin1String("")));
    preview.SetAutoGeneratedRemarkCaption(kLabelFirstDate, QString(QLatin1String("")));

    const QString sendingType = RemarkCaption(language, kTextSendingType, GetSendingTypeText(state, language));
    if (!schedule.UseDeferredDeliveryTime) {
        preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, sendingType);
        // With immediate sending there are no dates or waiting time to show, so the three labels
        // are hidden; their captions may still hold older text.
        preview.SetAutoGeneratedRemarkVisible(kLabelFirstDate, false);
        preview.SetAutoGeneratedRemarkVisible(kLabelEndingDate, false);
        preview.SetAutoGeneratedRemarkVisible(kLabelWaitingTime, false);
    } else if (schedule.SingleSMS) {
        preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, sendingType);
        preview.SetAutoGeneratedRemarkCaption(
            kLabelFirstDate, RemarkCaption(language, kTextDeliveryDate, ShownDate(schedule.SingleSMSDeliveryTime)));
        // Shown again explicitly, since an earlier immediate job may have hidden it.
        preview.SetAutoGeneratedRemarkVisible(kLabelFirstDate, true);
        preview.SetAutoGeneratedRemarkVisible(kLabelEndingDate, false);
        preview.SetAutoGeneratedRemarkVisible(kLabelWaitingTime, false);
    } else if (schedule.PeriodicSMS) {
        preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, sendingType);
        preview.SetAutoGeneratedRemarkCaption(
            kLabelFirstDate, RemarkCaption(language, kTextStartingDate, DateOrEmpty(GetJobStartingDate(state))));
        // The ending date is derived from the schedule by GetPeriodicEndingDate, and stays blank
        // when that gives no date.
        preview.SetAutoGeneratedRemarkCaption(
            kLabelEndingDate, RemarkCaption(language, kTextEndingDate, DateOrEmpty(GetPeriodicEndingDate(state))));
        preview.SetAutoGeneratedRemarkCaption(
            kLabelWaitingTime,
            RemarkCaption(language, kTextWaitingTime,
                          schedule.WaitingTime + QLatin1Char(' ') + GetWaitingTimeUnitText(state, language)));
        preview.SetAutoGeneratedRemarkVisible(kLabelFirstDate, true);
        preview.SetAutoGeneratedRemarkVisible(kLabelEndingDate, true);
        preview.SetAutoGeneratedRemarkVisible(kLabelWaitingTime, true);
    }
    // A deferred job that is neither single nor periodic leaves labels 5 and 6 empty.

    preview.SetAutoGeneratedRemarkCaption(
        kLabelMessages,
        RemarkCaption(language, kTextNumberOfMessages, Number(GetNumberOfMessagesOfJob(state, window))));
}

}  // namespace client
