#pragma once
// Booster: the public class of the gateway client component. A host creates one (see
// BoosterFactory.h), sets its properties, adds recipients or inquiry references, and calls one
// transaction member. The member runs one complete gateway transaction synchronously on the
// calling thread and leaves its result in ErrorCode (1 = success) and ErrorDescription.
//
// Expected failures (local validation, no reachable host, any gateway reply, a gateway that
// stops answering) never throw: they become codes. An unexpected run-time failure inside a member
// (a failed HTTP download of the payload, a broken reply, exhausted memory) throws vb::VbError
// with the run-time error number and text; ErrorCode then keeps the value it had. The numbers
// that the component defines itself are named in ErrorNumbers.h (kDownloadFailedError for a
// payload that could not be downloaded).
//
// Properties and both lists are kept across transactions; nothing is reset when a transaction
// starts. Texts are QString at this interface; the request itself is built from their
// Windows-1252 bytes, and the binary payload properties hold one character per byte.
//
// A transaction yields to the host's event handlers while it waits. Starting a second
// transaction on the same object from such a handler is refused with vb::VbError
// kTransactionRunningError (ErrorNumbers.h); another object may run one meanwhile. The credit balance and the notification text are per thread:
// every Booster on one thread reads and overwrites the same pair.
//
// The host may hold the request back until something of its own is done (its record of the
// messages is on the disk, say): SetBeforeRequestHook sets a function that every later gateway
// session of this object asks, after the login succeeded and before the first byte of the
// request is written, whether the request may go; the component has already gathered, checked
// and compressed the request, connected and logged in, so the host's work may run meanwhile (on
// another thread) and the hook only looks whether it is done. It returns false while it is not:
// the session asks again on each of its later turns (sleeping and yielding between them as it
// does while it waits for the gateway), and the wait counts against TimeOut like every other
// step of the session: when the limit passes, the transaction ends with ErrorCode 6 ("Timeout
// Error") and nothing of the request is sent. It returns true to let the request go (not asked
// again in that session; a hook that took so long that the limit passed meanwhile also ends with
// 6). When the hook throws, nothing of the request is sent: the connection is closed and the
// exception reaches the caller of the member (a vb::VbError, and the host's own error types
// derived from it, pass unchanged; any other exception becomes vb::VbError 51), and ErrorCode is
// left as any run-time error leaves it. A transaction that ends before the request (refused
// locally or at the login, no host) does not call it. The hook should return at once; it must
// not start a transaction on this object.
//
// A BinaryFileLocation that begins with "http" or "https" (in any case) is downloaded (by libcurl,
// through the proxy the user's http_proxy / https_proxy name) while the member waits in a local
// event loop, which needs an application object: the host must create a
// QCoreApplication (or QGuiApplication, QApplication) before such a transaction. Without one the
// member throws vb::VbError whose text says that the application object is missing; nothing is
// sent. Every other transaction works without an application object.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "telvio112/ErrorNumbers.h"  // the numbers of the component's own run-time errors
#include "telvio112/SettingsClasses.h"
#include "vb/VbError.h"  // the run-time errors the members throw

class QByteArray;

namespace telvio112 {

class GatewaySession;

// One entry of the recipients list; empty texts are left out of the request.
struct Recipient {
    QString sRecipient;
    QString sTransactionReferenceNumber;
    QString sMessageData;
    QString sDeferredDeliveryTime;
};

// One entry of the notification-inquiry list: a transaction reference, or a recipient number
// when the inquiry format is 101.
struct TransactionReferenceNumber {
    QString sTransactionReferenceNumber;
};

class Booster {
public:
    Booster();
    virtual ~Booster();
    Booster(const Booster&) = delete;
    Booster& operator=(const Booster&) = delete;

    // Settings objects. Setting one to nothing is refused (vb::VbError 91).
    std::shared_ptr<cVCard> VCard() const;
    void SetVCard(std::shared_ptr<cVCard> value);
    std::shared_ptr<cNotificationInquirySettings> NotificationInquirySettings() const;
    void SetNotificationInquirySettings(std::shared_ptr<cNotificationInquirySettings> value);
    std::shared_ptr<cMWISettings> MessageWaitingIndicationSettings() const;
    void SetMessageWaitingIndicationSettings(std::shared_ptr<cMWISettings> value);
    std::shared_ptr<cWAPPushSettings> WAPPushSettings() const;
    void SetWAPPushSettings(std::shared_ptr<cWAPPushSettings> value);

