/*
 * Carries out gateway transactions for a host that sets properties on an object and then calls a
 * sending or inquiring method. Such a method gives a two-digit code to RunTransaction, which
 * admits one transaction at a time and has ExecuteRequest copy the properties into a record, check
 * it, serialise it and pass it to RunGatewaySession. SendDataWithWinsockControlNew joins at that
 * last step with a request text of its own. The outcome stays in errorCode_, from which
 * ErrorDescription makes its text. Recipients and settings outlive a transaction, so the next one
 * uses them again.
 */
#include "telvio112/Booster.h"

#include <QByteArray>
#include <QRegularExpression>
#include <new>

#include "AccountFile.h"
#include "ComponentConfig.h"
#include "GatewaySession.h"
#include "Lzss3.h"
#include "PayloadSources.h"
#include "ReplyInterpretation.h"
#include "RequestRecord.h"
#include "RequestValidation.h"
#include "os/FileSystem.h"
#include "tcp/TcpLibrary.h"
#include "telvio112/ErrorNumbers.h"
#include "telvio112/GatewayConstants.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

// Visual Basic's run-time error number for an object variable that holds nothing.
constexpr int kObjectNotSetError = 91;
// Visual Basic's number for an internal error, used by AsMemberCall for standard exceptions that
// have no closer match.
constexpr int kInternalError = 51;

[[noreturn]] void RaiseObjectNotSet() {
    throw vb::VbError(kObjectNotSetError, QStringLiteral("Object variable or With block variable not set"));
}

// Passes the pointer on, or raises error 91 when it is null. The result shares ownership, so the
// object lives on while the caller uses it, even if the member it came from is replaced.
template <typename T>
std::shared_ptr<T> Required(std::shared_ptr<T> value) {
    if (!value) RaiseObjectNotSet();
    return value;
}

// Runs a member's work so that every failure reaches the caller as a run-time error.
template <typename F>
auto AsMemberCall(F&& work) -> decltype(work()) {
    // The order of the handlers matters: a VbError leaves with its own number, and bad_alloc must
    // be caught before its base std::exception, or running out of memory would be reported as
    // error 51.
    try {
        return work();
    } catch (const vb::VbError&) {
        throw;
    } catch (const std::bad_alloc&) {
        vb::Raise(vb::err::OutOfMemory);
    } catch (const std::exception&) {
        throw vb::VbError(kInternalError, QStringLiteral("Internal error"));
    }
}

// Request text goes out in code page 1252, one byte for each character, so lengths taken after
// this call are byte lengths.
QByteArray Bytes(const QString& text) {
    return vb::ToCp1252(text);
}

// The service's web address (a host name without scheme) that the texts of codes 25 and 26 name:
// the key ServiceWebAddress of the component's configuration file, else the default.
QString ServiceWebAddress() {
    const QString fallback = QStringLiteral("www.telvio112.invalid");
    // The file is read anew on each call and not through ComponentConfig::Current(), so an edited
    // address shows in the next error text. An unreadable file gives the default.
    const os::FileRead read = os::ReadRegularFile(ComponentConfig::FilePath(), kConfigFileReadLimit);
    if (!read.Ok()) return fallback;
    const QString text = vb::FromUtf8OrCp1252(read.bytes);
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        if (!vb::EqualsIgnoreCaseAscii(line.left(equals).trimmed(), QStringLiteral("ServiceWebAddress"))) continue;
        const QString value = line.mid(equals + 1).trimmed();
        // The first non-empty value wins. A line that has the key but no value is passed over and
        // the search goes on.
        if (!value.isEmpty()) return value;
    }
    return fallback;
}

