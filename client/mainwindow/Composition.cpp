// The composition tabs: the SMS type choice, the length counters, placeholders, file choosers
// and edit buttons, the WAP push help, files dropped onto the window, and the country and
// operator lists that fill in the network codes of an operator logo.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "db/Recordset.h"
#include "foundation/EditionProfile.h"
#include "foundation/FailureReport.h"
#include "foundation/FileHelpers.h"
#include "foundation/FileKinds.h"
#include "foundation/FileReading.h"
#include "foundation/FileWriting.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/PhoneNumbers.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/Folders.h"
#include "os/WholeFile.h"
#include "sending/JobValues.h"
#include "ui/PromptService.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Limits of the length rules.
constexpr int32_t kTextPart = 160;
constexpr int32_t kTextConcatenatedPart = 153;
constexpr int32_t kBlinkingPart = 70;
constexpr int32_t kBlinkingConcatenatedPart = 66;
constexpr int32_t kMostTextParts = 9;
constexpr int32_t kUnicodeChars = 70;
constexpr int kPictureMessageChars = 121;
constexpr int kTextNoProgramForFile = 1162;

// Length of a text with each line break counted as CR LF.
int CrLfLength(const QString& plain) {
    return static_cast<int>(plain.size() + plain.count(QLatin1Char('\n')));
}

// A field value as text: empty for Null, whole numbers without decimals.
QString FieldText(const QVariant& v) {
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qlonglong>(d))) return QString::number(static_cast<qlonglong>(d));
    }
    return v.toString();
}

}  // namespace

// --- Length rules --------------------------------------------------------------------------

int32_t frmSMSVantor::EffectiveTextSMSLength(const QString& text, bool blinking) {
    QString s = text;
    s.replace(vb::kCrLf, QStringLiteral(" "));
    if (blinking) {
        const QString open = QStringLiteral("<BLINK>");
        const QString close = QStringLiteral("</BLINK>");
        if (!s.contains(open, Qt::CaseInsensitive) && !s.contains(close, Qt::CaseInsensitive)) s.prepend(open);
        // Each tag is one character on the air.
        s.replace(close, QStringLiteral("\x01"), Qt::CaseInsensitive);
        s.replace(open, QStringLiteral("\x01"), Qt::CaseInsensitive);
    }
    return static_cast<int32_t>(s.size());
}

void frmSMSVantor::TextSMSLengthInfo(const QString& sInput, bool bBlinkingSMS, int32_t& nNumberOfChars,
                                     int32_t& nNumberOfConcatenationParts) {
    nNumberOfChars = EffectiveTextSMSLength(sInput, bBlinkingSMS);
    nNumberOfConcatenationParts = GetNumberOfSMSParts(nNumberOfChars, bBlinkingSMS);
}

int32_t frmSMSVantor::GetNumberOfSMSParts(int32_t length, bool blinking) {
    const int32_t single = blinking ? kBlinkingPart : kTextPart;
    const int32_t part = blinking ? kBlinkingConcatenatedPart : kTextConcatenatedPart;
    if (length <= single) return 1;
    return (length + part - 1) / part;
}

int32_t frmSMSVantor::GetRemainingCharactersInPart(int32_t length, bool blinking, bool tagCounted) {
    const int32_t n = length + ((blinking && !tagCounted) ? 1 : 0);
    const int32_t single = blinking ? kBlinkingPart : kTextPart;
    const int32_t base = n <= single ? single : (blinking ? kBlinkingConcatenatedPart : kTextConcatenatedPart);
    const int32_t r = n % base;
    if (r != 0) return base - r;
    return n == 0 ? base : 0;
}

// --- Counters ------------------------------------------------------------------------------

