#include "sending/SubmitSMSBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <exception>
#include <limits>
#include <memory>

#include "db/DbError.h"
#include "db/StatementYield.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/EditionProfile.h"
#include "foundation/FailureReport.h"
#include "foundation/FileHelpers.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "foundation/PhoneNumbers.h"
#include "os/Folders.h"
#include "sending/BalanceQuery.h"
#include "sending/JobSnapshot.h"
#include "sending/JobValues.h"
#include "sending/JobWindowView.h"
#include "sending/SendJournal.h"
#include "sending/SendLock.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/Conversion.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace client {

namespace {

constexpr int kTextName = 234;
constexpr int kTextPhonenumber = 235;
constexpr int kTextFirstName = 213;
constexpr int kTextSalutation = 214;
constexpr int kTextGreeting = 215;

constexpr int kMaxUCS2HexDigits = 280;

// Notification type codes of optSMSType(0..8).
const char* const kNotificationTypeCodes[9] = {"2", "3", "12", "5", "4", "10", "17", "18", "6"};

bool Ticked(int value) {
    return value == 1;
}
bool NotClear(int value) {
    return value != 0;
}

// The leading number of a text as a 16-bit integer (0 when there is none).
int16_t LeadingInt16(const QString& text) {
    return vb::CInt(vb::Val(text));
}

QString Bracketed(const QString& name) {
    return QLatin1Char('<') + name + QLatin1Char('>');
}

// Empties the recipient list and releases the batch's Booster whatever happened.
class SubmissionBoosterScope {
public:
    explicit SubmissionBoosterScope(ClientState& state) : state_(state) {
        state_.SubmissionBooster = telvio112::CreateBooster();
    }
    ~SubmissionBoosterScope() {
        if (state_.SubmissionBooster) {
            try {
                state_.SubmissionBooster->DeleteAllRecipients();
            } catch (...) {
            }
        }
        state_.SubmissionBooster.reset();
    }
    SubmissionBoosterScope(const SubmissionBoosterScope&) = delete;
    SubmissionBoosterScope& operator=(const SubmissionBoosterScope&) = delete;

private:
    ClientState& state_;
};

// Whether the journal rows are on the disk yet; throws when the disk refused them, which keeps the
// request from leaving. The session asks again on its next turn while they are not (the window
// repaints meanwhile), within its time limit.
bool RowsAreOnTheDisk(db::DurableCommit& durable) {
    if (!durable.Finished()) return false;
    durable.Wait();
    return true;
}

// What a batch lets through while its journal rows wait for the database: paint and other window
// events, not the user's input, timers or sockets (their handlers would use the database that the
// batch holds in a statement).
void RepaintPendingWindows() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

// Sets the properties of the job's SMS type and runs its transaction.
void SendJobType(EditionContext& edition, const JobSnapshot& job, telvio112::Booster& booster, bool perRecipientText) {
    const auto lifeTime = static_cast<int16_t>(job.lifeTimeMinutes);
    switch (job.option) {
        case 0:
            if (!perRecipientText) booster.SetMessageData(job.smsText);
            booster.SetFlashingSMS(Ticked(job.flashing));
            booster.SetBlinkingSMS(Ticked(job.blinking));
            if (Ticked(job.replaceMessage)) booster.SetReplaceMessage(5);
            booster.SetLifeTime(lifeTime);
            booster.SendTextSMS();
            break;
        case 1:
            booster.SetMCC(LeadingInt16(job.mcc));
            booster.SetMNC(LeadingInt16(job.mnc));
            booster.SetLifeTime(lifeTime);
            booster.SetBinaryFileLocation(job.logoFile);
            booster.SendLogo();
            break;
        case 2:
            booster.SetLifeTime(lifeTime);
            booster.SetBinaryFileLocation(job.logoFile);
            booster.SendGroupLogo();
            break;
        case 3:
            booster.SetLifeTime(lifeTime);
            booster.SetBinaryFileLocation(job.pathRingtone);
            booster.SendRingtone();
            break;
        case 4:
            booster.SetLifeTime(lifeTime);
            booster.SetMessageData(job.pictureMessageText);
            booster.SetBinaryFileLocation(job.pathPictureMessage);
            booster.SendPictureMessage();
            break;
        case 5:
            booster.SetLifeTime(lifeTime);
            booster.VCard()->SetName(job.vCardName);
            booster.VCard()->SetPhoneNumber(job.vCardPhoneNumber);
            booster.SetBlinkingSMS(Ticked(job.vCardBlinking));
            booster.SendVCard();
            break;
        case 6:
            booster.SetLifeTime(lifeTime);
            booster.SetMessageData(ConvertTextToUCS2Hex(job.unicodeText));
            booster.SetXSer(NotClear(job.flashingUnicode) ? QStringLiteral("020118") : QStringLiteral("020108"));
            if (Ticked(job.replaceMessageUnicode)) booster.SetReplaceMessage(5);
            booster.SendBinaryData();
            break;
        case 7:
            booster.SetLifeTime(lifeTime);
            booster.WAPPushSettings()->SetDescription(job.wapPushDescription);
            booster.SetBinaryFileLocation(job.wapPushPicturePath);
            booster.SendWAPPushSMS();
            break;
        case 8: {
            booster.SetLifeTime(lifeTime);
            QString data = job.messageData;
            data.remove(QStringLiteral("\r\n"));
            booster.SetMessageData(data.toUpper());
            booster.SetXSer(job.xSer.toUpper());
            booster.SendBinaryData();
            break;
        }
        default:
            // The edition's hook decides; in this edition nothing is sent.
            GetReleaseVersionText(edition, kPropertyNoSMSTypeSelectedHook);
            break;
    }
}

}  // namespace

