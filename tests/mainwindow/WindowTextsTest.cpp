// Every window and dialog of the client in each language, opened through the program's own
// commands on the offscreen platform and walked widget by widget: every visible text is made of
// texts of that language's table (or is a caption the window keeps in every language), no
// label's, button's, frame's or tab's text is wider than its widget, every grid title fits its
// column, date cells fit their column, any other cell that its column cuts carries its full text
// as tool tip, every page tab of the settings dialog shows, and the main window keeps its size
// through switches of language and tab and is walked again in each language it is switched to.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "MainWindowTestSupport.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LineListView.h"
#include "import/frmImport.h"
#include "journals/frmJoblog.h"
#include "journals/frmSendLog.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "mainwindow/frmSettings.h"
#include "ui/FlexGrid.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"
#include "vb/DateText.h"
#include "vb/OleDate.h"

using client::frmSMSVantor;

namespace {

struct Language {
    int16_t number;
    const char* name;
    const char* locale;  // the user's locale that goes with it (the date form of the grids)
};
const Language kLanguages[] = {{1, "English", "en_US"}, {2, "German", "de_DE"}, {3, "Spanish", "es_ES"}};

// Captions a window keeps in every language: "<window>/<objectName>" (tabs "<tab bar's
// objectName>#<index>") and the text.
const std::multimap<QString, QString>& KeptCaptions() {
    static const std::multimap<QString, QString> kept = {
        {"frmSMSVantor/TabMain#8", "Message Waiting Indication"},
        {"frmSMSVantor/TabMain#11", "Test01"},
        {"frmSMSVantor/TabMain#12", "Test02"},
        {"frmSMSVantor/TabMain#13", "Jobinfo"},
        {"frmSMSVantor/mnuAccount", "Account"},
        {"frmSMSVantor/mnuInfo", "Info"},
        {"frmSMSVantor/mnuInfo002", "Website"},
        {"frmSMSVantor/chkFlashingSMSUnicode", "Flash SMS"},
        {"frmSMSVantor/grdTemplates", "Message"},
        {"frmDetails/frmDetails", "Details"},
        {"frmDetails/cmdOk", "Ok"},
        {"frmDetails/lblDetailsTransferTime", "h"},
        {"frmEditJobInfo/cmdOk", "Ok"},
        {"frmFilterSendlog/frmFilterSendlog", "Filter"},
        {"frmFilterJoblog/frmFilterJoblog", "Filter"},
    };
    return kept;
}

// Controls whose caption is data of the machine, not a table text: "<window>/<objectName>".
const std::set<QString> kDataCaptions = {
    "frmSettings/lblFontPreview",  // the name of the font it shows
};

// What the fixture database and the main window hold: data, not captions.
const QStringList kData = {"SMS Vantor", "Anna Berg", "00491701234567", "Hello",        "Alpha",
                           "REF_1",      "Karl",      "Operator North", "Country South"};

// The pieces of the table texts of one language: every text split at its value marks, filter
// bars and line breaks, longest first.
class Catalogue {
public:
    explicit Catalogue(int16_t language) {
        std::set<QString> pieces;
        for (int n = 1; n < 5000; ++n) {
            const QString text = client::GetLanguageText(language, n);
            if (text.isEmpty()) continue;
            QString split = text;
            split.replace(QStringLiteral("<\?\?\?>"), QStringLiteral("\n")).replace(QLatin1Char('|'), '\n');
            split.replace(QLatin1Char('\r'), '\n');
            for (const QString& part : split.split(QLatin1Char('\n'))) {
                const QString piece = part.simplified();
                if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetter(); })) pieces.insert(piece);
            }
        }
        for (const QString& value : kData) pieces.insert(value);
        // The locale's marks of the time of day in the dates shown.
        pieces.insert(QLocale().amText());
        pieces.insert(QLocale().pmText());
        pieces_.assign(pieces.begin(), pieces.end());
        std::sort(pieces_.begin(), pieces_.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
    }

    // The words of the text that no table text (or value) covers; a piece covers where it
    // stands with no letter touching it on either side, and pieces may overlap.
    QStringList Leftover(const QString& text) const {
        std::vector<bool> covered(text.size(), false);
        for (const QString& piece : pieces_) {
            if (piece.size() > text.size()) continue;
            for (qsizetype at = text.indexOf(piece); at >= 0; at = text.indexOf(piece, at + 1)) {
                const qsizetype end = at + piece.size();
                if ((at == 0 || !text.at(at - 1).isLetter()) && (end >= text.size() || !text.at(end).isLetter()))
                    std::fill(covered.begin() + at, covered.begin() + end, true);
            }
        }
        QStringList words;
        QString word;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text.at(i).isLetter() && !covered[i]) {
                word += text.at(i);
            } else if (!word.isEmpty()) {
                words << word;
                word.clear();
            }
        }
        return words;
    }

