#include "foundation/FormHelpers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "ui/FlexGrid.h"
#include "ui/Twips.h"

namespace client {
namespace {

const QString kMainWindow = QStringLiteral("frmSMSVantor");
const QString kSendButton = QStringLiteral("cmdSend");
const QString kUnicodeBox = QStringLiteral("txtUnicode");

bool IsOnMainWindow(const QWidget& control, const QString& name) {
    return control.objectName() == name && control.window() && control.window()->objectName() == kMainWindow;
}

// Whether the control is of a kind that takes the chosen font.
bool TakesFont(const QWidget& w) {
    if (IsOnMainWindow(w, kUnicodeBox)) return false;  // a control of its own forms library
    if (qobject_cast<const ui::FlexGrid*>(&w)) return true;
    if (qobject_cast<const QPushButton*>(&w) || qobject_cast<const QCheckBox*>(&w) ||
        qobject_cast<const QRadioButton*>(&w)) {
        return true;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        // A label showing a picture stands for a picture or image control.
        const QString name = w.objectName();
        const bool picture =
            !label->pixmap().isNull() || name.startsWith(QLatin1String("img")) || name.startsWith(QLatin1String("pic"));
        return !picture;
    }
    if (qobject_cast<const QGroupBox*>(&w)) return true;
    if (qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QTextEdit*>(&w) ||
        qobject_cast<const QPlainTextEdit*>(&w)) {
        return true;
    }
    if (qobject_cast<const QComboBox*>(&w) || qobject_cast<const QListView*>(&w)) return true;
    if (qobject_cast<const QTabWidget*>(&w) || qobject_cast<const QDateTimeEdit*>(&w)) return true;
    return false;
}

void SetFontFields(QFont& font, const FontSettings& record) {
    if (!record.FontName.isEmpty()) font.setFamily(record.FontName);
    if (record.FontSize > 0) font.setPointSizeF(record.FontSize);
    font.setBold(record.FontBold);
    font.setItalic(record.FontItalic);
}

// Fixes the control's current font on it, so that a change of its form's font does not reach it.
void KeepOwnFont(QWidget& w) {
    QFont font = w.font();
    font.setFamily(font.family());
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF());
    font.setBold(font.bold());
    font.setItalic(font.italic());
    font.setUnderline(font.underline());
    font.setStrikeOut(font.strikeOut());
    w.setFont(font);
}

// The form's controls: its named widgets (the widgets Qt makes inside a control have names
// beginning with "qt_" or none).
QList<QWidget*> Controls(QWidget& form) {
    QList<QWidget*> result;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        if (w->isWindow()) continue;  // another window owned by this one
        result.append(w);
    }
    return result;
}

void ResetColWidths(const QString& stem, int positions, int visible, SettingsStore& store) {
    if (visible <= 0) return;
    const double share = ColWidthShare(ui::ScreenWidthTwips(), visible);
    for (int position = 0; position < positions; ++position) store.PutNumber(SettingKey(stem, position), share);
}

bool InCaptionSet(QChar ch) {
    const char16_t u = ch.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    switch (u) {
        case u'\u00E4':
        case u'\u00F6':
        case u'\u00FC':
        case u'\u00C4':
        case u'\u00D6':
        case u'\u00DC':
        case u'/':
        case u'(':
        case u')':
            return true;
        default:
            return false;
    }
}

}  // namespace

void ApplyFontSettings(const ClientState& state, QWidget& form) {
    const FontSettings record = state.UserFont.SpecificFontUsed ? state.UserFont : state.DefaultFont;
    const QList<QWidget*> controls = Controls(form);
    // Controls that keep their font are fixed first: in Qt a form's font reaches every child that
    // has none of its own.
    for (QWidget* w : controls) {
        if (!TakesFont(*w)) KeepOwnFont(*w);
    }
    QFont formFont = form.font();
    SetFontFields(formFont, record);
    form.setFont(formFont);
    for (QWidget* w : controls) {
        if (TakesFont(*w)) {
            QFont font = w->font();
            SetFontFields(font, record);
            w->setFont(font);
        }
        if (IsOnMainWindow(*w, kSendButton)) {
            QFont font = w->font();
            font.setBold(true);
            w->setFont(font);
        }
        if (IsOnMainWindow(*w, kUnicodeBox)) {
            const double size = std::floor(record.FontSize * 1.5);
            if (size > 0) {
                QFont font = w->font();
                font.setPointSizeF(size);
                w->setFont(font);
            }
        }
    }
    ShowTextsFromTheirStart(form);
}

void ShowTextsFromTheirStart(QWidget& form) {
    static const char kShowsStart[] = "smsvantorShowsTextFromStart";
    for (QLineEdit* box : form.findChildren<QLineEdit*>()) {
        // Spin boxes and date pickers place the cursor in their own fields.
        if (box->property(kShowsStart).toBool() || qobject_cast<QAbstractSpinBox*>(box->parentWidget())) continue;
        box->setProperty(kShowsStart, true);
        // QLineEdit::setText leaves the cursor, and so the part shown, at the end. A text set by
        // code leaves the box unmodified, a typed one does not; a box being typed into (it has
        // the focus) keeps its cursor whatever sets its text.
        QObject::connect(box, &QLineEdit::textChanged, box, [box] {
            if (!box->isModified() && !box->hasFocus() && box->cursorPosition() != 0) box->setCursorPosition(0);
        });
        // Setting the text the box already holds (a record loaded again, the editor after a Save)
        // changes no text, so textChanged stays silent, yet the cursor still goes to the end (and
        // a selection goes): a cursor that comes to rest at the end of an unmodified box without
        // the focus and without a selection was put there by code, and goes back to the start.
        // The user moves it or drops a selection only in a box that has the focus; a selection
        // (select all) is left as it is.
        const auto backToStart = [box] {
            const int at = box->cursorPosition();
            if (at != 0 && at == box->text().size() && !box->isModified() && !box->hasFocus() &&
                !box->hasSelectedText())
                box->setCursorPosition(0);
        };
        QObject::connect(box, &QLineEdit::cursorPositionChanged, box, backToStart);
        QObject::connect(box, &QLineEdit::selectionChanged, box, backToStart);
        if (!box->hasFocus()) box->setCursorPosition(0);
    }
}