// The machine's network hardware address as the session's TCP library gives it, or empty when
// it cannot be found.
QByteArray PhysicalAddress(tcp::TcpLibrary& library) {
    // Filled with blanks, not zeros, so that a zero byte found later can only have been written by
    // the library call.
    QByteArray buffer(512, ' ');
    if (library.InetGetPhysicalAddressA(buffer.data(), static_cast<int32_t>(buffer.size())) == 0) return {};
    // The address is the text before the first zero byte. Without a terminator the length is
    // unknown, and the result is empty as if no address had been found.
    const qsizetype end = buffer.indexOf('\0');
    return end < 0 ? QByteArray() : buffer.left(end);
}

}  // namespace

// Marks the object as running a transaction for as long as it lives; refuses a second one.
class Booster::TransactionGuard {
public:
    // Throws before the flag is touched. A constructor that throws gets no destructor call, so the
    // refused second transaction leaves the flag of the running one set.
    explicit TransactionGuard(Booster& booster) : booster_(booster) {
        if (booster_.transactionRunning_) {
            throw vb::VbError(kTransactionRunningError,
                              QStringLiteral("A transaction of this object is still running"));
        }
        booster_.transactionRunning_ = true;
    }
    // Runs on a normal return and on an exception alike, so a failed transaction does not block
    // the object for good.
    ~TransactionGuard() { booster_.transactionRunning_ = false; }
    // A copy would clear the flag when it goes, while the first guard still stands for a running
    // transaction.
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

private:
    Booster& booster_;
};

Booster::Booster() : Booster(nullptr) {}

// Takes ownership of the session given; with a null one, as from the default constructor,
// Session() makes it at first need. The four settings objects exist from the start, so the host
// can use their getters at once.
Booster::Booster(std::unique_ptr<GatewaySession> session) : session_(std::move(session)) {
    notificationInquirySettings_ = std::make_shared<cNotificationInquirySettings>();
    messageWaitingIndicationSettings_ = std::make_shared<cMWISettings>();
    wapPushSettings_ = std::make_shared<cWAPPushSettings>();
    vCard_ = std::make_shared<cVCard>();
}

Booster::~Booster() {
    // The session goes first, while the other members still exist, whatever their order of
    // declaration.
    session_.reset();
    recipients_.clear();
    inquiryReferences_.clear();
}

// Hands out the shared object itself: a change made through this pointer enters the next request
// without a call of SetVCard. The other three settings getters work the same way.
std::shared_ptr<cVCard> Booster::VCard() const {
    return vCard_;
}
// Null raises error 91 before the assignment, so the card held so far stays. The other settings
// setters keep the same rule, which is why ExecuteRequest can count on these objects.
void Booster::SetVCard(std::shared_ptr<cVCard> value) {
    vCard_ = Required(std::move(value));
}
std::shared_ptr<cNotificationInquirySettings> Booster::NotificationInquirySettings() const {
    return notificationInquirySettings_;
}
void Booster::SetNotificationInquirySettings(std::shared_ptr<cNotificationInquirySettings> value) {
    notificationInquirySettings_ = Required(std::move(value));
}
std::shared_ptr<cMWISettings> Booster::MessageWaitingIndicationSettings() const {
    return messageWaitingIndicationSettings_;
}
void Booster::SetMessageWaitingIndicationSettings(std::shared_ptr<cMWISettings> value) {
    messageWaitingIndicationSettings_ = Required(std::move(value));
}
std::shared_ptr<cWAPPushSettings> Booster::WAPPushSettings() const {
    return wapPushSettings_;
}
void Booster::SetWAPPushSettings(std::shared_ptr<cWAPPushSettings> value) {
    wapPushSettings_ = Required(std::move(value));
}