void frmSMSVantor::UpdateTextSMSCounter(int16_t nLanguage) {
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    EditionContext edition = Edition();
    const QString text = CrLfText(*txtSMS) + GetReleaseVersionText(edition, kPropertyTextSMSSuffix);
    const bool blinking = chkBlinkingSMS->isChecked();
    if (TextContainsPlaceholder(state_, text)) {
        // The length depends on each recipient's values.
        lblCharsLeftCurrentMessage->setText(t(221) + QLatin1Char(' ') + t(239));
        lblNeededPartsCurrentMessage->setText(t(222) + QLatin1Char(' ') + t(239));
        return;
    }
    const int32_t n = EffectiveTextSMSLength(text, blinking);
    const int32_t parts = GetNumberOfSMSParts(n, blinking);
    if (parts <= kMostTextParts) {
        lblCharsLeftCurrentMessage->setText(t(221) + QLatin1Char(' ') +
                                            QString::number(GetRemainingCharactersInPart(n, blinking, true)));
        lblNeededPartsCurrentMessage->setText(t(222) + QLatin1Char(' ') + QString::number(parts));
    } else {
        lblCharsLeftCurrentMessage->setText(t(221) + QStringLiteral(" 0"));
        lblNeededPartsCurrentMessage->setText(t(222) + QLatin1Char(' ') + t(482));
    }
}

void frmSMSVantor::UpdateUnicodeCounter(int16_t nLanguage) {
    const int32_t r = kUnicodeChars - static_cast<int32_t>(CrLfText(*txtUnicode).size());
    lblCharsLeftCurrentMessageUnicode->setText(GetLanguageText(nLanguage, 486) + QLatin1Char(' ') +
                                               (r < 0 ? GetLanguageText(nLanguage, 482) : QString::number(r)));
}

void frmSMSVantor::UpdatePictureMessageCounter(int16_t nLanguage) {
    const int r = kPictureMessageChars - static_cast<int>(CrLfText(*txtPictureMessageText).size());
    lblCounterPictureMessage->setText(r < 0 ? GetLanguageText(nLanguage, 182)
                                            : GetLanguageText(nLanguage, 181) + QStringLiteral(": ") +
                                                  QString::number(r));
}

void frmSMSVantor::ReserveCounterWidths(int16_t nLanguage) {
    // Each counter is as wide as the longest text it shows in the language, so that the controls
    // beside and below it keep their places while the user types.
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    const auto with = [](const QString& caption, const QStringList& values) {
        QStringList texts;
        for (const QString& value : values) texts << caption + QLatin1Char(' ') + value;
        return texts;
    };
    const QStringList charsLeft = with(t(221), {QStringLiteral("160"), t(239)});
    for (QLabel* label : {lblCharsLeftCurrentMessage, lblCharsLeftTemplate}) ReserveLabelWidth(*label, charsLeft);
    ReserveLabelWidth(*lblNeededPartsCurrentMessage, with(t(222), {QStringLiteral("9"), t(239), t(482)}));
    // The template counter has no upper limit of parts.
    ReserveLabelWidth(*lblNeededPartsTemplate, with(t(222), {QStringLiteral("999"), t(239)}));
    ReserveLabelWidth(*lblCharsLeftCurrentMessageUnicode, with(t(486), {QString::number(kUnicodeChars), t(482)}));
    ReserveLabelWidth(*lblCounterPictureMessage,
                      {t(181) + QStringLiteral(": ") + QString::number(kPictureMessageChars), t(182)});
}

void frmSMSVantor::RefreshCompositionCounters(int16_t nLanguage) {
    ReserveCounterWidths(nLanguage);
    UpdateTextSMSCounter(nLanguage);
    UpdateUnicodeCounter(nLanguage);
    UpdatePictureMessageCounter(nLanguage);
}

