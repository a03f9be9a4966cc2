#pragma once
// The details of one send journal row: recipient and message, the dates and codes of its
// delivery, the transfer time, the job's SMS type, the home operator, the credits and a
// plain-language explanation of what became of the message. It changes nothing.
//
//   frmDetails details(state);               // the construction is the window's load
//   details.PrepareDisplay(id, &sendLog);    // fills it and shows it modally
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

#include "ui/FormRegistry.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace client {

struct ClientState;

class frmDetails : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    explicit frmDetails(ClientState& state, QWidget* parent = nullptr);
    ~frmDetails() override;

    // Frame and caption label texts in the language.
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // Fills the window from the row and shows it modally, owned by the owner; returns when the
    // user has closed it. For a row that is gone meanwhile nothing is shown.
    void PrepareDisplay(int32_t recordId, QWidget* owner);
    // Fills the window from the row; false when there is no such row.
    bool FillDisplay(int32_t recordId);

    // The transfer time of a row from its two dates (null: no date): "> 72h", "> 48h" or "> 24h"
    // for more than three, two or one days, else the difference in the general date form (a
    // time of day below one day); empty when a date is missing or 0.
    static QString TransferTimeText(const std::optional<double>& submission, const std::optional<double>& notification);
    // The explanation of a row from its status, reason codes and reason texts (in the language).
    static QString ExplanationText(int16_t language, const QString& status, const QString& reasonCode,
                                   const QString& reasonCodeBuffered, const QString& reasonText,
                                   const QString& reasonTextBuffered);

    QGroupBox* fraRecipientAndMessage = nullptr;
    QGroupBox* fraTransmissionDetails = nullptr;
    QGroupBox* fraRemarks = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblDetailsName = nullptr;
    QLabel* lblRecipient = nullptr;
    QLabel* lblDetailsRecipient = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblDetailsMessage = nullptr;
    QLabel* lblSubmissionDate = nullptr;
    QLabel* lblDetailsSubmissionDate = nullptr;
    QLabel* lblNotificationDate = nullptr;
    QLabel* lblDetailsNotificationDate = nullptr;
    QLabel* lblDeliveryStatus = nullptr;
    QLabel* lblDetailsDeliveryStatus = nullptr;
    QLabel* lblDeliveryStatusText = nullptr;
    QLabel* lblDetailsDeliveryStatusText = nullptr;
    QLabel* lblReasonCode = nullptr;
    QLabel* lblDetailsReasonCode = nullptr;
    QLabel* lblReasonText = nullptr;
    QLabel* lblDetailsReasonText = nullptr;
    QLabel* lblNotificationDateBuffered = nullptr;
    QLabel* lblDetailsNotificationDateBuffered = nullptr;
    QLabel* lblReasonCodeBuffered = nullptr;
    QLabel* lblDetailsReasonCodeBuffered = nullptr;
    QLabel* lblReasonTextBuffered = nullptr;
    QLabel* lblDetailsReasonTextBuffered = nullptr;
    QLabel* lblDeferredDeliveryTime = nullptr;
    QLabel* lblDetailsDeferredDeliveryTime = nullptr;
    QLabel* lblTransferTime = nullptr;
    QLabel* lblDetailsTransferTime = nullptr;
    QLabel* lblSMSType = nullptr;
    QLabel* lblDetailsSMSType = nullptr;
    QLabel* lblOperator = nullptr;
    QLabel* lblDetailsOperator = nullptr;
    QLabel* lblCredits = nullptr;
    QLabel* lblDetailsCredits = nullptr;
    QLabel* lblDetailsRemarks = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdDetails = nullptr;

    // The edition's tag of the shown row (empty in this edition).
    QString Tag() const { return tag_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();

    ClientState& state_;
    QString tag_;
    int32_t recordId_ = 0;
};

}  // namespace client