int32_t Booster::AffiliateID() const {
    return affiliateID_;
}
void Booster::SetAffiliateID(int32_t value) {
    affiliateID_ = value;
}
// Returns nothing itself: the answer is the code left in ErrorCode, for example 29 for an
// authorization that is pending or 31 for one already given.
void Booster::CheckOriginatorAuthorization() {
    RunTransaction("20");
}
// ExecuteRequest gives the session a copy of this text, so what a run does to its hosts argument
// does not come back here.
void Booster::SetHosts(const QString& value) {
    hosts_ = value;
}
QString Booster::Hosts() const {
    return hosts_;
}
QString Booster::IP() const {
    return ip_;
}
void Booster::SetIP(const QString& value) {
    ip_ = value;
}
void Booster::SetLifeTime(int16_t value) {
    lifeTime_ = value;
}
int16_t Booster::LifeTime() const {
    return lifeTime_;
}
void Booster::SetOriginatorUnlockCode(const QString& value) {
    originatorUnlockCode_ = value;
}
QString Booster::OriginatorUnlockCode() const {
    return originatorUnlockCode_;
}
void Booster::SendOriginatorUnlockCode() {
    RunTransaction("18");
}
void Booster::SendWAPPushSMS() {
    RunTransaction("17");
}
void Booster::UnlockOriginator() {
    RunTransaction("19");
}

// Sends a request text that the host has built. The property values, the account files,
// ValidateRequest and the compression of ExecuteRequest play no part; the credentials are used as
// given.
int16_t Booster::SendDataWithWinsockControlNew(const QString& sSMSData, const QString& sUserkey,
                                               const QString& sPassword, const QString& sMethod, int16_t nTimeOut,
                                               QString& sErrorDescription, QString& sHostsFile) {
    // Comes before the assignments below, so a call refused because another transaction is running
    // leaves that one's credentials and time limit alone.
    TransactionGuard guard(*this);
    return AsMemberCall([&]() {
        userKey_ = sUserkey;
        password_ = sPassword;
        timeOut_ = nTimeOut;
        // The host's own request text: what it asks for, and so how long its reply may be, is not
        // known here; the reply is taken up to the component's limit.
        Session().SetFinalReplyLimit(constants::kMaxReplyLength);
        const int16_t code =
            RunGatewaySession(Bytes(sSMSData), sUserkey, sPassword, sMethod, nTimeOut, sErrorDescription, sHostsFile);
        // RunGatewaySession has already stored the session's own ErrorCode; the returned code has
        // the last word, so ErrorCode and the return value agree.
        errorCode_ = code;
        return code;
    });
}

// Counts only when both the file location and the hex text are empty; see the choice of payload in
// ExecuteRequest.
void Booster::SetBinaryFileData(const QString& value) {
    binaryFileData_ = value;
}
QString Booster::BinaryFileData() const {
    return binaryFileData_;
}
// Counts only when the file location is empty, and then goes before the direct data.
void Booster::SetBinaryFileDataHex(const QString& value) {
    binaryFileDataHex_ = value;
}
QString Booster::BinaryFileDataHex() const {
    return binaryFileDataHex_;
}

// The text is fetched after the transaction has ended. A code other than 1 throws nothing, so the
// host must look at ErrorCode to know whether the inquiry succeeded.
QString Booster::InquireDeliveryNotifications() {
    RunTransaction("08");
    return vb::FromCp1252(NotificationText());
}

void Booster::SetReplaceMessage(int16_t value) {
    // Out-of-range values are moved to the nearer limit and not refused: 9 becomes 7, 0 and
    // negative numbers become 1.
    replaceMessage_ = value > 7 ? 7 : (value < 1 ? 1 : value);
}
int16_t Booster::ReplaceMessage() const {
    return replaceMessage_;
}
void Booster::SendGroupLogo() {
    RunTransaction("12");
}
void Booster::SendMessageWaitingIndication() {
    RunTransaction("13");
}
void Booster::SendPing() {
    RunTransaction("14");
}
void Booster::SendStealthPing() {
    RunTransaction("15");
}
void Booster::SendVCard() {
    RunTransaction("10");
}