void frmSMSVantor::TrimPictureMessageText() {
    // What the user types or pastes stops at 121 characters (CR LF counting two); a text set by
    // the program (which clears the undo history) is taken as it is.
    if (trimmingPictureText_) return;
    QTextDocument* document = txtPictureMessageText->document();
    if (!document->isUndoAvailable()) return;
    const QString plain = txtPictureMessageText->toPlainText();
    int length = CrLfLength(plain);
    if (length <= kPictureMessageChars) return;
    const int start = std::clamp(pictureTextChangePos_, 0, static_cast<int>(plain.size()));
    const int end = std::clamp(pictureTextChangePos_ + pictureTextChangeAdded_, start, static_cast<int>(plain.size()));
    int cut = end;
    while (cut > start && length > kPictureMessageChars) {
        --cut;
        length -= plain.at(cut) == QLatin1Char('\n') ? 2 : 1;
    }
    if (cut == end) return;
    QTextCursor cursor(document);
    cursor.setPosition(cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    trimmingPictureText_ = true;
    cursor.removeSelectedText();
    trimmingPictureText_ = false;
    txtPictureMessageText->setTextCursor(cursor);
}

// --- SMS type ------------------------------------------------------------------------------

int frmSMSVantor::SMSTypeTab(int optionIndex) {
    static constexpr int kTabs[15] = {TabTextSMS, TabLogos,   TabLogos,   TabRingtone,   TabPictureMessage,
                                      TabVCard,   TabUnicode, TabWAPPush, TabBinaryData, TabMessageWaiting,
                                      -1,         -1,         TabTest01,  TabTest01,     -1};
    return (optionIndex >= 0 && optionIndex < 15) ? kTabs[optionIndex] : -1;
}

void frmSMSVantor::SelectSMSType(int optionIndex) {
    // The send button names the selected type and becomes usable.
    bool checked[9] = {};
    for (int i = 0; i < 9; ++i) checked[i] = optSMSType[i]->isChecked();
    cmdSend->setEnabled(true);
    cmdSend->setText(GetLanguageText(state_.Language, 171) + QLatin1Char(' ') +
                     GetSelectedSMSTypeName(checked, state_.Language));
    UpdateCurrentJobPreview(state_.Language);
    // Only the type's tab shows (the two test tabs together); the current tab stays.
    const int typeTab = SMSTypeTab(optionIndex);
    const bool testTabs = typeTab == TabTest01;
    for (int tab = TabTextSMS; tab <= TabTest02; ++tab)
        TabMain->setTabVisible(tab, tab == typeTab || (testTabs && tab == TabTest02));
    // Files may be dropped onto the window.
    TabMain->setAcceptDrops(true);
    setAcceptDrops(true);
    // Delivery notifications per message for the types that have them.
    if (optionIndex < 12 || optionIndex > 14) {
        chkUseOTADeliveryNotifications->setEnabled(true);
        if (chkUseOTADeliveryNotifications->isChecked())
            EnableOTANotificationControls();
        else
            DisableOTANotificationControls();
    } else {
        chkUseOTADeliveryNotifications->setEnabled(false);
        DisableOTANotificationControls();
    }
}

// --- Placeholders --------------------------------------------------------------------------

void frmSMSVantor::cmdInsertPlaceHolder_Click() {
    // The placeholder goes in at the start of the selection (or the caret); selected text stays.
    QTextCursor cursor = txtSMS->textCursor();
    const int position = cursor.selectionStart();
    cursor.clearSelection();
    cursor.setPosition(position);
    cursor.insertText(cboPlaceHolder->currentText());
    txtSMS->setTextCursor(cursor);
    txtSMS->setFocus();
}

// --- Files ---------------------------------------------------------------------------------

void frmSMSVantor::ChooseCompositionFile(int filterText, QLineEdit* pathBox, QLabel* preview) {
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::Mode::Open;
    request.filter = GetLanguageText(state_.Language, filterText);
    const FileKindOf kind = pathBox == txtPathRingtone ? FileKindOf::Ringtone
                            : pathBox == txtPathLogo   ? FileKindOf::Logo
                                                       : FileKindOf::Picture;
    request.kinds = ProgramFileKinds(state_.Language, kind);
    request.fileName = cmdDlgOpenFileName;
    request.owner = this;
    const std::optional<QString> chosen = ui::Prompts().ShowFileDialog(request);
    if (!chosen || chosen->isEmpty()) return;  // cancelled: nothing changes
    // The open database (or its log) is refused here, with the message Send would give for it
    // later: the box, the preview and the proposed file stay as they were.
    if (RefusedAsOpenDatabaseFile(*chosen)) return;
    // A pipe, a device, a folder or a file larger than the type carries is not taken either, nor
    // a picture that declares more pixels than the type carries: the user is told, and nothing
    // changes.
    const bool picture = preview != nullptr || pathBox == txtWAPPushSMSPicturePath;
    const PictureBound bound = pathBox == txtWAPPushSMSPicturePath ? kWapPushPicture : kMessagePicture;
    PictureFile read;
    if (pathBox == txtWAPPushSMSPicturePath) {
        read = ReadPreviewPicture(*chosen);  // the preview shows what is read here
    } else if (picture) {
        read = ReadPictureFile(*chosen, bound);
    } else {
        read.failure = os::CheckRegularFile(*chosen, bound.bytes);
    }
    if (read.Refused()) {
        ui::MsgBox(PictureRefusedText(state_.Language, *chosen, read, bound), ui::MsgBoxButtons::OKOnly,
                   ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        return;
    }
    cmdDlgOpenFileName = *chosen;
    pathBox->setText(*chosen);
    // A file that is no picture leaves the preview as it was; the picture is decoded from the
    // bytes read within the bound.
    if (preview != nullptr && !read.picture.isNull()) preview->setPixmap(read.picture);
    if (pathBox == txtWAPPushSMSPicturePath) {
        txtWAPPushSMSDescription->setText(GetFileTitleFromPath(*chosen));
        PaintPicturePreview();
    }
}

bool frmSMSVantor::RefusedAsOpenDatabaseFile(const QString& path) {
    try {
        RaiseIfOpenDatabaseFile(path, state_.Language);
    } catch (const vb::VbError& e) {
        ShowErrorOccurred(state_, e.Description(), this);
        return true;
    }
    return false;
}

void frmSMSVantor::OpenInAssociatedProgram(const QString& path) {
    // The desktop's default program for the file; no command line is built. When the desktop has
    // none that could be started (its own report goes to stderr only), the user is told.
    if (path.isEmpty()) return;
    const QUrl url = QUrl::fromLocalFile(path);
    if (fileOpener_ ? fileOpener_(url) : QDesktopServices::openUrl(url)) return;
    ui::MsgBox(FillTextMarks(GetLanguageText(state_.Language, kTextNoProgramForFile), {path}),
               ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
               state_.ApplicationTitle, this);
}

void frmSMSVantor::ShowWAPPushHelp() {
    const auto t = [this](int n) { return GetLanguageText(state_.Language, n); };
    EditionContext edition = Edition();
    const QString product = GetReleaseVersionText(edition, kPropertyProductName);
    const QString gap = vb::kCrLf + vb::kCrLf;
    const QString text = t(725) + gap + t(726).replace(kTextMark, product) + gap + t(727).replace(kTextMark, product) +
                         gap + t(728) + gap + t(729) + gap + t(730) + gap +
                         t(731).replace(kTextMark, os::ProgramFolder() + QStringLiteral("/Images"));
    ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
               state_.ApplicationTitle, this);
}

void frmSMSVantor::ShowWAPPushTips() {
    const auto t = [this](int n) { return GetLanguageText(state_.Language, n); };
    const QString gap = vb::kCrLf + vb::kCrLf;
    const QString text = t(734) + vb::kCrLf + t(735) + gap + t(736) + gap + t(737) + gap + t(738);
    ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
               state_.ApplicationTitle, this);
}

