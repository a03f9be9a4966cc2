/*
 * Builds a modal dialog that checks a number, requests an unlock code for it and submits that
 * code, using the sender or notification texts depending on one mode flag. The constructor creates
 * the controls and then loads texts, font and size, so the number to work on has to be filled in
 * afterwards. Edits in one number box spread to the other two through their change signals. The
 * three step handlers only fill a new Booster and name its transaction; RunStep surrounds them
 * with the shared run hold, the hourglass, error capture and the result message. A close request
 * during a step is remembered and carried out when the step ends.
 */
#include "sending/frmOriginatorCheck.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <optional>

#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/TabOrder.h"
#include "sending/AuthorizationChecks.h"
#include "sending/BalanceQuery.h"
#include "sending/JobWindowView.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {

namespace {

// Texts of the two modes: sender number, notification number.
struct ModeTexts {
    // Text numbers for GetLanguageText. label1 to label3 caption the number boxes of steps 1 to 3,
    // and code captions the unlock code box.
    int caption, instructions, step1, step2, step3, check, request, unlock, label1, label2, label3, code;
};
// Values are matched to ModeTexts by position, here 752 to caption and 763 to code. Since every
// field is an int, reordering the fields would compile and silently mix up the captions.
constexpr ModeTexts kSenderTexts{752, 753, 754, 755, 756, 757, 758, 759, 760, 761, 762, 763};
constexpr ModeTexts kRecipientTexts{930, 931, 932, 933, 934, 935, 936, 937, 938, 939, 940, 941};

}  // namespace

// Both state and accountWindow are kept as references, so they must outlive the dialog.
frmOriginatorCheck::frmOriginatorCheck(ClientState& state, const JobWindowView& accountWindow, bool unlockOriginator,
                                       QWidget* parent)
    : QDialog(parent), mbUnlockOriginator(unlockOriginator), state_(state), accountWindow_(accountWindow) {
    setObjectName(QStringLiteral("frmOriginatorCheck"));
    // A fixed dialog border without minimize and maximize buttons, not in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The controls must exist before FormLoad, which writes captions into them and measures the
    // window.
    BuildControls();
    FormLoad();
}

// Counterpart of the RegisterForm call at the end of FormLoad; it takes the form out of the
// registry before the object is gone.
frmOriginatorCheck::~frmOriginatorCheck() {
    ui::UnregisterForm(this);
}