private:
    std::vector<QString> pieces_;
};

QString WithoutMnemonics(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x02"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x02"), QStringLiteral("&"));
    return text;
}

QString PlainText(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// One problem found in a window.
struct Finding {
    QString where;
    QString what;
};

// The boxes that take a phone number, and the longest number each takes: the box's own limit,
// else the 20 characters the journal and the phone book keep of a number.
const std::set<QString> kNumberBoxes = {"txtRecipient",
                                        "txtPhonebookPhoneNumber",
                                        "txtVCardPhoneNumber",
                                        "txtOriginator",
                                        "txtRecipientDeliveryNotification",
                                        "txtStep1Originator",
                                        "txtStep2Originator",
                                        "txtStep3Originator"};
constexpr int kLongestNumber = client::kLongestPhoneNumber;

// A phone number as the fixture's rows hold them: digits, with "+" or "00" in front.
bool IsPhoneNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{6,}$"));
    return number.match(text).hasMatch();
}

class Walker {
public:
    Walker(const Catalogue& catalogue, QString windowName, const Language& language)
        : catalogue_(catalogue), windowName_(std::move(windowName)), language_(language) {}

    std::vector<Finding> findings;
    std::set<QString> datesSeen;

    // Walks every visible widget of the window as it is shown now.
    void Walk(QWidget* window) {
        window_ = window;
        const QSize screen = window->screen()->availableGeometry().size();
        if (window->frameGeometry().width() > screen.width() || window->frameGeometry().height() > screen.height())
            Add(window->objectName(), QStringLiteral("is larger (%1x%2) than the screen (%3x%4)")
                                          .arg(window->frameGeometry().width())
                                          .arg(window->frameGeometry().height())
                                          .arg(screen.width())
                                          .arg(screen.height()));
        Text(window->objectName() + QStringLiteral(" (title)"), window->windowTitle(), window->objectName());
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            if (w->window() != window || !w->isVisibleTo(window)) continue;
            WalkWidget(w);
        }
        if (auto* main = qobject_cast<QMainWindow*>(window)) WalkMenus(main->menuBar());
    }

    void Add(const QString& where, const QString& what) {
        for (const Finding& f : findings)
            if (f.where == where && f.what == what) return;
        findings.push_back({where, what});
    }