// Appends without a check, so a number added twice is held twice. The entry stays after a
// transaction, and a second send uses the same list until DeleteAllRecipients is called.
void Booster::AddRecipientEx(const QString& sRecipient, const QString& sTransactionReferenceNumber,
                             const QString& sMessageData, const QString& sDeferredDeliveryTime) {
    recipients_.push_back({sRecipient, sTransactionReferenceNumber, sMessageData, sDeferredDeliveryTime});
}
void Booster::AddRecipient(const QString& sRecipient, const QString& sTransactionReferenceNumber) {
    // Leaves the recipient's own text and delivery time empty.
    recipients_.push_back({sRecipient, sTransactionReferenceNumber, QString(), QString()});
}
// The references form a list apart from the recipients, and DeleteAllRecipients does not clear it.
// They stay after an inquiry, so the next one names them again.
void Booster::AddTransRefNumberForNotificationInquiry(const QString& sTransactionReferenceNumber) {
    inquiryReferences_.push_back({sTransactionReferenceNumber});
}

QString Booster::BinaryFileLocation() const {
    return binaryFileLocation_;
}
// A non-empty location takes precedence over both data properties, so it must be set back to empty
// before those can count.
void Booster::SetBinaryFileLocation(const QString& value) {
    binaryFileLocation_ = value;
}
bool Booster::BlinkingSMS() const {
    return blinkingSMS_;
}
void Booster::SetBlinkingSMS(bool value) {
    blinkingSMS_ = value;
}

// Although it reads like a property, each call runs a whole transaction and replaces ErrorCode.
// After a code other than 1 it still returns CreditBalance(), so the code must be checked first.
double Booster::Credits() {
    RunTransaction("01");
    return CreditBalance();
}

void Booster::SetDeferredDeliveryTime(const QString& sDDMMYYYYHHmmss) {
    deferredDeliveryTime_ = sDDMMYYYYHHmmss;
}
QString Booster::DeferredDeliveryTime() const {
    return deferredDeliveryTime_;
}
void Booster::DeleteAllRecipients() {
    recipients_.clear();
}
int16_t Booster::ErrorCode() const {
    return errorCode_;
}

// Builds the text from the present errorCode_ at each call. Codes outside 1 to 31 give an empty
// string.
QString Booster::ErrorDescription() const {
    switch (errorCode_) {
        case 1:
            return QStringLiteral("Ok");
        case 2:
            // The second half is the text that the session wrote into connectErrorText_ when
            // ExecuteRequest ran it.
            return QStringLiteral("Connect failed / ") + connectErrorText_;
        case 3:
            return QStringLiteral("Authorization failed");
        case 4:
            return QStringLiteral("Binaryfile not found");
        case 5:
            return QStringLiteral("Not enough Credits available");
        case 6:
            return QStringLiteral("Timeout Error");
        case 7:
            return QStringLiteral("Transmissionerror try again");
        case 8:
            return QStringLiteral("Invalid UserKey");
        case 9:
            return QStringLiteral("Invalid Password");
        case 10:
            return QStringLiteral("Invalid Originator");
        case 11:
            return QStringLiteral("Invalid MessageData");
        case 12:
            return QStringLiteral("Invalid BinaryData");
        case 13:
            return QStringLiteral("Invalid BinaryFile");
        case 14:
            return QStringLiteral("Invalid MCC");
        case 15:
            return QStringLiteral("Invalid MNC");
        case 16:
            return QStringLiteral("Invalid xSer");
        case 17:
            return QStringLiteral("Invalid URLBufferedMessageNotification");
        case 18:
            return QStringLiteral("Invalid URLDeliveryNotification");
        case 19:
            return QStringLiteral("Invalid URLNonDeliveryNotification");
        case 20:
            return QStringLiteral("Missing Recipient");
        case 21:
            return QStringLiteral("Missing BinaryData");
        case 22:
            return QStringLiteral("Invalid DeferredDeliveryTime");
        case 23:
            return QStringLiteral("Missing TransactionReferenceNumber");
        case 24:
            return QStringLiteral("Service temporary not available");
        case 25:
            return QStringLiteral("Userbarring active, unable to process transaction, please contact ") +
                   ServiceWebAddress();
        case 26:
            return QStringLiteral("Not authorized for this operation, please contact ") + ServiceWebAddress();
        case 27:
            return QStringLiteral("Message too long");
        case 28:
            return QStringLiteral("No Originator Restrictions");
        case 29:
            return QStringLiteral("Originator Authorization Pending");
        case 30:
            return QStringLiteral("Originator not Authorized");
        case 31:
            return QStringLiteral("Originator already Authorized");
        default:
            return QString();
    }
}