void frmOriginatorCheck::BuildControls() {
    // Returns the pointer it was given, so a control is created, named and stored in its member in
    // one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* column = new QVBoxLayout(this);

    fraInstructions = named(new QGroupBox(this), "fraInstructions");
    lblInstructions = named(new QLabel(fraInstructions), "lblInstructions");
    lblInstructions->setWordWrap(true);
    // A word-wrapped label has no natural width of its own; this minimum keeps the instructions
    // from wrapping into a narrow, tall column and so also sets the least width of the dialog.
    lblInstructions->setMinimumWidth(460);
    (new QVBoxLayout(fraInstructions))->addWidget(lblInstructions);
    column->addWidget(fraInstructions);

    // Lays out what the three steps share: label in column 0, number box in column 1. Label and
    // box are references to the member pointers, so the call fills the members. The grid is
    // returned so that each step can add its button in column 2, and step 3 a second row.
    const auto numberRow = [&](QGroupBox* frame, QLabel*& label, const char* labelName, QLineEdit*& box,
                               const char* boxName) {
        auto* grid = new QGridLayout(frame);
        label = named(new QLabel(frame), labelName);
        box = named(new QLineEdit(frame), boxName);
        ReserveNumberWidth(*box);
        grid->addWidget(label, 0, 0);
        grid->addWidget(box, 0, 1);
        return grid;
    };

    fraStep1 = named(new QGroupBox(this), "fraStep1");
    QGridLayout* g1 =
        numberRow(fraStep1, lblStep1Originator, "lblStep1Originator", txtStep1Originator, "txtStep1Originator");
    cmdStep1CheckOriginator = named(new QPushButton(fraStep1), "cmdStep1CheckOriginator");
    g1->addWidget(cmdStep1CheckOriginator, 0, 2);
    column->addWidget(fraStep1);

    fraStep2 = named(new QGroupBox(this), "fraStep2");
    QGridLayout* g2 =
        numberRow(fraStep2, lblStep2Originator, "lblStep2Originator", txtStep2Originator, "txtStep2Originator");
    cmdStep2RequestUnlockCode = named(new QPushButton(fraStep2), "cmdStep2RequestUnlockCode");
    g2->addWidget(cmdStep2RequestUnlockCode, 0, 2);
    column->addWidget(fraStep2);

    fraStep3 = named(new QGroupBox(this), "fraStep3");
    QGridLayout* g3 =
        numberRow(fraStep3, lblStep3Originator, "lblStep3Originator", txtStep3Originator, "txtStep3Originator");
    lblStep3UnlockCode = named(new QLabel(fraStep3), "lblStep3UnlockCode");
    txtStep3UnlockCode = named(new QLineEdit(fraStep3), "txtStep3UnlockCode");
    cmdStep3UnlockOriginator = named(new QPushButton(fraStep3), "cmdStep3UnlockOriginator");
    g3->addWidget(lblStep3UnlockCode, 1, 0);
    g3->addWidget(txtStep3UnlockCode, 1, 1);
    g3->addWidget(cmdStep3UnlockOriginator, 1, 2);
    column->addWidget(fraStep3);

    // The close button is the cancel button (Escape) and stands centred under the frames.
    cmdClose = named(new QPushButton(this), "cmdClose");
    column->addWidget(cmdClose, 0, Qt::AlignHCenter);

    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text box
    // could click one of them and start a gateway transaction. With this off, a step starts only
    // by its own button.
    for (QPushButton* b : {cmdStep1CheckOriginator, cmdStep2RequestUnlockCode, cmdStep3UnlockOriginator, cmdClose})
        b->setAutoDefault(false);

    // The signal also fires for changes made by code, so clear() and setText() on one box reach
    // the other two as well.
    for (QLineEdit* box : {txtStep1Originator, txtStep2Originator, txtStep3Originator})
        connect(box, &QLineEdit::textChanged, this,
                Guarded(state_, this, [this, box] { SynchronizeOriginatorFields(box); }));
    connect(cmdStep1CheckOriginator, &QPushButton::clicked, this,
            Guarded(state_, this, [this] { cmdStep1CheckOriginator_Click(); }));
    connect(cmdStep2RequestUnlockCode, &QPushButton::clicked, this,
            Guarded(state_, this, [this] { cmdStep2RequestUnlockCode_Click(); }));
    connect(cmdStep3UnlockOriginator, &QPushButton::clicked, this,
            Guarded(state_, this, [this] { cmdStep3UnlockOriginator_Click(); }));
    // reject is virtual, so the click runs this class's override and is deferred during a step
    // just like Escape.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    // While a step (or any other run) is active: the steps with their boxes; closing stays and
    // waits for the step's end.
    for (QGroupBox* frame : {fraStep1, fraStep2, fraStep3}) runLock_.Add(frame);
    runLock_.Follow(state_.Runs);
}

void frmOriginatorCheck::FormLoad() {
    const auto t = [this](int n) { return GetLanguageText(state_.Language, n); };
    // Shown during construction, so in sender mode the constructor does not return until the
    // notice is dismissed. It reads as one paragraph of texts 774 to 776, a blank line, then 777
    // and 778 on one line and 779 on the next.
    if (mbUnlockOriginator) {
        ui::MsgBox(t(774) + QLatin1Char(' ') + t(775) + QLatin1Char(' ') + t(776) + vb::kCrLf + vb::kCrLf + t(777) +
                       QLatin1Char(' ') + t(778) + vb::kCrLf + t(779),
                   ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle);
    }
    // Order matters here: font and captions determine the size hint, so they are applied before
    // the size is fixed, and centring needs the final size.
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    adjustSize();
    setFixedSize(sizeHint());
    CenterForm(*this);
    SetTabOrder(*this);
    ui::RegisterForm(this);
}