private:
    bool Kept(const QString& name, const QString& text) const {
        const auto range = KeptCaptions().equal_range(windowName_ + QLatin1Char('/') + name);
        for (auto it = range.first; it != range.second; ++it)
            if (text.contains(it->second)) return true;
        return false;
    }

    void Text(const QString& where, const QString& shown, const QString& name) {
        const QString text = PlainText(shown).simplified();
        if (text.isEmpty() || Kept(name, text)) return;
        const QStringList left = catalogue_.Leftover(text);
        if (!left.isEmpty())
            Add(where, QStringLiteral("text \"%1\" is not made of %2 texts (left: %3)")
                           .arg(text, QLatin1String(language_.name), left.join(QLatin1Char(' '))));
    }

    void Clipped(const QString& where, const QString& text, int needed, int room) {
        if (needed > room)
            Add(where, QStringLiteral("text \"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room));
    }

    static QString Name(const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }

    // A control that its frame or window cuts off (the part of it that shows is smaller).
    void Inside(QWidget* w, const QString& name) {
        const QRect whole(w->mapTo(window_, QPoint(0, 0)), w->size());
        QRect shown = whole;
        for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
            shown &= QRect(p->mapTo(window_, QPoint(0, 0)), p->size());
            if (p == window_) break;
        }
        if (shown.size() != whole.size())
            Add(name, QStringLiteral("is cut off by its frame or window (%1x%2 of %3x%4 show)")
                          .arg(shown.width())
                          .arg(shown.height())
                          .arg(whole.width())
                          .arg(whole.height()));
    }

    void WalkWidget(QWidget* w) {
        const QString name = Name(w);
        if (!w->toolTip().isEmpty()) Text(name + QStringLiteral(" (tool tip)"), w->toolTip(), name);
        const bool control = !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
        if (control && !(qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->pixmap().isNull())) Inside(w, name);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->pixmap().isNull() || label->text().isEmpty()) return;
            if (!kDataCaptions.count(windowName_ + QLatin1Char('/') + name)) Text(name, label->text(), name);
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                const int height = label->heightForWidth(label->width());
                if (height > label->height())
                    Add(name, QStringLiteral("wrapped text \"%1\" needs %2 px high, has %3")
                                  .arg(PlainText(label->text()))
                                  .arg(height)
                                  .arg(label->height()));
            } else {
                const QSize need = label->sizeHint();
                Clipped(name, PlainText(label->text()), need.width(), label->width());
                if (need.height() > label->height() && room.height() < label->fontMetrics().height())
                    Add(name, QStringLiteral("text \"%1\" is cut at the bottom").arg(label->text()));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QString text = WithoutMnemonics(button->text());
            if (text.isEmpty()) return;
            Text(name, text, name);
            QStyleOptionButton option;
            option.initFrom(button);
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
            if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
            if (button->hasHeightForWidth()) {
                // A caption that wraps: it needs its height at the box's width.
                const int height = button->heightForWidth(button->width());
                if (height > button->height())
                    Add(name, QStringLiteral("wrapped caption \"%1\" needs %2 px high, has %3")
                                  .arg(text)
                                  .arg(height)
                                  .arg(button->height()));
                return;
            }
            const QRect room = button->style()->subElementRect(contents, &option, button);
            int needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
            if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
            Clipped(name, text, needed, room.width());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            Text(name, box->title(), name);
            if (!box->title().isEmpty()) {
                QStyleOptionGroupBox option;
                option.initFrom(box);
                option.text = box->title();
                option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
                option.textAlignment = box->alignment();
                const QRect label =
                    box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
                Clipped(name, box->title(), label.right() + 1, box->width());
            }
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            const QString barName = bar->parentWidget() ? Name(bar->parentWidget()) : name;
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i)) continue;
                const QString where = barName + QLatin1Char('#') + QString::number(i);
                const QString text = WithoutMnemonics(bar->tabText(i));
                Text(where, text, where);
                const QRect rect = bar->tabRect(i);
                const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
                const QSize textSize = bar->fontMetrics().size(0, text);
                Clipped(where, text, textSize.width() + space, rect.width());
                if (textSize.height() > rect.height())
                    Add(where, QStringLiteral("tab \"%1\" is cut at the bottom").arg(text));
                if (rect.left() < 0 || rect.right() >= bar->width())
                    Add(where, QStringLiteral("tab \"%1\" lies outside the tab row").arg(text));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->isEditable()) return;
            for (int i = 0; i < combo->count(); ++i) Text(name + QStringLiteral(" (list)"), combo->itemText(i), name);
            const QString current = combo->currentText();
            if (!current.isEmpty()) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                const QRect room =
                    combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
                Clipped(name, current, combo->fontMetrics().horizontalAdvance(current), room.width());
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && kNumberBoxes.count(name)) {
            // A number box shows its longest number whole: a digit cut in half is a wrong number.
            const QString longest(std::min(edit->maxLength(), kLongestNumber), QLatin1Char('0'));
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth =
                edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
            const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            const QMargins margins = edit->textMargins();
            constexpr int kLineEditMargin = 2;  // QLineEdit's own, on each side of the text
            const int room = contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin;
            Clipped(name, longest, edit->fontMetrics().horizontalAdvance(longest), room);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            // Date, time and number boxes: room for the widest value they take (an up-down
            // control beside a text box shows only its arrows).
            if (!name.startsWith(QLatin1String("UpDown")))
                Clipped(name, spin->text(), spin->minimumSizeHint().width(), spin->width());
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) Text(name + QStringLiteral(" (list)"), list->item(i)->text(), name);
        } else if (auto* lines = dynamic_cast<client::LineListView*>(w); lines && lines->Model()) {
            const QAbstractItemModel* model = lines->Model();
            for (int i = 0; i < std::min(model->rowCount(), 50); ++i)
                Text(name + QStringLiteral(" (list)"), model->index(i, 0).data().toString(), name);
        } else if (auto* grid = qobject_cast<ui::FlexGrid*>(w)) {
            WalkGrid(name, *grid);
        }
    }

    void WalkGrid(const QString& name, ui::FlexGrid& grid) {
        QHeaderView* header = grid.horizontalHeader();
        const int margin = 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const int cellMargin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
        for (int c = 0; c < grid.Cols(); ++c) {
            if (grid.isColumnHidden(c) || grid.columnWidth(c) == 0) continue;
            const QString where = name + QStringLiteral(" column ") + QString::number(c);
            if (grid.FixedRows() > 0 && header->isVisible()) {
                // The title as the header shows it: in the header's font, with its margins.
                const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
                EXPECT_EQ(title, grid.TextMatrix(0, c));
                Text(where + QStringLiteral(" (title)"), title, name);
                const int needed = header->fontMetrics().horizontalAdvance(title) + margin;
                if (needed > header->sectionSize(c))
                    Add(where, QStringLiteral("title \"%1\" does not fit (%2 px of %3)")
                                   .arg(title)
                                   .arg(header->sectionSize(c))
                                   .arg(needed));
            }
            for (int r = grid.FixedRows(); r < std::min(grid.Rows(), grid.FixedRows() + 20); ++r) {
                const QString cell = grid.TextMatrix(r, c);
                if (cell.isEmpty()) continue;
                // The text, the delegate's margins and the grid line.
                const int text = static_cast<int>(std::ceil(QFontMetricsF(grid.font()).horizontalAdvance(cell)));
                const int needed = text + cellMargin + 1;
                if (DateTexts().contains(cell)) {
                    // Dates fit their column.
                    datesSeen.insert(cell);
                    Clipped(where, cell, needed, grid.columnWidth(c));
                } else if (IsPhoneNumber(cell)) {
                    // So do phone numbers: a number cut short is no number.
                    Clipped(where, cell, needed, grid.columnWidth(c));
                } else if (needed > grid.columnWidth(c) && grid.CellToolTip(r, c) != cell) {
                    // Other cells may be cut, but then show whole as tool tip.
                    Add(where, QStringLiteral("cell \"%1\" does not fit (%2 px of %3) and has no tool tip")
                                   .arg(cell)
                                   .arg(grid.columnWidth(c))
                                   .arg(needed));
                }
            }
        }
    }

    void WalkMenus(QMenuBar* bar) {
        for (QAction* top : bar->actions()) {
            if (!top->isVisible()) continue;
            QMenu* menu = top->menu();
            const QString menuName = menu ? menu->objectName() : top->objectName();
            Text(menuName, WithoutMnemonics(top->text()), menuName);
            if (!menu) continue;
            for (QAction* item : menu->actions()) {
                if (!item->isVisible() || item->isSeparator()) continue;
                Text(item->objectName(), WithoutMnemonics(item->text()), item->objectName());
            }
        }
    }