void Booster::SetOriginator(const QString& value) {
    originator_ = value;
}
QString Booster::Originator() const {
    return originator_;
}
QString Booster::PasswordFileLocation() const {
    return passwordFileLocation_;
}
// The file is read at each transaction, not here. Its non-empty values replace UserKey and
// Password in the object and stay there afterwards.
void Booster::SetPasswordFileLocation(const QString& value) {
    passwordFileLocation_ = value;
}
void Booster::SendBinaryData() {
    RunTransaction("06");
}
void Booster::SendLogo() {
    RunTransaction("03");
}
void Booster::SendPictureMessage() {
    RunTransaction("04");
}
void Booster::SendRingtone() {
    RunTransaction("05");
}
// Applies from the next transaction on: RunGatewaySession puts back the limit it started with, so
// a value set while a session runs does not last. UserKey and Password behave in the same way.
void Booster::SetTimeOut(int16_t value) {
    timeOut_ = value;
}
int16_t Booster::TimeOut() const {
    return timeOut_;
}
void Booster::SetTimeZone(const QString& value) {
    timeZone_ = value;
}
QString Booster::TimeZone() const {
    return timeZone_;
}
void Booster::SetURLDeliveryNotification(const QString& value) {
    urlDeliveryNotification_ = value;
}
QString Booster::URLDeliveryNotification() const {
    return urlDeliveryNotification_;
}
void Booster::SetURLBufferedMessageNotification(const QString& value) {
    urlBufferedMessageNotification_ = value;
}
QString Booster::URLBufferedMessageNotification() const {
    return urlBufferedMessageNotification_;
}
QString Booster::MessageData() const {
    return messageData_;
}
void Booster::SetMessageData(const QString& value) {
    messageData_ = value;
}
bool Booster::FlashingSMS() const {
    return flashingSMS_;
}
void Booster::SetFlashingSMS(bool value) {
    flashingSMS_ = value;
}
void Booster::SetMCC(int16_t value) {
    mcc_ = value;
}
int16_t Booster::MCC() const {
    return mcc_;
}
int16_t Booster::MNC() const {
    return mnc_;
}
void Booster::SetMNC(int16_t value) {
    mnc_ = value;
}
void Booster::SetPassword(const QString& value) {
    password_ = value;
}
QString Booster::Password() const {
    return password_;
}
void Booster::SendRandomLogo() {
    RunTransaction("07");
}
void Booster::SendTextSMS() {
    RunTransaction("02");
}
void Booster::SetURLNonDeliveryNotification(const QString& value) {
    urlNonDeliveryNotification_ = value;
}
QString Booster::URLNonDeliveryNotification() const {
    return urlNonDeliveryNotification_;
}
void Booster::SetUserKey(const QString& value) {
    userKey_ = value;
}
QString Booster::UserKey() const {
    return userKey_;
}
QString Booster::XSer() const {
    return xSer_;
}
void Booster::SetXSer(const QString& value) {
    xSer_ = value;
}

// The hook is handed to the session at the start of each run, so a new one takes effect with the
// next run.
void Booster::SetBeforeRequestHook(std::function<bool()> hook) {
    beforeRequest_ = std::move(hook);
}