void frmOriginatorCheck::AdjustLanguageSettings(int16_t nLanguage) {
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    const ModeTexts& m = mbUnlockOriginator ? kSenderTexts : kRecipientTexts;
    setWindowTitle(t(m.caption));
    fraInstructions->setTitle(t(m.instructions));
    fraStep1->setTitle(t(m.step1));
    fraStep2->setTitle(t(m.step2));
    fraStep3->setTitle(t(m.step3));
    cmdStep1CheckOriginator->setText(t(m.check));
    cmdStep2RequestUnlockCode->setText(t(m.request));
    cmdStep3UnlockOriginator->setText(t(m.unlock));
    lblStep1Originator->setText(t(m.label1));
    lblStep2Originator->setText(t(m.label2));
    lblStep3Originator->setText(t(m.label3));
    lblStep3UnlockCode->setText(t(m.code));
    // The instructions are set apart from the table because the modes join their texts
    // differently: sender mode puts 769 and 770 on one third line, while the other mode has one
    // text per line.
    if (mbUnlockOriginator) {
        lblInstructions->setText(t(767) + vb::kCrLf + t(768) + vb::kCrLf + t(769) + QLatin1Char(' ') + t(770));
    } else {
        lblInstructions->setText(t(945) + vb::kCrLf + t(946) + vb::kCrLf + t(947));
    }
    cmdClose->setText(t(32));
    // Clearing the first box already empties the other number boxes through the change signal; the
    // unlock code box is not synchronized and needs its own clear. A number entered before a
    // language change is therefore lost.
    for (QLineEdit* box : {txtStep1Originator, txtStep2Originator, txtStep3Originator, txtStep3UnlockCode})
        box->clear();
}

// Takes the first box whose text equals that of the changed box and copies it to those that
// differ. Each setText re-enters this method, but the recursion ends once all are equal. Example:
// box 1 becomes "5" while 2 and 3 hold "4"; setting box 2 re-enters and sets box 3, and the outer
// loop then finds nothing left to do.
void frmOriginatorCheck::SynchronizeOriginatorFields(QLineEdit* changed) {
    if (changed == nullptr) return;
    QLineEdit* source = nullptr;
    for (QLineEdit* box : {txtStep1Originator, txtStep2Originator, txtStep3Originator}) {
        if (box->text() == changed->text()) {
            source = box;
            break;
        }
    }
    // Reached only when the changed box is not one of the three and none of them shares its text.
    if (source == nullptr) return;
    const QString number = source->text();
    for (QLineEdit* box : {txtStep1Originator, txtStep2Originator, txtStep3Originator}) {
        // A box that already holds the text keeps its cursor.
        if (box != source && box->text() != number) box->setText(number);
    }
}

// The handlers set this value in both modes, so the empty string is passed explicitly for sender
// numbers.
QString frmOriginatorCheck::XSerValue() const {
    return mbUnlockOriginator ? QString() : kNotificationRecipientXSer;
}

QString frmOriginatorCheck::UnlockCodeMessage(int16_t nLanguage) const {
    return mbUnlockOriginator ? GetLanguageText(nLanguage, 818) + vb::kCrLf + GetLanguageText(nLanguage, 819)
                              : GetLanguageText(nLanguage, 985) + vb::kCrLf + GetLanguageText(nLanguage, 986);
}

void frmOriginatorCheck::reject() {
    // RunStep still needs the dialog after the transaction, as parent of the message box, so the
    // request is only noted here and RunStep closes the window at its end.
    if (stepRunning_) {
        closeAfterStep_ = true;
        return;
    }
    QDialog::reject();
}