public:
    // The display texts of the fixture's dates in the current locale.
    static QStringList& DateTexts() {
        static QStringList texts;
        return texts;
    }

private:
    const Catalogue& catalogue_;
    QString windowName_;
    const Language& language_;
    QWidget* window_ = nullptr;
};

// With SMSVANTOR_WINDOW_SHOTS set to a folder (and a real display, such as Xvfb with a window
// manager), every page walked is also saved there as a screenshot "<shot>-<page>.png".
QString gShot;

bool Shooting() {
    return qEnvironmentVariableIsSet("SMSVANTOR_WINDOW_SHOTS");
}

// On a real display the window manager places, sizes and draws the window first.
void WaitForTheDisplay(QWidget* window) {
    if (!Shooting()) return;
    if (QTest::qWaitForWindowExposed(window)) QTest::qWait(200);
}

void Shoot(QWidget* window, int page) {
    const QString folder = qEnvironmentVariable("SMSVANTOR_WINDOW_SHOTS");
    if (folder.isEmpty() || gShot.isEmpty()) return;
    WaitForTheDisplay(window);
    const QRect frame = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    QString name = gShot + (page >= 0 ? QStringLiteral("-%1").arg(page, 2, 10, QLatin1Char('0')) : QString());
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
    shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Walks the window with each page of its tab controls on view in turn; pages in done are left
// out (and each page walked is added).
void WalkAllPages(Walker& walker, QWidget* window, std::set<int>* done = nullptr) {
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        QApplication::processEvents();
        WaitForTheDisplay(window);
        walker.Walk(window);
        Shoot(window, -1);
        return;
    }
    for (QTabWidget* tab : tabs) {
        const int kept = tab->currentIndex();
        for (int i = 0; i < tab->count(); ++i) {
            if (!tab->isTabVisible(i) || (done && !done->insert(i).second)) continue;
            tab->setCurrentIndex(i);
            QApplication::processEvents();
            WaitForTheDisplay(window);
            walker.Walk(window);
            Shoot(window, i);
        }
        tab->setCurrentIndex(kept);
    }
}