QString NotificationReceiverBaseAddress(int language) {
    const ServiceWebSite site = LoadServiceWebSite();
    // The notifications would go where the installation did not say: refused, the Send stops.
    RaiseIfFileReadRefused(language, site.file, site.failure, kConfigFileBytes);
    if (!site.notificationReceiver.isEmpty()) return site.notificationReceiver;
    return QStringLiteral("http://") + site.host + QStringLiteral("/notification");
}

void RaiseIfSendFileRefused(const JobSnapshot& job) {
    // The binary file of the type: the component reads at most what a WAP push may carry and
    // refuses a longer payload itself, so only the file's kind is checked here.
    const QString binary = job.BinaryFile();
    if (!binary.isEmpty() && vb::UCaseAscii(vb::Left(binary, 4)) != QLatin1String("HTTP")) {
        RaiseIfFileReadRefused(job.language, binary, os::CheckRegularFile(binary, std::numeric_limits<qint64>::max()),
                               std::numeric_limits<qint64>::max());
    }
    RaiseIfHostsFileRefused(job.language, job.hostsFile);
}

void RaiseIfHostsFileRefused(int language, const QString& hostsFile) {
    if (hostsFile.isEmpty()) return;
    RaiseIfFileReadRefused(language, hostsFile, os::CheckRegularFile(hostsFile, kHostsFileBytes), kHostsFileBytes);
}

QString BuildSMSNotificationURL(const ClientState& state, const QString& baseAddress, const QString& typeCode,
                                const QString& userKey, const QString& password, const QString& notificationNumber) {
    return baseAddress + QStringLiteral("?P1=") + typeCode + QStringLiteral("&P2=") + URLEncode(userKey) +
           QStringLiteral("&P3=") + URLEncode(password) +
           QStringLiteral("&SCTS=<SCTS>&DSCTS=<DSCTS>&RSN=<RSN>&DST=<DST>&RCPNT=<RCPNT>&P4=") +
           URLEncode(notificationNumber) + QStringLiteral("&P5=") + QString::number(state.Language) +
           QStringLiteral("&TRN=<TRN>");
}