// prepare receives the new Booster and the number, sets the properties and starts the transaction.
// Any exception it throws ends up as a failure text, while a normal return leads to the Booster's
// error code being reported.
template <typename Prepare>
void frmOriginatorCheck::RunStep(int16_t action, Prepare prepare) {
    // A step is a run: none starts while any run is active.
    if (stepRunning_) return;
    // Holds the application-wide run until reset. An empty result means another run is active, and
    // the click is then ignored without a message.
    std::optional<RunGuard::Hold> run = state_.Runs.TryBegin();
    if (!run) return;
    stepRunning_ = true;
    // Read once, so the transaction and the message afterwards refer to the same number.
    const QString number = txtStep1Originator->text();
    // Stays empty unless the transaction returned and its code was read. The later test is for
    // presence, so a code of 0 still counts as a result and not as a failure.
    std::optional<int16_t> code;
    QString failure;
    try {
        // Its scope is the try block, so the hourglass is gone before a message box opens.
        ui::HourglassGuard busy;
        const std::shared_ptr<telvio112::Booster> booster = telvio112::CreateBooster();
        prepare(*booster, number);
        code = booster->ErrorCode();
    } catch (const vb::VbError& e) {
        failure = e.Description();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (code) {
        ShowAuthorizationResult(state_, action, number, mbUnlockOriginator, *code, this);
    } else {
        ShowAuthorizationFailure(state_, failure, this);
    }
    // The run is released only after the message was dismissed, and before a deferred close, so no
    // other run can start while the outcome is on screen.
    run.reset();
    stepRunning_ = false;
    // A close requested during the transaction or while its message was open is carried out now,
    // with both flags already reset.
    if (closeAfterStep_) {
        closeAfterStep_ = false;
        QDialog::reject();
    }
}

void frmOriginatorCheck::cmdStep1CheckOriginator_Click() {
    RunStep(kAuthorizationCheck, [this](telvio112::Booster& booster, const QString& number) {
        booster.SetHosts(GetHostsFilePath(state_));
        // The account is read from the main window at each click, so a change made there between
        // two steps takes effect in the next one.
        booster.SetUserKey(accountWindow_.UserkeyText());
        booster.SetPassword(accountWindow_.PasswordText());
        booster.SetXSer(XSerValue());
        booster.SetOriginator(number);
        booster.CheckOriginatorAuthorization();
    });
}

void frmOriginatorCheck::cmdStep2RequestUnlockCode_Click() {
    RunStep(kAuthorizationCodeRequested, [this](telvio112::Booster& booster, const QString& number) {
        EditionContext edition(state_);
        int16_t value = 0;
        int32_t affiliate = 0;
        QString text;
        int16_t flag = 0;
        // The call fills four outputs, of which only affiliate is used; the others are there
        // because the signature asks for them.
        GetReleaseVersionProperty(edition, kPropertyAffiliateNumber, value, affiliate, text, flag);
        booster.SetAffiliateID(affiliate);
        booster.SetHosts(GetHostsFilePath(state_));
        booster.SetUserKey(accountWindow_.UserkeyText());
        booster.SetPassword(accountWindow_.PasswordText());
        booster.SetOriginator(number);
        booster.SetXSer(XSerValue());
        // The SMS text follows the current program language and the mode, so the wording fits a
        // sender or a notification number.
        booster.SetMessageData(UnlockCodeMessage(state_.Language));
        booster.SendOriginatorUnlockCode();
    });
}

void frmOriginatorCheck::cmdStep3UnlockOriginator_Click() {
    RunStep(kAuthorizationUnlock, [this](telvio112::Booster& booster, const QString& number) {
        booster.SetHosts(GetHostsFilePath(state_));
        booster.SetUserKey(accountWindow_.UserkeyText());
        booster.SetPassword(accountWindow_.PasswordText());
        booster.SetOriginator(number);
        // Unlike the number, which RunStep passes in, the code is read directly from its box and
        // handed over as typed.
        booster.SetOriginatorUnlockCode(txtStep3UnlockCode->text());
        booster.SetXSer(XSerValue());
        booster.UnlockOriginator();
    });
}

void ShowOriginatorCheck(ClientState& state, const JobWindowView& accountWindow, bool unlockOriginator,
                         const QString& number, QWidget* owner) {
    frmOriginatorCheck dialog(state, accountWindow, unlockOriginator);
    // Must follow construction, because loading the form clears the boxes. Setting the first box
    // fills the other two through the change signal.
    dialog.txtStep1Originator->setText(number);
    ui::ShowModal(&dialog, owner);
}

}  // namespace client