// The common path of the methods that name a method code. The code that results is stored and not
// returned, so callers read it from ErrorCode.
void Booster::RunTransaction(const char* methodCode) {
    TransactionGuard guard(*this);
    const int16_t code = AsMemberCall([&]() { return ExecuteRequest(QString::fromLatin1(methodCode)); });
    // Reached only when nothing was thrown. After an exception errorCode_ keeps what
    // RunGatewaySession took back from the session, or its old value when the failure came before
    // that.
    errorCode_ = code;
}

// Gathers the values, checks them, encodes the request and sends it. The result is either the
// verdict of the check or the code of the session.
int16_t Booster::ExecuteRequest(const QString& methodCode) {
    RequestValues values;
    values.AffiliateID = affiliateID_;
    values.Originator = Bytes(originator_);
    values.Recipients.reserve(recipients_.size());
    // Recipients, references and message text are copied before a possible download. What the host
    // changes in them during the wait therefore does not enter this request, unlike the settings
    // read further down.
    for (const Recipient& r : recipients_) {
        values.Recipients.push_back({Bytes(r.sRecipient), Bytes(r.sTransactionReferenceNumber), Bytes(r.sMessageData),
                                     Bytes(r.sDeferredDeliveryTime)});
    }
    values.InquiryReferences.reserve(inquiryReferences_.size());
    for (const TransactionReferenceNumber& t : inquiryReferences_) {
        values.InquiryReferences.push_back(Bytes(t.sTransactionReferenceNumber));
    }
    values.MessageData = Bytes(messageData_);

    // The payload: downloaded or read from the location, else the hex text or the direct data.
    // A download processes the host's events while it waits: the values below are read after it.
    if (!binaryFileLocation_.isEmpty()) {
        // The copy keeps the location steady for the whole download, since a host event may set
        // the property meanwhile.
        const QString location = binaryFileLocation_;
        values.BinaryFileLocation = Bytes(location);
        // Exactly one source is used: with a location, hex text and direct data all set, only the
        // location counts, and the others are not joined to it or tried after it.
        values.BinaryData = IsHttpLocation(location) ? DownloadFileOverHttp(location) : ReadBinaryFile(location);
    } else if (!binaryFileDataHex_.isEmpty()) {
        values.BinaryData = HexStringToBinary(Bytes(binaryFileDataHex_));
    } else {
        values.BinaryData = Bytes(binaryFileData_);
    }

    values.FlashingSMS = flashingSMS_;
    values.BlinkingSMS = blinkingSMS_;
    values.MCC = mcc_;
    values.MNC = mnc_;
    values.XSer = Bytes(xSer_);
    values.URLBufferedMessageNotification = Bytes(urlBufferedMessageNotification_);
    values.URLDeliveryNotification = Bytes(urlDeliveryNotification_);
    values.URLNonDeliveryNotification = Bytes(urlNonDeliveryNotification_);
    values.TimeZone = Bytes(timeZone_);
    values.ReplaceMessage = replaceMessage_;
    values.DeferredDeliveryTime = Bytes(deferredDeliveryTime_);

    // The local pointer keeps the settings object alive while its fields are copied, even if the
    // property is given another object.
    const auto inquiry = Required(notificationInquirySettings_);
    values.NotificationInquiryFormat = inquiry->Format();
    values.NotificationInquirySeparator = Bytes(inquiry->Separator());
    const auto vCard = Required(vCard_);
    values.VCardName = Bytes(vCard->Name());
    values.VCardPhoneNumber = Bytes(vCard->PhoneNumber());
    const auto mwi = Required(messageWaitingIndicationSettings_);
    values.VoiceIndication = mwi->VoiceIndication();
    values.FaxIndication = mwi->FaxIndication();
    values.EmailIndication = mwi->EmailIndication();
    values.OtherIndication = mwi->OtherIndication();
    values.CountVoiceMessages = mwi->CountVoiceMessages();
    values.CountFaxMessages = mwi->CountFaxMessages();
    values.CountEmailMessages = mwi->CountEmailMessages();
    values.CountOtherMessages = mwi->CountOtherMessages();
    values.StoreMessage = mwi->StoreMessage();

    // The credentials may come from account files; they stay in the object and never enter the
    // record.
    ApplyAccountFiles(passwordFileLocation_, userKey_, password_);

    // Calls Session() and so creates the session if there is none yet; a request that is refused
    // below may thus already have made one.
    values.PhysicalAddress = PhysicalAddress(Session().Transport());
    values.LifeTime = lifeTime_;
    values.IP = Bytes(ip_);
    values.OriginatorUnlockCode = Bytes(originatorUnlockCode_);
    const auto wapPush = Required(wapPushSettings_);
    values.WAPPushURL = Bytes(wapPush->URL());
    values.WAPPushDescription = Bytes(wapPush->Description());
    // A local copy, because the session takes the hosts by a reference it can write to and hosts_
    // must keep the host's setting.
    QString hostsFile = hosts_;

    const QByteArray method = methodCode.toLatin1();
    const RequestRecord record = BuildRequestRecord(values, method);

    // The check comes before serialising and compressing, so that a refused request (a huge
    // payload, say) costs nothing more; it reads only the record and the credentials.
    const int16_t verdict = ValidateRequest({userKey_, password_, binaryFileLocation_}, record);
    // 1 means the request may go out. Another verdict ends here without a session run and becomes
    // ErrorCode: a 20, for instance, reads "Missing Recipient".
    if (verdict != 1) return verdict;

    QByteArray request = PutAllPropertiesIntoString(record);
    // A request of method 17 that carries binary data goes out as serialised, without a marker.
    // The others are compressed first and then get the marker in front; in the reverse order the
    // marker itself would be compressed and could not be recognised.
    if (!(method == "17" && !record.BinaryData.isEmpty())) {
        Lzss3Compress(request);
        request.prepend(constants::kMarkerLzss3.data(), static_cast<qsizetype>(constants::kMarkerLzss3.size()));
    }
    // The reply is taken only as long as this request can use it.
    Session().SetFinalReplyLimit(
        static_cast<int32_t>(FinalReplyLimit(record.InquiryReferences, record.NotificationInquirySeparator)));
    return RunGatewaySession(request, userKey_, password_, methodCode, timeOut_, connectErrorText_, hostsFile);
}