bool ControlExists(const QWidget* control) {
    return control != nullptr;
}

bool ControlExists(const QWidget& form, const QString& controlName) {
    return form.findChild<QWidget*>(controlName) != nullptr;
}

QString CrLfText(const QPlainTextEdit& box) {
    return box.toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QWidget* ControlArrayElement(const QWidget& form, const QString& arrayName, int index) {
    return form.findChild<QWidget*>(arrayName + QLatin1Char('_') + QString::number(index));
}

void ReserveLabelWidth(QLabel& label, const QStringList& texts) {
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    const QMargins m = label.contentsMargins();
    const int indent = std::max(0, label.indent());
    const int width = widest + m.left() + m.right() + 2 * label.margin() + indent;
    if (label.minimumWidth() != width) label.setMinimumWidth(width);
}

namespace {

// The width of a line box whose text room holds the text: the room, QLineEdit's own margin on each
// side and its text margins, grown by the style to the box around them.
int LineEditWidthFor(const QLineEdit& box, const QString& text) {
    constexpr int kLineEditMargin = 2;
    const QMargins margins = box.textMargins();
    const QSize contents(
        box.fontMetrics().horizontalAdvance(text) + 2 * kLineEditMargin + margins.left() + margins.right(),
        box.fontMetrics().height());
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return box.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &box).width();
}

class NumberWidth : public QObject {
public:
    NumberWidth(QLineEdit& box, int characters) : QObject(&box), box_(box), characters_(characters) {
        box.installEventFilter(this);
        Fit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &box_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) Fit();
        return false;
    }

private:
    void Fit() {
        const int width = LineEditWidthFor(box_, QString(characters_, QLatin1Char('0')));
        if (box_.minimumWidth() != width) box_.setMinimumWidth(width);
    }
    QLineEdit& box_;
    int characters_;
};

}  // namespace

void ReserveNumberWidth(QLineEdit& box, int characters) {
    new NumberWidth(box, characters);
}

void CenterForm(QWidget& form) {
    if (form.isMaximized()) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect frame = form.frameGeometry();
    const float screenWidth = static_cast<float>(ui::PixelsToTwipsX(screen->geometry().width()));
    const float screenHeight = static_cast<float>(ui::PixelsToTwipsY(screen->geometry().height()));
    const float width = static_cast<float>(ui::PixelsToTwipsX(frame.width()));
    const float height = static_cast<float>(ui::PixelsToTwipsY(frame.height()));
    const float left = (screenWidth - width) / 2;
    const float top = (screenHeight - height) / 2;
    form.move(screen->geometry().left() + ui::TwipsToPixelsX(left), screen->geometry().top() + ui::TwipsToPixelsY(top));
}

double ColWidthShare(double screenWidthTwips, int visibleColumns) {
    if (visibleColumns <= 0) return 0.0;
    return screenWidthTwips / visibleColumns * 0.97;
}

void ResetColWidthSettingsJobs(const ClientState& state, SettingsStore& store) {
    int visible = 0;
    for (int n = 1; n <= kJobLogFieldCount; ++n) visible += state.JobLogFieldEnabled[n] ? 1 : 0;
    ResetColWidths(keys::ColWidthJobs, kJobLogFieldCount, visible, store);
}

void ResetColWidthSettingsSendLog(const ClientState& state, SettingsStore& store) {
    int visible = 0;
    for (int n = 1; n <= kSendLogFieldCount; ++n) visible += state.SendLogFieldEnabled[n] ? 1 : 0;
    ResetColWidths(keys::ColWidthSendLog, kSendLogFieldCount, visible, store);
}

void SelectComboEntryByText(QComboBox& combo, const QString& text) {
    if (!text.isEmpty()) {
        if (combo.isEditable()) {
            combo.setEditText(text);
            return;
        }
        const int index = combo.findText(text, Qt::MatchFixedString);
        if (index >= 0) combo.setCurrentIndex(index);
        return;
    }
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.itemText(i).isEmpty()) {
            combo.setCurrentIndex(i);
            return;
        }
    }
}

void SelectComboEntryByItemData(QComboBox& combo, int16_t value) {
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.itemData(i).toInt() == value) {
            combo.setCurrentIndex(i);
            return;
        }
    }
}

QString CleanFieldCaption(const QString& text) {
    QString result = text;
    for (QChar& ch : result) {
        if (!InCaptionSet(ch)) ch = QLatin1Char(' ');
    }
    return result;
}

QString SMSTypeNameForLanguage(int language, int smsType) {
    static constexpr int kNameTexts[9] = {161, 162, 163, 164, 165, 166, 480, 478, 167};
    if (smsType < 1 || smsType > 9) return QString();
    return GetLanguageText(language, kNameTexts[smsType - 1]);
}

int16_t GetSMSTypeFromName(const QString& text) {
    for (int language : {kLanguageEnglish, kLanguageGerman}) {
        for (int type = 1; type <= 15; ++type) {
            if (SMSTypeNameForLanguage(language, type) == text) return static_cast<int16_t>(type);
        }
    }
    return 0;
}

}  // namespace client