bool SubmitSMSBatch(ClientState& state, JobWindowView& /*window*/, const JobSnapshot& job,
                    const std::vector<Recipient>& recipients, bool perRecipientText, bool perRecipientTime,
                    int32_t jobId, int64_t referenceSecond) {
    EditionContext edition(state);
    const int option = job.option;
    int16_t errorCode = 0;
    try {
        const bool recordSecond = referenceSecond > 0 && state.CurrentDatabase.IsOpen();
        // The journal rows are durable only when their commit is the outermost one: inside a
        // transaction of its caller they would reach the disk only with the caller's commit,
        // after the batch went out. Such a call is refused before anything is written or sent.
        if ((job.saveInJournal || recordSecond) && state.CurrentDatabase.IsOpen() &&
            state.CurrentDatabase.TransactionDepth() != 0) {
            db::Throw(db::err::EngineError,
                      QStringLiteral("The messages were not sent: their send journal rows cannot be stored "
                                     "durably while another database transaction is open."));
        }
        // The component reads the binary file of the type by hand: never the open database.
        RaiseIfOpenDatabaseFile(job.BinaryFile(), state.Language);
        // Outlives the batch's Booster, whose hook waits for it.
        db::DurableCommit durable;
        SubmissionBoosterScope scope(state);
        telvio112::Booster& booster = *state.SubmissionBooster;
        {
            ui::HourglassGuard busy;
            booster.SetHosts(job.hostsFile);
            booster.SetUserKey(job.userKey);
            booster.SetPassword(job.password);
            booster.SetOriginator(job.originator);

            QString typeCode;
            QString journalText;
            if (option >= 0) {
                typeCode = QString::fromLatin1(kNotificationTypeCodes[option]);
            } else {
                typeCode = GetReleaseVersionText(edition, kPropertyDefaultNotificationTypeCode);
            }
            const QString typeName = job.SMSTypeName(job.language);
            if (option == 0) {
                journalText = job.smsTextAsTyped;
            } else if (option == 4) {
                journalText = QLatin1Char('<') + typeName + QStringLiteral(">: ") + job.pictureMessageText;
            } else {
                journalText = Bracketed(typeName);
            }

            // The journal rows of the batch go into the database in one transaction whose commit
            // is made durable while the component prepares the request, connects and logs in; the
            // request leaves only once the rows are on the disk, so that they stay even when the
            // transaction fails or the machine loses power right after the batch went out.
            // The newest second of the references goes with them, so that the database never
            // hands out a second again that left in a reference.
            // The transaction waits for another program's write lock as it begins, the window
            // repainting meanwhile (that program may commit back to back; LockWait.h).
            if (job.saveInJournal || recordSecond) {
                const db::StatementYield repaint(state.CurrentDatabase, &RepaintPendingWindows);
                db::Transaction journal(state.CurrentDatabase, db::Durability::FullInBackground);
                if (job.saveInJournal) {
                    for (const Recipient& r : recipients) {
                        const QString text = option == 0 && perRecipientText ? r.sMessageData : journalText;
                        // An unnamed recipient gets the name the phone book held at the confirmation.
                        const QString name = r.sRecipientName.isEmpty() ? r.sPhonebookName : r.sRecipientName;
                        AddSendJournalRow(state, r.sRecipient, name, r.sTransactionReferenceNumber, text,
                                          r.sDeferredDeliveryTime, jobId);
                    }
                }
                if (recordSecond) SendLock::StoreUsedSecond(state.CurrentDatabase, referenceSecond);
                durable = journal.CommitInBackground();
            }
            booster.SetBeforeRequestHook([&durable] { return RowsAreOnTheDisk(durable); });

            // The gateway's UTC send time of each message, in the job's zone; a deferred single job
            // gives every message the same text, read once.
            QString deliveryText;
            QString deferred = FormatGatewayTimestamp(deliveryText, job.zone);
            for (const Recipient& r : recipients) {
                if (r.sDeferredDeliveryTime != deliveryText) {
                    deliveryText = r.sDeferredDeliveryTime;
                    deferred = FormatGatewayTimestamp(deliveryText, job.zone);
                }
                if (!perRecipientTime) {
                    if (perRecipientText) {
                        booster.AddRecipientEx(r.sRecipient, r.sTransactionReferenceNumber, r.sMessageData, QString());
                    } else {
                        booster.AddRecipient(r.sRecipient, r.sTransactionReferenceNumber);
                    }
                    if (!r.sDeferredDeliveryTime.isEmpty()) {
                        booster.SetDeferredDeliveryTime(deferred);
                        booster.SetTimeZone(QStringLiteral("UTC"));
                    }
                } else {
                    booster.AddRecipientEx(r.sRecipient, r.sTransactionReferenceNumber,
                                           perRecipientText ? r.sMessageData : QString(), deferred);
                    booster.SetTimeZone(QStringLiteral("UTC"));
                }
            }

            if (Ticked(job.useNotifications)) {
                const QString url = BuildSMSNotificationURL(state, job.notificationBaseAddress, typeCode, job.userKey,
                                                            job.password, job.notificationNumber);
                if (Ticked(job.notifyDelivered)) booster.SetURLDeliveryNotification(url);
                if (Ticked(job.notifyBuffered)) booster.SetURLBufferedMessageNotification(url);
                if (Ticked(job.notifyNotDelivered)) booster.SetURLNonDeliveryNotification(url);
            }

            int16_t value = 0;
            int32_t number = 0;
            QString text;
            int16_t flag = 0;
            GetReleaseVersionProperty(edition, kPropertyAffiliateNumber, value, number, text, flag);
            booster.SetAffiliateID(number);

            SendJobType(edition, job, booster, perRecipientText);
            errorCode = booster.ErrorCode();
            // Accepted means sent: the rows must be on the disk (the hook has waited for them).
            if (errorCode == 1) durable.Wait();
        }
    } catch (const std::exception& e) {
        ShowErrorOccurred(state, e);
        return false;
    }
    if (errorCode != 1) {
        ShowErrorOccurred(state, GetGatewayErrorText(state.Language, errorCode));
        return false;
    }
    return true;
}

