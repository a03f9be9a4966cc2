/*
 * Reads one SendJournal row and turns it into label texts in a modal window, writing nothing back.
 * The constructor builds the controls and then gives them font, captions and tab order;
 * PrepareDisplay runs FillDisplay and shows the window only if the row was found. FillDisplay
 * copies the fields into labels, derives the transfer time with TransferTimeText, and gets the
 * remarks either from ExplanationText or, for SMS types 13 to 15, from the edition's own function.
 * That second path also sets tag_, which decides whether cmdDetails can appear.
 */
#include "journals/frmDetails.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/EditionProfile.h"
#include "foundation/FileHelpers.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "sending/JobValues.h"
#include "ui/PromptService.h"
#include "vb/Conversion.h"
#include "vb/Strings.h"
#include "vb/Val.h"

namespace client {
namespace {

// Keeps an empty field visible as a dash, so its row in the grid does not look unfilled. It is for
// display only: code that tests a field for emptiness must use the text before it passes through
// here.
QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// A field as text: Null empty, dates in the general date form.
QString DetailText(const db::Recordset& rs, const char* name) {
    // The index is looked up once and then serves both the value and the field's type.
    const int index = rs.FieldIndex(QString::fromLatin1(name));
    const QVariant value = rs.Value(index);
    if (value.isNull()) return QString();
    // Dates arrive as a number of days, so without this branch the label would show the bare
    // number.
    if (rs.FieldType(index) == db::FieldKind::Date) return FormatDisplayDate(value.toDouble());
    return value.toString();
}

// Keeps Null apart from a stored 0, which DetailText's text form could not pass on for
// calculating. TransferTimeText needs the plain day numbers to subtract them.
std::optional<double> DateField(const db::Recordset& rs, const char* name) {
    const QVariant value = rs.Value(QString::fromLatin1(name));
    if (value.isNull()) return std::nullopt;
    return value.toDouble();
}

}  // namespace

// BuildControls must come first: the font, language and tab order steps work on the controls it
// creates, and AdjustLanguageSettings dereferences the label pointers without checking them. The
// value labels stay empty until FillDisplay runs.
frmDetails::frmDetails(ClientState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("frmDetails"));
    // CustomizeWindowHint drops the default title bar buttons, so only the ones listed here
    // remain: a title and a close button. On Windows the last flag gives the window a border that
    // the user cannot drag to another size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Details"));
    BuildControls();
    ui::RegisterForm(this);
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    SetTabOrder(*this);
}

// Ends the registration made in the constructor, so the form is registered just as long as the
// object lives.
frmDetails::~frmDetails() {
    ui::UnregisterForm(this);
}