// Made at first need and then kept, so later transactions of the object use the same session.
GatewaySession& Booster::Session() {
    if (!session_) session_ = std::make_unique<GatewaySession>();
    return *session_;
}

// Runs the session for both ways of sending and brings its state back into the object, whether it
// returns or throws.
int16_t Booster::RunGatewaySession(const QByteArray& request, const QString& userKey, const QString& password,
                                   const QString& method, int16_t timeOut, QString& connectErrorText,
                                   QString& hostsFile) {
    GatewaySession& session = Session();
    session.SetBeforeRequest(beforeRequest_);
    // The session keeps the object's ErrorCode in step: a run-time error leaves the code as it
    // stood when the error struck. It stores its credentials and time limit in the object.
    session.SetErrorCode(errorCode_);
    // Copies are needed because the arguments may refer to userKey_ and password_ themselves,
    // which the host can change while the session runs. The session and the write-back below then
    // see the same values.
    const QString key = userKey;
    const QString pass = password;
    auto takeBack = [&]() {
        userKey_ = key;
        password_ = pass;
        timeOut_ = timeOut;
        errorCode_ = session.ErrorCode();
    };
    int16_t code = 0;
    try {
        code = session.SendDataWithWinsockControlNew(request, Bytes(key), Bytes(pass), method.toLatin1(), timeOut,
                                                     connectErrorText, hostsFile);
    } catch (...) {
        // The state is taken back before the exception goes on unchanged, so that AsMemberCall can
        // translate it and the host still finds the right ErrorCode.
        takeBack();
        throw;
    }
    takeBack();
    return code;
}

}  // namespace telvio112