void frmSMSVantor::DropFilesOnTabMain(const QMimeData* data) {
    if (RunActive()) return;  // the running job keeps its files
    const QString list = GetDroppedFileList(state_, data, Edition().showMessage);
    if (list.isEmpty()) return;
    // The first dropped file is taken; folders are passed over.
    QString source;
    for (const QString& line : list.split(vb::kCrLf, Qt::SkipEmptyParts)) {
        if (!line.endsWith(QLatin1Char('/'))) {
            source = line;
            break;
        }
    }
    if (source.isEmpty()) return;
    // The open database is never copied by hand (closing the copy's descriptor of it would drop
    // the database's locks): refused as the choosers refuse it.
    if (RefusedAsOpenDatabaseFile(source)) return;
    const QString name = GetFileNameFromPath(source);
    const QString title = GetFileTitleFromPath(source);
    const QString images = os::ProgramFolder() + QStringLiteral("/Images");
    const QString target = images + QLatin1Char('/') + GetTimestampedFileName(name);
    int selected = -1;
    for (int i = 0; i < 9 && selected < 0; ++i)
        if (optSMSType[i]->isChecked()) selected = i;
    // The copy holds what the type carries at most: a WAP push picture, else one message's
    // payload; a picture of the types that send one no more pixels than they carry either.
    const bool picture = selected == 1 || selected == 2 || selected == 4 || selected == 7;
    const PictureBound bound = selected == 7 ? kWapPushPicture : kMessagePicture;
    QString refusal;
    DecodedPicture decoded;
    try {
        // The open database is never copied by hand (closing the copy's descriptor of it would
        // drop the database's locks).
        RaiseIfOpenDatabaseFile(source, state_.Language);
        // Only a regular file within the bound is read (a pipe would hold the window for good).
        const os::FileRead read = os::ReadRegularFile(source, bound.bytes);
        if (!read.Ok()) {
            refusal = IsFileReadRefused(read.failure)
                          ? FileReadRefusedText(state_.Language, source, read.failure, bound.bytes)
                          : GetLanguageText(state_.Language, 741);
        } else if (picture && (decoded = DecodePicture(read.bytes, bound.pixels)).Refused()) {
            refusal = PictureRefusedText(state_.Language, source, decoded, bound);
        } else {
            // Written whole or not at all: a full disk leaves no cut copy behind.
            CreateDirectoryPath(images);
            const os::WholeFileWriter::Result written = os::WriteFileWhole(target, read.bytes);
            if (!written.Ok()) refusal = WholeFileFailureText(state_.Language, target, written);
            // The preview of the copy shows the picture decoded here: it is decoded once.
            const FileStamp stamp = FileStampOf(target);
            if (written.Ok() && selected == 7 && stamp.valid && stamp.size == read.bytes.size()) {
                previewPicture_.path = target;
                previewPicture_.stamp = stamp;
                previewPicture_.read = PictureFile();
                if (!decoded.image.isNull())
                    previewPicture_.read.picture = QPixmap::fromImage(std::move(decoded.image));
            }
        }
    } catch (const std::exception&) {
        refusal = GetLanguageText(state_.Language, 741);
    }
    if (!refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
        return;
    }
    cmdDlgOpenFileName = target;
    switch (selected) {
        case 1:
        case 2:
            txtPathLogo->setText(target);
            break;
        case 3:
            txtPathRingtone->setText(target);
            break;
        case 4:
            txtPathPictureMessage->setText(target);
            break;
        case 7:
            txtWAPPushSMSPicturePath->setText(target);
            txtWAPPushSMSDescription->setText(title);
            break;
        default:
            break;  // the copy stays in the folder
    }
    PaintPicturePreview();
}

