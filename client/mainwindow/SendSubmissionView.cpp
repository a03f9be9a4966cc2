// The main window's message inputs as the batch submission and the checks before a send read them.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "foundation/FormHelpers.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"

namespace client {
namespace {

// A check box's value: 0 clear, 1 ticked, 2 grayed.
int Value(const QCheckBox* box) {
    // The state is read with checkState() because isChecked() is true for a grayed box as well.
    // Callers that test for 1, as the preview does with the blinking box, therefore take a grayed
    // box (2) as not ticked.
    switch (box->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        // Takes Qt::Unchecked too, so every path returns a number.
        default:
            return 0;
    }
}

}  // namespace

// Like the other readers here, this takes the control's content at the moment of the call and
// stores nothing. Two calls can differ if the box changes between them, which is why the Send
// builds its job from one snapshot.
QString frmSMSVantor::SubmissionView::OriginatorText() const {
    return w_.txtOriginator->text();
}
// Multi-line boxes are read through CrLfText, single-line ones directly with text(). A new reader
// for a multi-line box should do the same, so that its line ends match the others.
QString frmSMSVantor::SubmissionView::SMSText() const {
    return CrLfText(*w_.txtSMS);
}
int frmSMSVantor::SubmissionView::FlashingSMSValue() const {
    return Value(w_.chkFlashingSMS);
}
int frmSMSVantor::SubmissionView::BlinkingSMSValue() const {
    return Value(w_.chkBlinkingSMS);
}
int frmSMSVantor::SubmissionView::ReplaceMessageValue() const {
    return Value(w_.chkReplaceMessage);
}
QString frmSMSVantor::SubmissionView::MCCText() const {
    return w_.txtMCC->text();
}
QString frmSMSVantor::SubmissionView::MNCText() const {
    return w_.txtMNC->text();
}
int frmSMSVantor::SubmissionView::RandomLogoValue() const {
    return Value(w_.chkRandomLogo);
}
// Gives the path as it stands in the box; nothing here looks at the file.
QString frmSMSVantor::SubmissionView::PathLogoText() const {
    return w_.txtPathLogo->text();
}
QString frmSMSVantor::SubmissionView::PathRingtoneText() const {
    return w_.txtPathRingtone->text();
}
QString frmSMSVantor::SubmissionView::PictureMessageText() const {
    return CrLfText(*w_.txtPictureMessageText);
}
QString frmSMSVantor::SubmissionView::PathPictureMessageText() const {
    return w_.txtPathPictureMessage->text();
}
QString frmSMSVantor::SubmissionView::VCardNameText() const {
    return w_.txtVCardName->text();
}
QString frmSMSVantor::SubmissionView::VCardPhoneNumberText() const {
    return w_.txtVCardPhoneNumber->text();
}
int frmSMSVantor::SubmissionView::VCardBlinkingSMSValue() const {
    return Value(w_.chkVCardBlinkingSMS);
}
QString frmSMSVantor::SubmissionView::UnicodeText() const {
    return CrLfText(*w_.txtUnicode);
}
int frmSMSVantor::SubmissionView::FlashingSMSUnicodeValue() const {
    return Value(w_.chkFlashingSMSUnicode);
}
int frmSMSVantor::SubmissionView::ReplaceMessageUnicodeValue() const {
    return Value(w_.chkReplaceMessageUnicode);
}
QString frmSMSVantor::SubmissionView::WAPPushSMSDescriptionText() const {
    return w_.txtWAPPushSMSDescription->text();
}
QString frmSMSVantor::SubmissionView::WAPPushSMSPicturePathText() const {
    return w_.txtWAPPushSMSPicturePath->text();
}
QString frmSMSVantor::SubmissionView::MessageDataText() const {
    return CrLfText(*w_.txtMessageData);
}
QString frmSMSVantor::SubmissionView::XSerText() const {
    return w_.txtXSer->text();
}
// The Send itself may clear this box after the messages are handed over, so a read after that can
// give 0 for a job that ran with 1.
int frmSMSVantor::SubmissionView::UseOTADeliveryNotificationsValue() const {
    return Value(w_.chkUseOTADeliveryNotifications);
}
int frmSMSVantor::SubmissionView::DeliveryNotificationDeliveredValue() const {
    return Value(w_.chkDeliveryNotificationDelivered);
}
int frmSMSVantor::SubmissionView::DeliveryNotificationBufferedValue() const {
    return Value(w_.chkDeliveryNotificationBuffered);
}
int frmSMSVantor::SubmissionView::DeliveryNotificationNotDeliveredValue() const {
    return Value(w_.chkDeliveryNotificationNotDelivered);
}
int frmSMSVantor::SubmissionView::DeliveryNotificationAutomaticDeactivationValue() const {
    return Value(w_.chkDeliveryNotificationAutomaticDeactivation);
}
QString frmSMSVantor::SubmissionView::RecipientDeliveryNotificationText() const {
    return w_.txtRecipientDeliveryNotification->text();
}
// Row 0 is within the bounds, but recipients start at row 1: with Rows() at 4, the Send asks for
// rows 1 to 3, and column 1 is the number.
QString frmSMSVantor::SubmissionView::RecipientCell(int row, int col) const {
    const ui::FlexGrid& grid = *w_.grdRecipients;
    // A cell outside the grid reads as an empty text, which a caller cannot tell from a blank
    // cell. The Send's check for missing numbers would count such a row as one without a number.
    if (row < 0 || row >= grid.Rows() || col < 0 || col >= grid.Cols()) return QString();
    return grid.TextMatrix(row, col);
}

}  // namespace client
