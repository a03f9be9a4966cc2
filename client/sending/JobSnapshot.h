#pragma once
// Everything a Send reads of the window that prepares it, taken once at the confirmation: the
// recipients' rows in grid order, the selected SMS type and the message inputs, the schedule and
// the validity period, the notification options and number, the account, the batch size, the
// journalling switch and the job remarks. The job row, every batch and every journal row are
// built from it alone, so nothing done to the window while the job runs changes the job. The
// Preview reads the same type.
//
//   const JobSnapshot job = TakeJobSnapshot(state, window, inputs, GetStepsize(settings));
//   for (int32_t r = 1; r <= job.RowCount(); ++r) ... job.Row(r).number ...
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/ClientState.h"

namespace client {

class JobWindowView;
class SubmissionWindowView;

// One row of the recipients grid.
struct JobRow {
    QString name;
    QString number;
    std::array<QString, 3> variables;  // Variable1 to Variable3
    // For a row without a name of a journalled job: the name the phone book held at the
    // confirmation for its number (the journal's name of the row); empty when it held none.
    QString phonebookName;
    // The text of grid column col: 0 name, 1 number, 2 to 4 the variables; the empty text for
    // any other column.
    QString Cell(int col) const;
};

struct JobSnapshot {
    std::vector<JobRow> rows;
    // The selected option of optSMSType (0 text SMS ... 8 binary data); -1 when none is selected.
    int option = -1;
    // The user interface language at the confirmation (texts of the job row and the journal).
    int16_t language = 0;

    // Message inputs; check boxes as 0 clear, 1 ticked, 2 grayed. Multi-line texts with CR LF.
    QString smsText;         // txtSMS followed by the edition's TextSMSSuffix
    QString smsTextAsTyped;  // txtSMS alone (the journal's text of a job without placeholders)
    int flashing = 0;
    int blinking = 0;
    int replaceMessage = 0;
    QString mcc;
    QString mnc;
    QString logoFile;  // the random logo's cache file while chkRandomLogo is on, else txtPathLogo
    QString pathRingtone;
    QString pictureMessageText;
    QString pathPictureMessage;
    QString vCardName;
    QString vCardPhoneNumber;
    int vCardBlinking = 0;
    QString unicodeText;
    int flashingUnicode = 0;
    int replaceMessageUnicode = 0;
    QString wapPushDescription;
    QString wapPushPicturePath;
    QString messageData;
    QString xSer;

    // Schedule and validity. zone: the machine's time zone at the confirmation, in which every
    // time of the job is turned into the gateway's UTC (taken once, not for every message).
    DeferredDeliverySettingsRecord schedule;
    QTimeZone zone;
    int32_t lifeTimeMinutes = 0;  // 0: the gateway's default

    // Delivery notifications per message.
    int useNotifications = 0;
    int notifyDelivered = 0;
    int notifyBuffered = 0;
    int notifyNotDelivered = 0;
    int automaticDeactivation = 0;
    QString notificationNumber;
    QString notificationBaseAddress;

    // Account and run.
    QString userKey;
    QString password;
    QString originator;
    QString hostsFile;
    int stepsize = 100;
    bool saveInJournal = false;

    // Job remarks 1 to 6 (index 0 unused) and the memo.
    std::array<QString, 7> remarks{};
    QString remarksMemo;

    // Rows of the job (the grid's rows below its title row).
    int32_t RowCount() const { return static_cast<int32_t>(rows.size()); }
    // Row r (from 1, as in the grid). A row outside the job is a programming error: it raises
    // vb::VbError 9 (subscript out of range).
    const JobRow& Row(int32_t r) const;
    // The schedule: deferred when a delivery time is used, periodic when it is not a single one.
    bool Deferred() const { return schedule.UseDeferredDeliveryTime; }
    bool Periodic() const { return schedule.UseDeferredDeliveryTime && !schedule.SingleSMS; }
    // The SMS type number (1 to 9; 0 when none) and its name in the language.
    int16_t SMSType() const { return static_cast<int16_t>(option + 1); }
    QString SMSTypeName(int language) const;
    // The file the payload of the job's type is read from (logo, ringtone, picture, WAP push
    // picture); empty for the types without one.
    QString BinaryFile() const;
};

// The text of a text SMS as a Send takes it: txtSMS followed by the edition's TextSMSSuffix.
QString TextSMSWithSuffix(const SubmissionWindowView& inputs);

// Reads the window once: the grid rows through inputs.RecipientCell, the selected type and the
// account boxes through window, the message and notification inputs through inputs, the
// schedule, validity settings, language, hosts file and journalling switch of the state, the
// machine's time zone, the notification receiver's address of the installation, and the batch size given.
// For a journalled job the phone book's names of the unnamed rows' numbers (window's lookup).
JobSnapshot TakeJobSnapshot(const ClientState& state, JobWindowView& window, const SubmissionWindowView& inputs,
                            int stepsize);

}  // namespace client
