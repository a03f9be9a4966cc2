/*
 * Copies what the preparing window and the client state hold into one JobSnapshot value and
 * answers questions about that value afterwards. TakeJobSnapshot fills the rows first, then the
 * selected option, the inputs, the schedule and the account. The phone book names come last,
 * because that step needs the finished rows and the journalling switch. Row, Cell, SMSTypeName and
 * BinaryFile then work on the copied fields and ask the window nothing.
 */
#include "sending/JobSnapshot.h"

#include <QDir>

#include "foundation/EditionProfile.h"
#include "os/Folders.h"
#include "sending/BalanceQuery.h"
#include "sending/JobValues.h"
#include "sending/JobWindowView.h"
#include "sending/SubmitSMSBatch.h"
#include "sending/ValidityPeriod.h"
#include "vb/VbError.h"

namespace client {

QString JobRow::Cell(int col) const {
    switch (col) {
        case 0:
            return name;
        case 1:
            return number;
        case 2:
        case 3:
        case 4:
            // Columns 2 to 4 map to indexes 0 to 2, so column 4 gives variables[2].
            return variables[static_cast<size_t>(col - 2)];
        default:
            return QString();
    }
}

const JobRow& JobSnapshot::Row(int32_t r) const {
    // Rows count from 1 while the vector counts from 0: Row(1) is rows[0]. In an empty job
    // RowCount() is 0, so even Row(1) raises.
    if (r < 1 || r > RowCount()) vb::Raise(vb::err::SubscriptOutOfRange);
    return rows[static_cast<size_t>(r - 1)];
}

QString JobSnapshot::SMSTypeName(int language) const {
    // Without a selection SMSType() would be 0, which GetSMSTypeName takes to the edition's
    // property lookup; the test keeps that number away from it.
    return option < 0 ? QString() : GetSMSTypeName(SMSType(), language);
}

QString JobSnapshot::BinaryFile() const {
    // The cases are option indexes, one below the SMS type numbers: option 7 is SMS type 8.
    switch (option) {
        case 1:
        case 2:
            return logoFile;
        case 3:
            return pathRingtone;
        case 4:
            return pathPictureMessage;
        case 7:
            return wapPushPicturePath;
        default:
            return QString();
    }
}

QString TextSMSWithSuffix(const SubmissionWindowView& inputs) {
    ClientState scratch;  // the edition's texts read nothing of the state
    EditionContext edition(scratch);
    return inputs.SMSText() + GetReleaseVersionText(edition, kPropertyTextSMSSuffix);
}

JobSnapshot TakeJobSnapshot(const ClientState& state, JobWindowView& window, const SubmissionWindowView& inputs,
                            int stepsize) {
    JobSnapshot job;
    // The header row is not a recipient: 4 grid rows give 3. A grid without rows would give -1,
    // which the cast for reserve would turn into a huge size, hence the lower bound of 0.
    const int32_t rows = std::max(window.RecipientGridRows() - 1, 0);
    job.rows.reserve(static_cast<size_t>(rows));
    for (int32_t r = 1; r <= rows; ++r) {
        JobRow row;
        row.name = inputs.RecipientCell(r, 0);
        row.number = inputs.RecipientCell(r, 1);
        for (int v = 0; v < 3; ++v) row.variables[static_cast<size_t>(v)] = inputs.RecipientCell(r, v + 2);
        job.rows.push_back(std::move(row));
    }
    // Stops at the first selected option; when none is selected, option keeps its -1.
    for (int k = 0; k < 9 && job.option < 0; ++k)
        if (window.SMSTypeOptionChecked(k)) job.option = k;
    job.language = state.Language;
    job.zone = QTimeZone::systemTimeZone();

    job.smsTextAsTyped = inputs.SMSText();
    job.smsText = TextSMSWithSuffix(inputs);
    job.flashing = inputs.FlashingSMSValue();
    job.blinking = inputs.BlinkingSMSValue();
    job.replaceMessage = inputs.ReplaceMessageValue();
    job.mcc = inputs.MCCText();
    job.mnc = inputs.MNCText();
    // Every value but 0 selects the random logo, so a grayed box (2) counts as on. The index is
    // padded with zeros to four digits: 7 gives 0007.bmp in the program folder.
    job.logoFile =
        inputs.RandomLogoValue() != 0
            ? QDir(os::ProgramFolder())
                  .filePath(QStringLiteral("%1.bmp").arg(state.SelectedRandomLogoIndex, 4, 10, QLatin1Char('0')))
            : inputs.PathLogoText();
    job.pathRingtone = inputs.PathRingtoneText();
    job.pictureMessageText = inputs.PictureMessageText();
    job.pathPictureMessage = inputs.PathPictureMessageText();
    job.vCardName = inputs.VCardNameText();
    job.vCardPhoneNumber = inputs.VCardPhoneNumberText();
    job.vCardBlinking = inputs.VCardBlinkingSMSValue();
    job.unicodeText = inputs.UnicodeText();
    job.flashingUnicode = inputs.FlashingSMSUnicodeValue();
    job.replaceMessageUnicode = inputs.ReplaceMessageUnicodeValue();
    job.wapPushDescription = inputs.WAPPushSMSDescriptionText();
    job.wapPushPicturePath = inputs.WAPPushSMSPicturePathText();
    job.messageData = inputs.MessageDataText();
    job.xSer = inputs.XSerText();

    job.schedule = state.DeferredDeliverySettings;
    job.lifeTimeMinutes = GetValidityPeriodInMinutes(state, false);

    job.useNotifications = inputs.UseOTADeliveryNotificationsValue();
    job.notifyDelivered = inputs.DeliveryNotificationDeliveredValue();
    job.notifyBuffered = inputs.DeliveryNotificationBufferedValue();
    job.notifyNotDelivered = inputs.DeliveryNotificationNotDeliveredValue();
    job.automaticDeactivation = inputs.DeliveryNotificationAutomaticDeactivationValue();
    job.notificationNumber = inputs.RecipientDeliveryNotificationText();
    // The address is fetched for a ticked box (1) alone; for 0 or 2 it stays empty.
    if (job.useNotifications == 1) job.notificationBaseAddress = NotificationReceiverBaseAddress(state.Language);

    job.userKey = window.UserkeyText();
    job.password = window.PasswordText();
    job.originator = inputs.OriginatorText();
    job.hostsFile = GetHostsFilePath(state);
    job.stepsize = stepsize;
    job.saveInJournal = state.SaveMessagesInSendJournal;

    // Index and field number are the same here, which is why the array has seven places for six
    // remarks.
    for (int n = 1; n <= 6; ++n) job.remarks[static_cast<size_t>(n)] = window.JobRemarksText(n);
    job.remarksMemo = window.JobRemarksMemo();

    // The journal's names of unnamed rows, as the phone book has them now: an entry made or
    // renamed while the job runs does not change the rows of the job. All numbers are looked up
    // together (a job may have a hundred thousand of them), and each row keeps its name, so that
    // the batches search no table of them.
    if (job.saveInJournal) {
        QStringList unnamed;
        for (const JobRow& row : job.rows) {
            if (row.name.isEmpty()) unnamed << row.number;
        }
        if (!unnamed.isEmpty()) {
            const QHash<QString, QString> names = window.GetPhonebookNamesByNumbers(unnamed);
            for (JobRow& row : job.rows) {
                // The hash is keyed by the very text that was put into unnamed, so rows sharing a
                // number get the same name. A number it does not hold gives the empty text.
                if (row.name.isEmpty()) row.phonebookName = names.value(row.number);
            }
        }
    }
    return job;
}

}  // namespace client