// The prompts of the test that is running (steps script the message boxes a window shows first).
ui::ScriptedPromptService* gPrompts = nullptr;

// How a window is reached: the first step works on the main window, each further step on the
// window the step before it opened; prepare works on the last one before it is walked.
using Step = std::function<void(QWidget* form)>;
template <typename W>
Step On(std::function<void(W&)> act) {
    return [act](QWidget* form) {
        auto* window = dynamic_cast<W*>(form);
        ASSERT_NE(window, nullptr) << form->objectName().toStdString();
        act(*window);
    };
}

struct WindowCase {
    const char* name;
    std::vector<Step> open;
    Step prepare = {};
};

std::vector<WindowCase> Windows() {
    using client::frmJoblog;
    using client::frmSendLog;
    const auto main = [](std::function<void(frmSMSVantor&)> act) { return On<frmSMSVantor>(std::move(act)); };
    const auto sendLog = [](std::function<void(frmSendLog&)> act) { return On<frmSendLog>(std::move(act)); };
    const auto jobLog = [](std::function<void(frmJoblog&)> act) { return On<frmJoblog>(std::move(act)); };
    const Step openSendLog = main([](frmSMSVantor& w) { w.mnuSendlog->trigger(); });
    const Step openJobLog = main([](frmSMSVantor& w) { w.mnuJoblog->trigger(); });
    return {
        {"frmSMSVantor", {}},
        {"frmSettings", {main([](frmSMSVantor& w) { w.mnuGeneralSettings->trigger(); })}},
        {"frmDeferredDeliveryTime", {main([](frmSMSVantor& w) { w.cmdDeferredDeliveryTime->click(); })}},
        {"frmOriginatorCheck", {main([](frmSMSVantor& w) {
             gPrompts->ExpectMessageBox({}, ui::MsgBoxResult::OK);  // the note on numeric originators
             w.mnuOriginators->trigger();
         })}},
        {"frmPhonebookAddNew", {main([](frmSMSVantor& w) { w.cmdAddNew->click(); })}},
        {"frmPhonebookSearch", {main([](frmSMSVantor& w) {
             w.chkUseOTADeliveryNotifications->setChecked(true);
             w.cmdSelectRecipientDeliveryNotification->click();
         })}},
        {"frmSMSJobPreview", {main([](frmSMSVantor& w) { w.cmdPreviewSMSJob->click(); })}},
        {"frmImport", {main([](frmSMSVantor& w) { w.mnuImportTextfiles->trigger(); })}},
        {"frmImport (file read)",
         {main([](frmSMSVantor& w) { w.mnuImportTextfiles->trigger(); })},
         On<client::frmImport>([](client::frmImport& w) {
             const QString path = QDir::temp().filePath(QStringLiteral("walk-import.txt"));
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("Anna Berg;00491701234567;Alpha\r\nKarl;00491709876543;Alpha\r\n");
             file.close();
             w.LoadTextFileIntoImportGrid(path);
         })},
        {"frmImportLegacy", {main([](frmSMSVantor& w) { w.mnuImportLegacy->trigger(); })}},
        {"frmSendLog", {openSendLog}},
        {"frmFilterSendlog", {openSendLog, sendLog([](frmSendLog& w) { w.cmdFilter->click(); })}},
        {"frmDBAttributeSettings (send journal)",
         {openSendLog, sendLog([](frmSendLog& w) { w.cmdDBAttributeSettings->click(); })}},
        {"frmDetails", {openSendLog, sendLog([](frmSendLog& w) { w.cmdDetails->click(); })}},
        {"frmDeactivatePendingSMS", {openSendLog, sendLog([](frmSendLog& w) { w.ShowDeactivation(); })}},
        {"frmJoblog", {openJobLog}},
        {"frmFilterJoblog", {openJobLog, jobLog([](frmJoblog& w) { w.cmdFilter->click(); })}},
        {"frmDBAttributeSettings (job log)",
         {openJobLog, jobLog([](frmJoblog& w) { w.cmdDBAttributeSettings->click(); })}},
        {"frmEditJobInfo", {openJobLog, jobLog([](frmJoblog& w) { w.cmdEdit->click(); })}},
    };
}