bool frmSMSVantor::CompositionEvent(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // A drag over the window brings it to the front.
            raise();
            activateWindow();
            if (watched == TabMain && TabMain->acceptDrops()) {
                // Any data may be dropped; what holds no file list is reported on the drop.
                static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop:
            if (watched == TabMain && TabMain->acceptDrops()) {
                auto* drop = static_cast<QDropEvent*>(event);
                drop->acceptProposedAction();
                try {
                    DropFilesOnTabMain(drop->mimeData());
                } catch (const std::exception&) {
                }
                return true;
            }
            return false;
        default:
            return false;
    }
}

// --- Country and operator lists ------------------------------------------------------------

void frmSMSVantor::lstCountrys_Click() {
    lstOperators->clear();
    const QListWidgetItem* country = lstCountrys->currentItem();
    if (country == nullptr || !state_.CurrentDatabase.IsOpen()) return;
    try {
        db::Recordset rs(state_.CurrentDatabase,
                         QStringLiteral("select * from Networks where Country = ? order by Country, MCC, MNC"),
                         {country->text()});
        for (; !rs.Eof(); rs.MoveNext()) {
            auto* item = new QListWidgetItem(FieldText(rs.Value(QStringLiteral("Operator"))));
            item->setData(Qt::UserRole, rs.Value(QStringLiteral("ID")));
            lstOperators->addItem(item);
        }
    } catch (const std::exception&) {
        return;
    }
    if (lstOperators->count() > 0) lstOperators->setCurrentRow(0);
}

