#pragma once
// Batch submission: one collection of recipients becomes one gateway transaction of the job's SMS
// type, with one send journal row per message written durably before it is sent.
// Also the small text helpers of that road: personalising a text SMS, UCS-2 hex and URL encoding.
#include <QString>
#include <cstdint>
#include <vector>

#include "sending/Recipient.h"

namespace client {

struct ClientState;
struct JobRow;
struct JobSnapshot;
class JobWindowView;

// What the batch submission reads of the main window beyond JobWindowView: the sender, the
// message inputs of each SMS type, the delivery-notification controls and the recipients grid.
// Check boxes give their value (0 clear, 1 ticked, 2 grayed).
class SubmissionWindowView {
public:
    virtual ~SubmissionWindowView() = default;
    virtual QString OriginatorText() const = 0;  // txtOriginator
    // Text SMS.
    virtual QString SMSText() const = 0;  // txtSMS (lines ending in CR LF)
    virtual int FlashingSMSValue() const = 0;
    virtual int BlinkingSMSValue() const = 0;
    virtual int ReplaceMessageValue() const = 0;
    // Operator and group logo.
    virtual QString MCCText() const = 0;
    virtual QString MNCText() const = 0;
    virtual int RandomLogoValue() const = 0;  // chkRandomLogo
    virtual QString PathLogoText() const = 0;
    // Ringtone, picture message.
    virtual QString PathRingtoneText() const = 0;
    virtual QString PictureMessageText() const = 0;
    virtual QString PathPictureMessageText() const = 0;
    // vCard.
    virtual QString VCardNameText() const = 0;
    virtual QString VCardPhoneNumberText() const = 0;
    virtual int VCardBlinkingSMSValue() const = 0;
    // Unicode text SMS.
    virtual QString UnicodeText() const = 0;
    virtual int FlashingSMSUnicodeValue() const = 0;
    virtual int ReplaceMessageUnicodeValue() const = 0;
    // WAP push picture.
    virtual QString WAPPushSMSDescriptionText() const = 0;
    virtual QString WAPPushSMSPicturePathText() const = 0;
    // Binary data.
    virtual QString MessageDataText() const = 0;
    virtual QString XSerText() const = 0;
    // Delivery notifications per SMS.
    virtual int UseOTADeliveryNotificationsValue() const = 0;
    virtual int DeliveryNotificationDeliveredValue() const = 0;
    virtual int DeliveryNotificationBufferedValue() const = 0;
    virtual int DeliveryNotificationNotDeliveredValue() const = 0;
    virtual int DeliveryNotificationAutomaticDeactivationValue() const = 0;
    virtual QString RecipientDeliveryNotificationText() const = 0;
    // The text of cell (row, col) of grdRecipients (row 0 the header; col 0 name, 1 number, 2 to 4
    // Variable1 to Variable3); the empty text outside the grid.
    virtual QString RecipientCell(int row, int col) const = 0;
};

// Hands one collection of recipients of the job to the gateway as one transaction: the account,
// the SMS type, the message inputs, the validity period and the notification options all come
// from the job's snapshot. Writes one send journal row per message (when the job is journalled)
// in one database transaction that is committed durably (synchronous=FULL) before the batch
// goes out; a recipient without a name gets the phone book's name that the snapshot took for
// its number. A referenceSecond above 0 is the newest UTC second (since 1970) that the batch's
// references carry: it is recorded in the database as the last one used (SendLock) in the same
// transaction as the rows, or in one of its own made durable likewise when the job is not
// journalled, so that no later job uses it again. Such a batch is refused while a transaction of
// the caller is open (its rows could not be made durable before they go out). A binary file of
// the job that is the open database or one of its files is refused before anything is written
// (reading it would drop the database's locks). Returns true when the gateway accepted the
// transaction; otherwise shows the error (captioned ApplicationTitle) and returns false, also
// when the component or the database failed on the way.
bool SubmitSMSBatch(ClientState& state, JobWindowView& window, const JobSnapshot& job,
                    const std::vector<Recipient>& recipients, bool perRecipientText, bool perRecipientTime,
                    int32_t jobId, int64_t referenceSecond = 0);

// The notification receiver's base address (without query): key NotificationReceiver of group
// [Service] in "SMSVantor.conf" of the program folder, by default "http://" and the service's
// web host and "/notification". A file of that name that is not a regular file or is too large
// raises vb::VbError 75 with text 1100 or 1101 of the language.
QString NotificationReceiverBaseAddress(int language);

// Raises vb::VbError 75 with text 1100 or 1101 of the job's language when the job's binary file
// (a file path, not an address) is there but is not a regular file, or when its hosts file is
// there but is not a regular file or is larger than kHostsFileBytes. A missing file is left to
// the component, as always (no payload; the built-in hosts).
void RaiseIfSendFileRefused(const JobSnapshot& job);
// The hosts file's part of it: refused when it is there but is not a regular file or is larger
// than kHostsFileBytes (the component would take the built-in hosts, or fail with error 9).
void RaiseIfHostsFileRefused(int language, const QString& hostsFile);

// The address the gateway calls when a message's state changes. The user key, the password and
// the notification number are percent-encoded.
QString BuildSMSNotificationURL(const ClientState& state, const QString& baseAddress, const QString& typeCode,
                                const QString& userKey, const QString& password, const QString& notificationNumber);

// The text personalised for one recipient's row; hasPlaceholders tells whether the text as passed
// held a placeholder.
QString ReplacePlaceholders(const ClientState& state, const JobRow& row, const QString& text, bool& hasPlaceholders);

// The same for every recipient of one job: the placeholders (in both languages, with the phone
// book's field names as they are now) are looked up once, and a text without any is given back
// as it is.
class PlaceholderReplacer {
public:
    PlaceholderReplacer(const ClientState& state, QString text);
    bool TextHasPlaceholders() const { return hasPlaceholders_; }
    QString For(const JobRow& row) const;

private:
    struct Step {
        QString placeholder;
        int col;  // of the row: 0 name, 1 number, 2-4 the variables
    };
    QString text_;
    std::vector<Step> steps_;
    bool hasPlaceholders_ = false;
};

// The text as hexadecimal UCS-2 (four upper-case digits per UTF-16 unit), at most 280 digits.
QString ConvertTextToUCS2Hex(const QString& text);
// The last four hexadecimal digits of the number, upper case, padded with "0".
QString GetHex4(int32_t code);
// Every character outside a-z, A-Z, 0-9, "." and "-" as "%" and the two hex digits of its
// Windows-1252 code.
QString URLEncode(const QString& text);

}  // namespace client