void frmDetails::BuildControls() {
    auto label = [](QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    // Creates one caption and value pair in grid row r and stores both labels in the members
    // passed by reference, so each member is null until its row() call has run. The caption gets
    // no text here; AdjustLanguageSettings supplies it.
    auto row = [&](QGridLayout* grid, QWidget* parent, int r, QLabel*& caption, const char* captionName, QLabel*& value,
                   const char* valueName) {
        caption = label(parent, captionName);
        value = label(parent, valueName);
        // Journal text is shown literally; with QLabel's automatic format, a text that looks like
        // HTML would be rendered as markup.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, r, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, r, 1);
    };
    auto* root = new QVBoxLayout(this);

    fraRecipientAndMessage = new QGroupBox(this);
    fraRecipientAndMessage->setObjectName(QStringLiteral("fraRecipientAndMessage"));
    {
        auto* grid = new QGridLayout(fraRecipientAndMessage);
        row(grid, fraRecipientAndMessage, 0, lblName, "lblName", lblDetailsName, "lblDetailsName");
        row(grid, fraRecipientAndMessage, 1, lblRecipient, "lblRecipient", lblDetailsRecipient, "lblDetailsRecipient");
        row(grid, fraRecipientAndMessage, 2, lblMessage, "lblMessage", lblDetailsMessage, "lblDetailsMessage");
        // Several lines high; a click shows the whole text.
        lblDetailsMessage->setWordWrap(true);
        lblDetailsMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Takes back the mouse selection that row() switched on, because a click on this label
        // opens the full text instead.
        lblDetailsMessage->setTextInteractionFlags(Qt::NoTextInteraction);
        // The height stays at four lines whatever the message length, so a long message is cut off
        // here and can be read in full only through the click.
        lblDetailsMessage->setFixedHeight(lblDetailsMessage->fontMetrics().lineSpacing() * 4);
        lblDetailsMessage->setMinimumWidth(380);
        // Sends the label's events through eventFilter below, which handles the click; a plain
        // QLabel has no clicked signal.
        lblDetailsMessage->installEventFilter(this);
        grid->setColumnStretch(1, 1);
    }
    root->addWidget(fraRecipientAndMessage);

    fraTransmissionDetails = new QGroupBox(this);
    fraTransmissionDetails->setObjectName(QStringLiteral("fraTransmissionDetails"));
    {
        auto* grid = new QGridLayout(fraTransmissionDetails);
        QWidget* p = fraTransmissionDetails;
        // The counter gives each pair the next grid row, so a pair can be inserted or moved
        // without renumbering the others.
        int r = 0;
        row(grid, p, r++, lblSubmissionDate, "lblSubmissionDate", lblDetailsSubmissionDate, "lblDetailsSubmissionDate");
        row(grid, p, r++, lblNotificationDate, "lblNotificationDate", lblDetailsNotificationDate,
            "lblDetailsNotificationDate");
        row(grid, p, r++, lblDeliveryStatus, "lblDeliveryStatus", lblDetailsDeliveryStatus, "lblDetailsDeliveryStatus");
        row(grid, p, r++, lblDeliveryStatusText, "lblDeliveryStatusText", lblDetailsDeliveryStatusText,
            "lblDetailsDeliveryStatusText");
        row(grid, p, r++, lblReasonCode, "lblReasonCode", lblDetailsReasonCode, "lblDetailsReasonCode");
        row(grid, p, r++, lblReasonText, "lblReasonText", lblDetailsReasonText, "lblDetailsReasonText");
        row(grid, p, r++, lblNotificationDateBuffered, "lblNotificationDateBuffered",
            lblDetailsNotificationDateBuffered, "lblDetailsNotificationDateBuffered");
        row(grid, p, r++, lblReasonCodeBuffered, "lblReasonCodeBuffered", lblDetailsReasonCodeBuffered,
            "lblDetailsReasonCodeBuffered");
        row(grid, p, r++, lblReasonTextBuffered, "lblReasonTextBuffered", lblDetailsReasonTextBuffered,
            "lblDetailsReasonTextBuffered");
        row(grid, p, r++, lblDeferredDeliveryTime, "lblDeferredDeliveryTime", lblDetailsDeferredDeliveryTime,
            "lblDetailsDeferredDeliveryTime");
        row(grid, p, r++, lblTransferTime, "lblTransferTime", lblDetailsTransferTime, "lblDetailsTransferTime");
        row(grid, p, r++, lblSMSType, "lblSMSType", lblDetailsSMSType, "lblDetailsSMSType");
        row(grid, p, r++, lblOperator, "lblOperator", lblDetailsOperator, "lblDetailsOperator");
        row(grid, p, r++, lblCredits, "lblCredits", lblDetailsCredits, "lblDetailsCredits");
        grid->setColumnStretch(1, 1);
    }
    root->addWidget(fraTransmissionDetails);

    fraRemarks = new QGroupBox(this);
    fraRemarks->setObjectName(QStringLiteral("fraRemarks"));
    {
        auto* column = new QVBoxLayout(fraRemarks);
        lblDetailsRemarks = label(fraRemarks, "lblDetailsRemarks");
        lblDetailsRemarks->setTextFormat(Qt::PlainText);
        lblDetailsRemarks->setWordWrap(true);
        lblDetailsRemarks->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Eight lines are the minimum, not a limit: a longer explanation makes the label taller,
        // and PrepareDisplay's adjustSize lets the window follow.
        lblDetailsRemarks->setMinimumHeight(lblDetailsRemarks->fontMetrics().lineSpacing() * 8);
        lblDetailsRemarks->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(lblDetailsRemarks);
    }
    // The stretch factor gives spare height to the remarks rather than to the two frames above.
    root->addWidget(fraRemarks, 1);

    auto* buttons = new QHBoxLayout;
    cmdOk = new QPushButton(QStringLiteral("Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdDetails = new QPushButton(QStringLiteral("Details..."), this);
    cmdDetails->setObjectName(QStringLiteral("cmdDetails"));
    // Without this the button would become the default while it has the focus, and Enter would no
    // longer mean Ok.
    cmdDetails->setAutoDefault(false);
    // Hidden until FillDisplay finds a row that has further details to show.
    cmdDetails->setVisible(false);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdDetails);
    buttons->addStretch();
    root->addLayout(buttons);

    // Ok is the default and the cancel button: Enter and Esc close the window.
    connect(cmdOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdDetails, &QPushButton::clicked, this, [this] { ReleaseVersionShowDetails(2, this); });
}

// Changes only frame titles and captions. The remarks and the text of cmdDetails are fetched in
// state_.Language during FillDisplay, so a row already on display keeps them in the earlier
// language until it is filled again.
void frmDetails::AdjustLanguageSettings(int16_t nLanguage) {
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    fraRecipientAndMessage->setTitle(t(381));
    fraTransmissionDetails->setTitle(t(382));
    fraRemarks->setTitle(t(383));
    lblName->setText(t(384));
    lblRecipient->setText(t(385));
    lblMessage->setText(t(386));
    lblSubmissionDate->setText(t(387));
    lblNotificationDate->setText(t(388));
    lblDeliveryStatus->setText(t(389));
    lblDeliveryStatusText->setText(t(390));
    lblReasonCode->setText(t(391));
    lblReasonText->setText(t(392));
    lblNotificationDateBuffered->setText(t(393));
    lblReasonCodeBuffered->setText(t(394));
    lblReasonTextBuffered->setText(t(395));
    lblDeferredDeliveryTime->setText(t(396));
    lblTransferTime->setText(t(397));
    lblSMSType->setText(t(992));
    lblOperator->setText(t(993));
    lblCredits->setText(t(994));
}

QString frmDetails::TransferTimeText(const std::optional<double>& submission,
                                     const std::optional<double>& notification) {
    if (!submission || !notification) return QString();
    // The difference is in days. With 45000.25 and 45000.75 it is 0.5 and is formatted as a time
    // of day; with 45000.25 and 45001.75 it is 1.5 and gives "> 24h".
    const double d = *notification - *submission;
    // The largest limit is tested first, since a difference of 4 would satisfy all three tests.
    // The comparisons are strict: exactly 2 days still gives "> 24h".
    if (d > 3) return QStringLiteral("> 72h");
    if (d > 2) return QStringLiteral("> 48h");
    if (d > 1) return QStringLiteral("> 24h");
    if (*submission != 0 && *notification != 0) return FormatDisplayDate(d);
    return QString();
}

// Chooses the text by the delivery status s, with r as the reason code and b as the buffered
// reason code. The codes are compared as strings, so they must match exactly. A status other than
// 0 to 3 gives an empty text, and the remarks then stay blank.
QString frmDetails::ExplanationText(int16_t language, const QString& s, const QString& r, const QString& b,
                                    const QString& reasonText, const QString& reasonTextBuffered) {
    const auto t = [language](int n) { return GetLanguageText(language, n); };
    const auto e = [language](const QString& code, const QString& status) {
        return GetReasonCodeExplanation(language, code, status);
    };
    if (s == QStringLiteral("0")) {
        // Without a buffered code there is no reason to explain, so one sentence is enough;
        // otherwise the buffered reason is explained under status 0.
        if (b.isEmpty()) return t(366);
        return t(368) + vb::kCrLf + t(373) + vb::kCrLf + e(b, s) + vb::kCrLf + t(369);
    }
    if (s == QStringLiteral("1")) return t(367) + vb::kCrLf + t(373) + vb::kCrLf + e(r, s);
    if (s == QStringLiteral("2")) {
        if (b.isEmpty()) {
            if (r.isEmpty()) return t(372);
            return t(372) + vb::kCrLf + t(373) + vb::kCrLf + e(r, s);
        }
        // A message that was buffered before it reached status 2 gets two parts: first the
        // buffered reason, then the final one after a blank line. With b = "12" and r = "34", the
        // first part shows "Code: 12" and its explanation, the second "Code 34" and its own.
        const QString buffered = t(368) + vb::kCrLf + t(373) + QStringLiteral(" ") + reasonTextBuffered +
                                 QStringLiteral(", Code: ") + b + vb::kCrLf + e(b, s) + vb::kCrLf + vb::kCrLf + t(371) +
                                 vb::kCrLf;
        if (r != b)
            return buffered + t(373) + QStringLiteral(" ") + reasonText + QStringLiteral(", Code ") + r + vb::kCrLf +
                   e(r, s);
        // When both codes are equal, repeating the same explanation would add nothing, so the
        // second part uses the fixed entry for code 108 under status 2.
        return buffered + t(373) + QStringLiteral(" ") + vb::kCrLf + e(QStringLiteral("108"), QStringLiteral("2"));
    }
    if (s == QStringLiteral("3")) return t(376);
    return QString();
}

bool frmDetails::FillDisplay(int32_t recordId) {
    recordId_ = recordId;
    db::Recordset rs(state_.CurrentDatabase, QStringLiteral("select * from SendJournal where lID = ?"),
                     {static_cast<qlonglong>(recordId)});
    // Leaves before any label is touched, so a missing row does not mix with the contents of an
    // earlier fill.
    if (rs.Eof()) return false;

    lblDetailsName->setText(OrDash(DetailText(rs, "sName")));
    lblDetailsRecipient->setText(OrDash(DetailText(rs, "sRecipient")));
    lblDetailsMessage->setText(OrDash(DetailText(rs, "sMessage")));
    lblDetailsDeferredDeliveryTime->setText(OrDash(DetailText(rs, "dDeferredDeliveryTime")));
    lblDetailsSubmissionDate->setText(OrDash(DetailText(rs, "dSubmissionDate")));
    lblDetailsNotificationDate->setText(OrDash(DetailText(rs, "dNotificationDate")));
    lblDetailsDeliveryStatus->setText(OrDash(DetailText(rs, "sDeliveryStatus")));
    lblDetailsDeliveryStatusText->setText(OrDash(DetailText(rs, "sDeliveryStatusText")));
    lblDetailsReasonCode->setText(OrDash(DetailText(rs, "sReasonCode")));
    lblDetailsReasonText->setText(OrDash(DetailText(rs, "sReasonText")));
    lblDetailsNotificationDateBuffered->setText(OrDash(DetailText(rs, "dNotificationDateBuffered")));
    lblDetailsReasonCodeBuffered->setText(OrDash(DetailText(rs, "sReasonCodeBuffered")));
    lblDetailsReasonTextBuffered->setText(OrDash(DetailText(rs, "sReasonTextBuffered")));
    lblDetailsTransferTime->setText(
        OrDash(TransferTimeText(DateField(rs, "dSubmissionDate"), DateField(rs, "dNotificationDate"))));

    const QString memo1 = DetailText(rs, "sMemo1");
    const QString memo2 = DetailText(rs, "sMemo2");
    // A key outside 16 bits names no operator.
    int16_t key = 0;
    try {
        // A missing key gives an empty text, which Val reads as 0. A value such as 40000 does not
        // fit 16 bits, so CInt throws and the handler falls back to 0 as well; the rest of the
        // window is still filled.
        key = vb::CInt(vb::Val(GetValueFromKeyValueText(memo2, QStringLiteral("HomeOperatorkey"))));
    } catch (const std::exception&) {
        key = 0;
    }
    // Messages from the lookup appear in a box owned by this dialog, without an icon. As
    // PrepareDisplay fills before it shows, such a box can come up before the window itself.
    const OperatorInfo info =
        GetOperatorInfo(state_, key, [this](const QString& text, const QString& caption, MessageIcon) {
            ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None, ui::MsgBoxDefault::Button1, caption,
                       this);
        });
    lblDetailsOperator->setText(info.sText1 + QStringLiteral(", ") + info.sText2);
    lblDetailsCredits->setText(SettingNumberText(vb::Val(GetValueFromKeyValueText(memo2, QStringLiteral("Credits")))));
    const QString typeName =
        GetJobSMSTypeByID(state_, static_cast<int32_t>(rs.Value(QStringLiteral("lJobID")).toLongLong()));
    lblDetailsSMSType->setText(typeName);

    QString explanation;
    // The same dialog can be filled more than once, so the tag of the previous row must go before
    // the type is checked.
    tag_.clear();
    const int16_t smsType = GetSMSTypeFromName(typeName);
    if (smsType >= 13 && smsType <= 15) {
        // The tag enters the call holding the transfer time as displayed, which can be the dash,
        // and tag_ takes whatever it holds afterwards.
        QString tag = lblDetailsTransferTime->text();
        explanation = ReleaseVersionGetDetailsText(memo1, memo2, smsType, tag);
        tag_ = tag;
    } else {
        // Passes the raw field texts, not the label texts: ExplanationText tests the codes for
        // emptiness, and the dash from OrDash would count as a code.
        explanation = ExplanationText(state_.Language, DetailText(rs, "sDeliveryStatus"), DetailText(rs, "sReasonCode"),
                                      DetailText(rs, "sReasonCodeBuffered"), DetailText(rs, "sReasonText"),
                                      DetailText(rs, "sReasonTextBuffered"));
    }
    // For types outside 13 to 15 the tag is empty here, so a button shown by an earlier fill
    // disappears again.
    if (tag_.isEmpty()) {
        cmdDetails->setVisible(false);
    } else if (ReleaseVersionHasDetails(recordId)) {
        cmdDetails->setText(GetLanguageText(state_.Language, 2002));
        cmdDetails->setVisible(true);
    }
    lblDetailsRemarks->setText(explanation);
    return true;
}

// The order matters: the texts decide the size and the size decides the centred position, so
// filling comes first and centring after adjustSize.
void frmDetails::PrepareDisplay(int32_t recordId, QWidget* owner) {
    if (!FillDisplay(recordId)) return;
    adjustSize();
    CenterForm(*this);
    ui::ShowModal(this, owner);
}

bool frmDetails::eventFilter(QObject* watched, QEvent* event) {
    // Reacts to the release of any mouse button on the message label and consumes that event;
    // everything else goes on to QDialog. The box shows the label's text, so an empty message
    // appears as the dash.
    if (watched == lblDetailsMessage && event->type() == QEvent::MouseButtonRelease) {
        ui::MsgBox(lblDetailsMessage->text(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace client