// Dates whose display texts are among the widest of the year.
std::array<double, 3> Dates() {
    return {vb::ToOleDate({2026, 12, 28, 22, 58, 58}), vb::ToOleDate({2026, 9, 30, 10, 48, 38}),
            vb::ToOleDate({2027, 11, 22, 23, 59, 59})};
}

// A program folder with every SMS type offered, one job with a message of each kind of date, a
// phone book entry and a template, in the language.
void FillFixture(const mwtest::ProgramFolder& folder, const Language& language) {
    const std::array<double, 3> kDates = Dates();
    folder.PutSetting(QStringLiteral("Language"), QString::number(language.number));
    for (const char* key :
         {"TextSMSEnabled", "OperatorLogoEnabled", "GroupLogoEnabled", "RingtoneEnabled", "PictureMessageEnabled",
          "VCardEnabled", "UnicodeEnabled", "WAPPushSMSEnabled", "BinaryDataEnabled"})
        folder.PutSetting(QLatin1String(key), QStringLiteral("TRUE"));
    db::Database d = folder.Open();
    d.Execute(QStringLiteral("INSERT INTO Jobs (FJobDate, FSMSType, FSendingType, FNumberOfRecipients, "
                             "JobRemarksField01) VALUES (?, ?, ?, ?, ?)"),
              {kDates[0], client::GetLanguageText(language.number, 161), client::GetLanguageText(language.number, 13),
               1, QStringLiteral("Alpha")});
    const qlonglong job = d.LastInsertKey();
    for (int i = 0; i < 3; ++i) {
        d.Execute(QStringLiteral("INSERT INTO SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, "
                                 "sMessage, dDeferredDeliveryTime, sDeliveryStatus, dSubmissionDate, "
                                 "dNotificationDate, sReasonCode, dNotificationDateBuffered, sMemo1) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                  {job, QStringLiteral("Anna Berg"), QStringLiteral("00491701234567"), QStringLiteral("REF_1"),
                   QStringLiteral("Hello"), kDates[i], QStringLiteral("1"), kDates[(i + 1) % 3], kDates[(i + 2) % 3],
                   QStringLiteral("107"), kDates[i], QStringLiteral("Operator North, Country South")});
    }
    d.Execute(QStringLiteral("INSERT INTO Phonebook (sName, sNumber, Variable1) VALUES (?, ?, ?)"),
              {QStringLiteral("Anna Berg"), QStringLiteral("00491701234567"), QStringLiteral("Karl")});
    d.Execute(QStringLiteral("INSERT INTO Templates (Message) VALUES (?)"), {QStringLiteral("Hello")});
}