void frmSMSVantor::lstOperators_Click() {
    const QListWidgetItem* item = lstOperators->currentItem();
    if (item == nullptr || !state_.CurrentDatabase.IsOpen()) return;
    try {
        db::Recordset rs(state_.CurrentDatabase, QStringLiteral("select MCC, MNC from Networks where ID = ?"),
                         {item->data(Qt::UserRole)});
        if (rs.Eof()) return;
        txtMCC->setText(FieldText(rs.Value(QStringLiteral("MCC"))));
        txtMNC->setText(FieldText(rs.Value(QStringLiteral("MNC"))));
    } catch (const std::exception&) {
    }
}

// --- Wiring --------------------------------------------------------------------------------

void frmSMSVantor::SetUpCompositionControls() {
    for (int i = 0; i < 9; ++i) {
        connect(optSMSType[i], &QRadioButton::toggled, this, Handler([this, i](bool on) {
                    if (on) SelectSMSType(i);
                }));
    }
    connect(txtSMS, &QPlainTextEdit::textChanged, this, Handler([this] { UpdateTextSMSCounter(state_.Language); }));
    connect(chkBlinkingSMS, &QCheckBox::toggled, this, Handler([this] { UpdateTextSMSCounter(state_.Language); }));
    connect(txtUnicode, &QPlainTextEdit::textChanged, this, Handler([this] { UpdateUnicodeCounter(state_.Language); }));
    connect(txtPictureMessageText->document(), &QTextDocument::contentsChange, this,
            Handler([this](int position, int, int added) {
                pictureTextChangePos_ = position;
                pictureTextChangeAdded_ = added;
            }));
    connect(txtPictureMessageText, &QPlainTextEdit::textChanged, this, Handler([this] {
                TrimPictureMessageText();
                UpdatePictureMessageCounter(state_.Language);
            }));
    connect(cmdInsertPlaceHolder, &QPushButton::clicked, this, Handler([this] { cmdInsertPlaceHolder_Click(); }));

    connect(cmdSelectHandylogo, &QPushButton::clicked, this,
            Handler([this] { ChooseCompositionFile(201, txtPathLogo, imgPreviewOperatorLogo); }));
    connect(cmdSelectPictureMessage, &QPushButton::clicked, this,
            Handler([this] { ChooseCompositionFile(201, txtPathPictureMessage, imgPreviewPictureMessage); }));
    connect(cmdSelectRingtone, &QPushButton::clicked, this,
            Handler([this] { ChooseCompositionFile(202, txtPathRingtone, nullptr); }));
    connect(cmdSelectWAPPushSMSPicture, &QPushButton::clicked, this,
            Handler([this] { ChooseCompositionFile(715, txtWAPPushSMSPicturePath, nullptr); }));
    connect(cmdEditLogo, &QPushButton::clicked, this,
            Handler([this] { OpenInAssociatedProgram(txtPathLogo->text()); }));
    connect(cmdEditPictureMessage, &QPushButton::clicked, this,
            Handler([this] { OpenInAssociatedProgram(txtPathPictureMessage->text()); }));
    connect(cmdEditWAPPushSMSPicture, &QPushButton::clicked, this,
            Handler([this] { OpenInAssociatedProgram(txtWAPPushSMSPicturePath->text()); }));
    connect(cmdHelpWAPPush, &QPushButton::clicked, this, Handler([this] { ShowWAPPushHelp(); }));
    connect(cmdTipsAndTricksWAPPush, &QPushButton::clicked, this, Handler([this] { ShowWAPPushTips(); }));

    connect(lstCountrys, &QListWidget::currentRowChanged, this, Handler([this] { lstCountrys_Click(); }));
    connect(lstOperators, &QListWidget::currentRowChanged, this, Handler([this] { lstOperators_Click(); }));

    auto* hook = new CompositionEventHook(this, [this](QObject* w, QEvent* e) { return CompositionEvent(w, e); });
    TabMain->installEventFilter(hook);
    installEventFilter(hook);
}

void frmSMSVantor::ConnectCompositionCommands() {
    SetUpCompositionControls();
    SetUpWindowLayout();
    SetUpRandomLogos();
    SetUpTestControls();
}

}  // namespace client