    int32_t AffiliateID() const;
    void SetAffiliateID(int32_t value);
    // Transaction "20": is Originator authorized as sender? Codes 1 and 28 to 31, or an error.
    void CheckOriginatorAuthorization();
    void SetHosts(const QString& value);
    QString Hosts() const;
    QString IP() const;
    void SetIP(const QString& value);
    void SetLifeTime(int16_t value);
    int16_t LifeTime() const;
    void SetOriginatorUnlockCode(const QString& value);
    QString OriginatorUnlockCode() const;
    // Transaction "18": the gateway sends an unlock code to Originator by SMS.
    void SendOriginatorUnlockCode();
    // Transaction "17": WAP push message.
    void SendWAPPushSMS();
    // Transaction "19": unlocks Originator with OriginatorUnlockCode.
    void UnlockOriginator();
    // One gateway session for a prepared request text (one character per byte). Stores sUserkey,
    // sPassword and nTimeOut in UserKey, Password and TimeOut; sets sErrorDescription to the empty
    // text when no host accepted a connection; returns the session's ErrorCode, which also stays
    // in ErrorCode. It does not touch the recipients or build a request.
    int16_t SendDataWithWinsockControlNew(const QString& sSMSData, const QString& sUserkey, const QString& sPassword,
                                          const QString& sMethod, int16_t nTimeOut, QString& sErrorDescription,
                                          QString& sHostsFile);
    // A payload given directly: one character per byte, as vb::FromCp1252 gives bytes.
    void SetBinaryFileData(const QString& value);
    QString BinaryFileData() const;
    void SetBinaryFileDataHex(const QString& value);
    QString BinaryFileDataHex() const;
    // Transaction "08" over the notification-inquiry list; returns this thread's NotificationText.
    QString InquireDeliveryNotifications();
    // Stores the value clamped to 1..7.
    void SetReplaceMessage(int16_t value);
    int16_t ReplaceMessage() const;
    void SendGroupLogo();                 // transaction "12"
    void SendMessageWaitingIndication();  // transaction "13"
    void SendPing();                      // transaction "14"
    void SendStealthPing();               // transaction "15"
    void SendVCard();                     // transaction "10"
    void AddRecipientEx(const QString& sRecipient, const QString& sTransactionReferenceNumber,
                        const QString& sMessageData, const QString& sDeferredDeliveryTime);
    void AddRecipient(const QString& sRecipient, const QString& sTransactionReferenceNumber);
    void AddTransRefNumberForNotificationInquiry(const QString& sTransactionReferenceNumber);
    QString BinaryFileLocation() const;
    void SetBinaryFileLocation(const QString& value);
    bool BlinkingSMS() const;
    void SetBlinkingSMS(bool value);
    // Transaction "01"; returns this thread's CreditBalance.
    double Credits();
    void SetDeferredDeliveryTime(const QString& sDDMMYYYYHHmmss);
    QString DeferredDeliveryTime() const;
    // Empties the recipients list; the notification-inquiry list stays.
    void DeleteAllRecipients();
    int16_t ErrorCode() const;
    QString ErrorDescription() const;
    void SetOriginator(const QString& value);
    QString Originator() const;
    QString PasswordFileLocation() const;
    void SetPasswordFileLocation(const QString& value);
    void SendBinaryData();      // transaction "06"
    void SendLogo();            // transaction "03"
    void SendPictureMessage();  // transaction "04"
    void SendRingtone();        // transaction "05"
    void SetTimeOut(int16_t value);
    int16_t TimeOut() const;
    void SetTimeZone(const QString& value);
    QString TimeZone() const;
    void SetURLDeliveryNotification(const QString& value);
    QString URLDeliveryNotification() const;
    void SetURLBufferedMessageNotification(const QString& value);
    QString URLBufferedMessageNotification() const;
    QString MessageData() const;
    void SetMessageData(const QString& value);
    bool FlashingSMS() const;
    void SetFlashingSMS(bool value);
    void SetMCC(int16_t value);
    int16_t MCC() const;
    int16_t MNC() const;
    void SetMNC(int16_t value);
    void SetPassword(const QString& value);
    QString Password() const;
    void SendRandomLogo();  // transaction "07"
    void SendTextSMS();     // transaction "02"
    void SetURLNonDeliveryNotification(const QString& value);
    QString URLNonDeliveryNotification() const;
    void SetUserKey(const QString& value);
    QString UserKey() const;
    QString XSer() const;
    void SetXSer(const QString& value);
    // See the head of this file; an empty function removes the hook.
    void SetBeforeRequestHook(std::function<bool()> hook);

protected:
    // A Booster whose gateway session (and with it the TCP library) is the given one; null makes
    // the usual session over the real sockets when it is first needed. For stand-ins in tests.
    explicit Booster(std::unique_ptr<GatewaySession> session);

    // Runs the TCP session of one transaction: the only way of the object to the gateway. The
    // transaction driver and SendDataWithWinsockControlNew call it; a test stand-in may override
    // it to record the request. connectErrorText is the object's ConnectErrorText.
    virtual int16_t RunGatewaySession(const QByteArray& request, const QString& userKey, const QString& password,
                                      const QString& method, int16_t timeOut, QString& connectErrorText,
                                      QString& hostsFile);

private:
    class TransactionGuard;

    GatewaySession& Session();
    // Runs one transaction of the given method code and stores its result in ErrorCode.
    void RunTransaction(const char* methodCode);
    // Carries out one gateway transaction and returns its ErrorCode.
    int16_t ExecuteRequest(const QString& methodCode);

    QString userKey_;
    QString password_;
    QString passwordFileLocation_;
    QString originator_;
    std::vector<Recipient> recipients_;
    std::vector<TransactionReferenceNumber> inquiryReferences_;
    QString messageData_;
    QString binaryFileLocation_;
    QString binaryFileData_;
    QString binaryFileDataHex_;
    bool flashingSMS_ = false;
    bool blinkingSMS_ = false;
    int16_t mcc_ = 0;
    int16_t mnc_ = 0;
    QString xSer_;
    int16_t lifeTime_ = 0;
    QString hosts_;
    QString urlBufferedMessageNotification_;
    QString urlDeliveryNotification_;
    QString urlNonDeliveryNotification_;
    QString deferredDeliveryTime_;
    QString timeZone_;
    int16_t timeOut_ = 120;
    int16_t replaceMessage_ = 0;
    int16_t errorCode_ = 0;
    QString connectErrorText_;
    int32_t affiliateID_ = 0;
    QString ip_;
    QString originatorUnlockCode_;
    std::unique_ptr<GatewaySession> session_;
    std::shared_ptr<cNotificationInquirySettings> notificationInquirySettings_;
    std::shared_ptr<cMWISettings> messageWaitingIndicationSettings_;
    std::shared_ptr<cWAPPushSettings> wapPushSettings_;
    std::shared_ptr<cVCard> vCard_;
    std::function<bool()> beforeRequest_;
    bool transactionRunning_ = false;
};

}  // namespace telvio112