// The application on an offscreen screen of 1024 x 768 pixels, the smallest screen the windows
// are laid out for (the journal windows open maximized on it).
void EnsureApplicationOnScreen() {
    if (QApplication::instance()) return;
    if (Shooting()) {
        // Screenshots are taken on the display of the environment.
        static int argc = 1;
        static char name[] = "window_texts";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return;
    }
    static QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"screens": [{"name": "walk", "x": 0, "y": 0, "width": 1024, "height": 768,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    static QByteArray platform = ("offscreen:configfile=" + config).toLocal8Bit();
    static int argc = 3;
    static char name[] = "window_texts";
    static char option[] = "-platform";
    static char* argv[] = {name, option, platform.data(), nullptr};
    new QApplication(argc, argv);
}

class WindowTexts : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void TearDown() override {
        ui::SetModalHook({});
        QLocale::setDefault(QLocale::c());
    }
};

TEST_P(WindowTexts, EveryTextInTheLanguageAndNothingClipped) {
    const WindowCase window = Windows()[std::get<0>(GetParam())];
    const Language& language = kLanguages[std::get<1>(GetParam())];
    EnsureApplicationOnScreen();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
    QLocale::setDefault(QLocale(QLatin1String(language.locale)));
    Walker::DateTexts().clear();
    for (double date : Dates()) Walker::DateTexts() << vb::FormatDisplayDate(date);

    mwtest::ProgramFolder folder;
    FillFixture(folder, language);
    client::ClientState state;
    QStringList prompts;
    ui::ScriptedPromptService scripted{[&](const QString& m) { prompts << m; }};
    gPrompts = &scripted;
    auto main = client::LoadMainWindow(state, QString());
    ASSERT_TRUE(main);
    main->AppendRecipientRow(QStringLiteral("Anna Berg"), QStringLiteral("00491701234567"));
    main->AppendRecipientRow(QStringLiteral("Karl"), QStringLiteral("+491701234567"));
    main->txtSMS->setPlainText(QStringLiteral("Hello"));
    // The size the window opens with is its own in every language: no layout widens it.
    const QSize mainSize = main->size();
    main->show();
    QApplication::processEvents();
    EXPECT_EQ(main->size(), mainSize) << "the main window grew when it was shown";

    const Catalogue catalogue(language.number);
    gShot = QString::fromLatin1(window.name) + QLatin1Char('-') + QLatin1String(language.name);
    const QString windowName = QString::fromLatin1(window.name).section(QLatin1Char(' '), 0, 0);
    Walker walker(catalogue, windowName, language);
    bool walked = false;
    const auto walk = [&](QWidget* form) {
        walked = true;
        if (window.prepare) window.prepare(form);
        WalkAllPages(walker, form);
    };
    // Every page of the main window: each SMS type shows its own tab.
    const auto walkMain = [&](Walker& pages) {
        std::set<int> done;
        for (QRadioButton* type : main->optSMSType) {
            type->setChecked(true);
            WalkAllPages(pages, main.get(), &done);
        }
        // The message waiting indication has no option of its own in this edition.
        main->SelectSMSType(9);
        WalkAllPages(pages, main.get(), &done);
        main->optSMSType[0]->setChecked(true);
        // A periodic job: its dates and waiting time in the current job and the job summary.
        client::DeferredDeliverySettingsRecord& schedule = state.DeferredDeliverySettings;
        const client::DeferredDeliverySettingsRecord kept = schedule;
        schedule.UseDeferredDeliveryTime = true;
        schedule.PeriodicSMS = true;
        schedule.SingleSMS = false;
        schedule.PeriodicSMSStartingDate = client::FormatDateText(Dates()[0]);
        schedule.PeriodicSMSEndingDate = client::FormatDateText(Dates()[2]);
        schedule.NumberOfMessages = QStringLiteral("12");
        schedule.WaitingTime = QStringLiteral("30");
        main->UpdateCurrentJobPreview(state.Language);
        done.erase(frmSMSVantor::TabGeneral);
        done.erase(frmSMSVantor::TabJobinfo);
        WalkAllPages(pages, main.get(), &done);
        schedule = kept;
        main->UpdateCurrentJobPreview(state.Language);
    };
    // Findings of the walks in the languages switched to.
    std::vector<std::pair<const Language*, Finding>> switched;
    if (window.open.empty()) {
        walked = true;
        walkMain(walker);
        // Switching language and tab leaves the size the window was given; each language
        // switched to shows its texts whole (the grids' titles and cells among them).
        for (const Language& other : kLanguages) {
            state.Language = other.number;
            ui::BroadcastAdjustLanguageSettings(other.number);
            if (other.number != language.number) {
                const Catalogue otherTexts(other.number);
                Walker otherWalker(otherTexts, windowName, other);
                const QString shot = gShot;
                gShot += QStringLiteral("-then-") + QLatin1String(other.name);
                walkMain(otherWalker);
                gShot = shot;
                for (const Finding& f : otherWalker.findings) switched.emplace_back(&other, f);
            }
            for (int i = 0; i < main->TabMain->count(); ++i) {
                main->TabMain->setCurrentIndex(i);
                QApplication::processEvents();
                if (main->size() != mainSize)
                    walker.Add(QStringLiteral("frmSMSVantor"),
                               QStringLiteral("the size changed from %1x%2 to %3x%4 (%5, tab %6)")
                                   .arg(mainSize.width())
                                   .arg(mainSize.height())
                                   .arg(main->width())
                                   .arg(main->height())
                                   .arg(QLatin1String(other.name))
                                   .arg(i));
            }
        }
        // Nothing is clipped at the smallest size the user can give it either.
        state.Language = language.number;
        ui::BroadcastAdjustLanguageSettings(language.number);
        main->resize(main->minimumSize());
        gShot += QStringLiteral("-smallest");
        walkMain(walker);
    } else {
        size_t depth = 0;
        ui::SetModalHook([&](QWidget* form) {
            ++depth;
            if (depth < window.open.size()) {
                window.open[depth](form);
            } else if (depth == window.open.size()) {
                walk(form);
            }
        });
        window.open[0](main.get());
        ui::SetModalHook({});
    }
    EXPECT_TRUE(walked) << window.name << " was not shown";
    EXPECT_TRUE(prompts.isEmpty()) << prompts.join(QLatin1Char('\n')).toStdString();
    for (const Finding& f : walker.findings)
        ADD_FAILURE() << window.name << " in " << language.name << ": " << f.where.toStdString() << ": "
                      << f.what.toStdString();
    for (const auto& [other, f] : switched)
        ADD_FAILURE() << window.name << " in " << language.name << ", switched to " << other->name << ": "
                      << f.where.toStdString() << ": " << f.what.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AllWindows, WindowTexts,
    ::testing::Combine(::testing::Range(0, static_cast<int>(Windows().size())), ::testing::Range(0, 3)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
        QString name = QString::fromLatin1(Windows()[std::get<0>(info.param)].name);
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
        return (name + QLatin1Char('_') + QLatin1String(kLanguages[std::get<1>(info.param)].name)).toStdString();
    });

}  // namespace

