/*
 * Lets a test stand in for the message form by assigning public members before the engine code
 * runs. Apart from the recipient lookup, the overrides hand back the current member, so a change
 * between two calls shows up in the next read and nothing has to be refreshed. Recipients go
 * through a bounds check that turns a missing cell into an empty text. No setter or counter exists
 * here, so a test cannot tell from this object which inputs were read.
 */
#pragma once
// The main window's message inputs and notification controls as the sending engine reads them,
// in plain fields.
#include <QString>
#include <array>
#include <vector>

#include "sending/SubmitSMSBatch.h"

namespace sendingtest {

class FakeSubmissionWindow : public client::SubmissionWindowView {
public:
    // The one text that starts filled, so a test that doesn't care about the sender still submits
    // one.
    QString originator = QStringLiteral("Sender");
    QString sms, mcc, mnc, pathLogo, pathRingtone, pictureText, pathPicture, vCardName, vCardPhone, unicode;
    QString wapDescription, wapPath, messageData, xSer, notificationNumber;
    int flashing = 0, blinking = 0, replace = 0, randomLogo = 0, vCardBlinking = 0, flashingUnicode = 0,
        replaceUnicode = 0;
    int useNotifications = 0, delivered = 0, buffered = 0, notDelivered = 0, automaticDeactivation = 0;
    // This does not feed the row count of FakeJobWindow, whose recipientRows is set separately and
    // includes the header.
    std::vector<std::array<QString, 5>> grid;  // rows from 1 (index 0 is row 1)

    QString OriginatorText() const override { return originator; }
    QString SMSText() const override { return sms; }
    int FlashingSMSValue() const override { return flashing; }
    int BlinkingSMSValue() const override { return blinking; }
    int ReplaceMessageValue() const override { return replace; }
    QString MCCText() const override { return mcc; }
    QString MNCText() const override { return mnc; }
    int RandomLogoValue() const override { return randomLogo; }
    QString PathLogoText() const override { return pathLogo; }
    QString PathRingtoneText() const override { return pathRingtone; }
    QString PictureMessageText() const override { return pictureText; }
    QString PathPictureMessageText() const override { return pathPicture; }
    QString VCardNameText() const override { return vCardName; }
    QString VCardPhoneNumberText() const override { return vCardPhone; }
    int VCardBlinkingSMSValue() const override { return vCardBlinking; }
    QString UnicodeText() const override { return unicode; }
    int FlashingSMSUnicodeValue() const override { return flashingUnicode; }
    int ReplaceMessageUnicodeValue() const override { return replaceUnicode; }
    QString WAPPushSMSDescriptionText() const override { return wapDescription; }
    QString WAPPushSMSPicturePathText() const override { return wapPath; }
    QString MessageDataText() const override { return messageData; }
    QString XSerText() const override { return xSer; }
    int UseOTADeliveryNotificationsValue() const override { return useNotifications; }
    int DeliveryNotificationDeliveredValue() const override { return delivered; }
    int DeliveryNotificationBufferedValue() const override { return buffered; }
    int DeliveryNotificationNotDeliveredValue() const override { return notDelivered; }
    int DeliveryNotificationAutomaticDeactivationValue() const override { return automaticDeactivation; }
    QString RecipientDeliveryNotificationText() const override { return notificationNumber; }
    QString RecipientCell(int row, int col) const override {
        // Row 1 reads grid[0], so row 0, the header, has to be turned away before the subtraction.
        // With two entries, rows 1 and 2 give text and row 3 gives an empty one; an empty grid
        // gives empty text for every row.
        if (row < 1 || row > static_cast<int>(grid.size()) || col < 0 || col > 4) return QString();
        return grid[row - 1][col];
    }
};

}  // namespace sendingtest
