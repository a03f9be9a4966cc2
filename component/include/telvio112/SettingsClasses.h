#pragma once
// The four value classes that a Booster holds, one object of each, and reads at the start of
// every transaction. They hold values only: each getter returns exactly what its setter stored.
// A Booster refers to its settings objects through std::shared_ptr, so that a host may hand one
// object to several Booster objects and see a change through any of them.
#include <QString>
#include <cstdint>

namespace telvio112 {

// The contact of a vCard message.
class cVCard {
public:
    void SetName(const QString& value) { name_ = value; }
    QString Name() const { return name_; }
    void SetPhoneNumber(const QString& value) { phoneNumber_ = value; }
    QString PhoneNumber() const { return phoneNumber_; }

private:
    QString name_;
    QString phoneNumber_;
};

// The reply form of a delivery-notification inquiry: 6 is one line per message (TAB between
// fields, CR LF between lines); 101 and 102 deactivate pending messages by recipient number or by
// transaction reference.
class cNotificationInquirySettings {
public:
    void SetFormat(int16_t value) { format_ = value; }
    int16_t Format() const { return format_; }
    void SetSeparator(const QString& value) { separator_ = value; }
    QString Separator() const { return separator_; }

private:
    int16_t format_ = 0;
    QString separator_;
};

// The values of a message waiting indication.
class cMWISettings {
public:
    uint8_t CountEmailMessages() const { return countEmailMessages_; }
    void SetCountEmailMessages(uint8_t value) { countEmailMessages_ = value; }
    uint8_t CountFaxMessages() const { return countFaxMessages_; }
    void SetCountFaxMessages(uint8_t value) { countFaxMessages_ = value; }
    uint8_t CountOtherMessages() const { return countOtherMessages_; }
    void SetCountOtherMessages(uint8_t value) { countOtherMessages_ = value; }
    uint8_t CountVoiceMessages() const { return countVoiceMessages_; }
    void SetCountVoiceMessages(uint8_t value) { countVoiceMessages_ = value; }
    void SetOtherIndication(bool value) { otherIndication_ = value; }
    bool OtherIndication() const { return otherIndication_; }
    void SetVoiceIndication(bool value) { voiceIndication_ = value; }
    void SetStoreMessage(bool value) { storeMessage_ = value; }
    bool VoiceIndication() const { return voiceIndication_; }
    void SetFaxIndication(bool value) { faxIndication_ = value; }
    void SetEmailIndication(bool value) { emailIndication_ = value; }
    bool FaxIndication() const { return faxIndication_; }
    bool EmailIndication() const { return emailIndication_; }
    bool StoreMessage() const { return storeMessage_; }

private:
    bool voiceIndication_ = false;
    bool faxIndication_ = false;
    bool emailIndication_ = false;
    bool otherIndication_ = false;
    uint8_t countVoiceMessages_ = 0;
    uint8_t countFaxMessages_ = 0;
    uint8_t countEmailMessages_ = 0;
    uint8_t countOtherMessages_ = 0;
    bool storeMessage_ = false;
};

// The address and the text of a WAP push message.
class cWAPPushSettings {
public:
    void SetDescription(const QString& value) { description_ = value; }
    QString Description() const { return description_; }
    void SetURL(const QString& value) { url_ = value; }
    QString URL() const { return url_; }

private:
    QString url_;
    QString description_;
};

}  // namespace telvio112