namespace {

// The counters of the composition boxes: whatever they count, nothing on their tab moves.
struct CounterCase {
    const char* box;
    int option;  // the SMS type that shows the tab
    int tab;
};
const CounterCase kCounters[] = {
    {"txtSMS", 0, frmSMSVantor::TabTextSMS},
    {"txtTemplateMessage", 0, frmSMSVantor::TabTextSMS},
    {"txtUnicode", 6, frmSMSVantor::TabUnicode},
    {"txtPictureMessageText", 4, frmSMSVantor::TabPictureMessage},
};

class CounterLayout : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(CounterLayout, NothingMovesWhileTheCounterCounts) {
    const CounterCase& counter = kCounters[std::get<0>(GetParam())];
    const Language& language = kLanguages[std::get<1>(GetParam())];
    EnsureApplicationOnScreen();
    mwtest::ProgramFolder folder;
    FillFixture(folder, language);
    client::ClientState state;
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    auto main = client::LoadMainWindow(state, QString());
    ASSERT_TRUE(main);
    main->resize(main->minimumSize());
    main->show();
    main->optSMSType[counter.option]->setChecked(true);
    main->TabMain->setCurrentIndex(counter.tab);
    auto* box = main->findChild<QPlainTextEdit*>(QLatin1String(counter.box));
    ASSERT_NE(box, nullptr);
    QWidget* page = main->TabMain->widget(counter.tab);

    const auto places = [&] {
        QApplication::processEvents();
        std::map<QString, QRect> at;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                at[w->objectName()] = QRect(w->mapTo(main.get(), QPoint(0, 0)), w->size());
        return at;
    };
    // Empty, short, full, a placeholder (length unknown) and far too long.
    const QString texts[] = {QString(), QStringLiteral("Hi"), QString(160, QLatin1Char('x')),
                             QStringLiteral("Hello <Name>"), QString(2000, QLatin1Char('x'))};
    box->setPlainText(texts[0]);
    const std::map<QString, QRect> first = places();
    for (const QString& text : texts) {
        box->setPlainText(text);
        const std::map<QString, QRect> now = places();
        for (const auto& [name, rect] : first) {
            EXPECT_EQ(now.at(name), rect)
                << name.toStdString() << " moved with " << text.size() << " characters in " << counter.box;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllCounters, CounterLayout,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kCounters))),
                                            ::testing::Range(0, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kCounters[std::get<0>(info.param)].box) + "_" +
                                    kLanguages[std::get<1>(info.param)].name;
                         });

}  // namespace