PlaceholderReplacer::PlaceholderReplacer(const ClientState& state, QString text) : text_(std::move(text)) {
    steps_.push_back({GetLanguageText(kLanguageEnglish, kTextName), 0});
    steps_.push_back({GetLanguageText(kLanguageGerman, kTextName), 0});
    steps_.push_back({GetLanguageText(kLanguageEnglish, kTextPhonenumber), 1});
    steps_.push_back({GetLanguageText(kLanguageGerman, kTextPhonenumber), 1});
    for (int field = 1; field <= 3; ++field) {
        for (int language : {kLanguageEnglish, kLanguageGerman}) {
            steps_.push_back({Bracketed(state.PhonebookVariableFieldName[language][field]), field + 1});
        }
    }
    const int builtIn[3] = {kTextFirstName, kTextSalutation, kTextGreeting};
    for (int field = 1; field <= 3; ++field) {
        for (int language : {kLanguageEnglish, kLanguageGerman}) {
            steps_.push_back({Bracketed(GetLanguageText(language, builtIn[field - 1])), field + 1});
        }
    }
    // An empty placeholder (a missing table text or field name) would match everywhere.
    std::erase_if(steps_, [](const Step& step) { return step.placeholder.isEmpty(); });
    // The same placeholders as these steps: a text without any stays as it is.
    hasPlaceholders_ = TextContainsPlaceholder(state, text_);
}

QString PlaceholderReplacer::For(const JobRow& row) const {
    if (!hasPlaceholders_) return text_;
    QString result = text_;
    for (const Step& step : steps_) result.replace(step.placeholder, row.Cell(step.col), Qt::CaseSensitive);
    return result;
}

QString ReplacePlaceholders(const ClientState& state, const JobRow& row, const QString& text, bool& hasPlaceholders) {
    const PlaceholderReplacer replacer(state, text);
    hasPlaceholders = replacer.TextHasPlaceholders();
    return replacer.For(row);
}

QString GetHex4(int32_t code) {
    const QString hex = QString::number(static_cast<uint32_t>(code), 16).toUpper();
    return (QStringLiteral("0000") + hex).right(4);
}

QString ConvertTextToUCS2Hex(const QString& text) {
    QString hex;
    for (QChar unit : text) {
        hex += GetHex4(static_cast<int16_t>(unit.unicode()));
        if (hex.size() >= kMaxUCS2HexDigits) break;
    }
    return hex.left(kMaxUCS2HexDigits);
}

QString URLEncode(const QString& text) {
    static const QString kPlain = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-");
    QString result;
    for (QChar ch : text) {
        if (kPlain.contains(ch, Qt::CaseSensitive)) {
            result += ch;
            continue;
        }
        int code = vb::UnicodeToCp1252(ch.unicode());
        if (code < 0) code = '?';
        result += QLatin1Char('%') + QStringLiteral("%1").arg(code & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

}  // namespace client
