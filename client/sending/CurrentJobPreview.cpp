#include "sending/CurrentJobPreview.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>

#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "sending/DeferredDelivery.h"
#include "sending/JobValues.h"
#include "ui/Hourglass.h"
#include "vb/VbError.h"

namespace client {

namespace {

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

constexpr int kLabelJobDate = 1;
constexpr int kLabelRecipients = 2;
constexpr int kLabelMessages = 3;
constexpr int kLabelSMSType = 4;
constexpr int kLabelSendingType = 5;
constexpr int kLabelFirstDate = 6;
constexpr int kLabelEndingDate = 7;
constexpr int kLabelWaitingTime = 8;

int32_t CheckedProduct(int32_t a, int32_t b) {
    const int64_t product = static_cast<int64_t>(a) * b;
    if (product > std::numeric_limits<int32_t>::max() || product < std::numeric_limits<int32_t>::min())
        vb::Raise(vb::err::Overflow);
    return static_cast<int32_t>(product);
}

QString Number(int64_t value) {
    return QString::number(value);
}

// "<caption>: <value>"
QString RemarkCaption(int language, int textNumber, const QString& value) {
    return GetLanguageText(language, textNumber) + QStringLiteral(": ") + value;
}

QString DateOrEmpty(const std::optional<double>& value) {
    return value ? FormatDisplayDate(*value) : QString(QLatin1String(""));
}

// A schedule date text as the user reads it (a text that is no date as it stands).
QString ShownDate(const QString& text) {
    const std::optional<double> value = ParseDateText(text);
    return value ? FormatDisplayDate(*value) : text;
}

// Adds the lines of one recipient (entry: name, a blank and number; forText: " for ") and
// returns the number of messages per recipient, M.
int32_t AddRecipientLines(const DeferredDeliverySettingsRecord& schedule, CurrentJobPreviewView& preview,
                          const QString& typeName, const QString& forText, const QString& entry,
                          int32_t messagesPerRecipient) {
    if (!schedule.UseDeferredDeliveryTime) {
        preview.AddCurrentJobListItem(typeName + forText + entry);
        return messagesPerRecipient;
    }
    if (schedule.SingleSMS) {
        preview.AddCurrentJobListItem(ShownDate(schedule.SingleSMSDeliveryTime) + QStringLiteral(" / ") + typeName +
                                      forText + entry);
        return messagesPerRecipient;
    }
    // A periodic series; a starting date that is no date lists nothing for the recipient.
    const std::optional<double> start = ParseDateText(schedule.PeriodicSMSStartingDate);
    if (!start) return messagesPerRecipient;
    const int32_t count = WholeNumberOfText(schedule.NumberOfMessages);
    double sendTime = *start;
    for (int32_t k = 1; k <= count; ++k) {
        // Moved on between two messages only, so no time after the last one is computed.
        if (k > 1) sendTime = NextPeriodicSendTime(schedule, sendTime);
        preview.AddCurrentJobListItem(FormatDisplayDate(sendTime) + QStringLiteral(" / ") + typeName +
                                      QLatin1Char(' ') + Number(k) + forText + entry);
    }
    return count;
}

}  // namespace

void UpdateCurrentJobPreview(const ClientState& state, const JobWindowView& window, CurrentJobPreviewView& preview,
                             int language) {
    try {
        const DeferredDeliverySettingsRecord& schedule = state.DeferredDeliverySettings;
        preview.ClearCurrentJobList();
        const int32_t recipients = window.RecipientGridRows() - 1;
        int32_t messagesPerRecipient = 1;
        {
            ui::HourglassGuard busy;
            const QString typeName = GetSelectedSMSTypeName(window, language);
            const QString forText = QLatin1Char(' ') + GetLanguageText(language, kTextFor) + QLatin1Char(' ');
            for (int32_t r = 1; r <= recipients; ++r) {
                const QString entry =
                    preview.RecipientGridText(r, 0) + QLatin1Char(' ') + preview.RecipientGridText(r, 1);
                messagesPerRecipient =
                    AddRecipientLines(schedule, preview, typeName, forText, entry, messagesPerRecipient);
            }
        }

        preview.SetCurrentRecipientsCaption(GetLanguageText(language, kTextNumberOfCurrentRecipients) +
                                            QLatin1Char(' ') + Number(recipients));

        QString frame = GetLanguageText(language, kTextCurrentJob) + QLatin1Char(' ') + Number(recipients) +
                        QLatin1Char(' ') + GetLanguageText(language, kTextRecipients);
        if (messagesPerRecipient >= 2)
            frame += QStringLiteral(" / ") + Number(CheckedProduct(recipients, messagesPerRecipient)) +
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
    preview.SetAutoGeneratedRemarkCaption(
        kLabelJobDate, RemarkCaption(language, kTextJobDate, FormatDisplayDate(GetCurrentJobDate())));
    preview.SetAutoGeneratedRemarkCaption(
        kLabelRecipients, RemarkCaption(language, kTextNumberOfRecipients, Number(GetNumberOfRecipientsOfJob(window))));
    preview.SetAutoGeneratedRemarkCaption(kLabelSMSType,
                                          RemarkCaption(language, kTextSMSType, GetJobSMSTypeValue(window, language)));
    preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, QString(QLatin1String("")));
    preview.SetAutoGeneratedRemarkCaption(kLabelFirstDate, QString(QLatin1String("")));

    const QString sendingType = RemarkCaption(language, kTextSendingType, GetSendingTypeText(state, language));
    if (!schedule.UseDeferredDeliveryTime) {
        preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, sendingType);
        preview.SetAutoGeneratedRemarkVisible(kLabelFirstDate, false);
        preview.SetAutoGeneratedRemarkVisible(kLabelEndingDate, false);
        preview.SetAutoGeneratedRemarkVisible(kLabelWaitingTime, false);
    } else if (schedule.SingleSMS) {
        preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, sendingType);
        preview.SetAutoGeneratedRemarkCaption(
            kLabelFirstDate, RemarkCaption(language, kTextDeliveryDate, ShownDate(schedule.SingleSMSDeliveryTime)));
        preview.SetAutoGeneratedRemarkVisible(kLabelFirstDate, true);
        preview.SetAutoGeneratedRemarkVisible(kLabelEndingDate, false);
        preview.SetAutoGeneratedRemarkVisible(kLabelWaitingTime, false);
    } else if (schedule.PeriodicSMS) {
        preview.SetAutoGeneratedRemarkCaption(kLabelSendingType, sendingType);
        preview.SetAutoGeneratedRemarkCaption(
            kLabelFirstDate, RemarkCaption(language, kTextStartingDate, DateOrEmpty(GetJobStartingDate(state))));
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
