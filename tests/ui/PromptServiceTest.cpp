/*
 * Checks the prompts of the program (message boxes, file and font dialogs, popup menus) and the
 * helpers for the wait cursor and twips. Many tests create a ScriptedPromptService, which from
 * then on receives the prompts, compares them with the expectations queued in it, answers them,
 * and records what was shown and what failed. Tests with QtPromptService open real dialogs that
 * block the caller. They queue a zero timer first, which fires in the dialog's own event loop,
 * examines the dialog and rejects it.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <map>

#include "UiTestSupport.h"
#include "ui/CommonDialogs.h"
#include "ui/FileIconsByName.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "ui/QtPromptService.h"
#include "ui/ScriptedPromptService.h"
#include "ui/Twips.h"

namespace {

using ui::MsgBoxButtons;
using ui::MsgBoxDefault;
using ui::MsgBoxIcon;
using ui::MsgBoxResult;

class PromptServiceTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::EnsureGuiApplication(); }
};

TEST_F(PromptServiceTest, DefaultAndEscapeAnswersFollowTheButtons) {
    struct Case {
        MsgBoxButtons buttons;
        MsgBoxDefault defaultButton;
        MsgBoxResult expectedDefault;
        MsgBoxResult expectedEscape;
    };
    // The two answers differ only for OKCancel with Button1: the default is OK, Escape gives
    // Cancel. In the last row the default button does not exist, and the answer falls back to OK.
    const Case cases[] = {
        {MsgBoxButtons::OKOnly, MsgBoxDefault::Button1, MsgBoxResult::OK, MsgBoxResult::OK},
        {MsgBoxButtons::OKCancel, MsgBoxDefault::Button2, MsgBoxResult::Cancel, MsgBoxResult::Cancel},
        {MsgBoxButtons::OKCancel, MsgBoxDefault::Button1, MsgBoxResult::OK, MsgBoxResult::Cancel},
        {MsgBoxButtons::YesNo, MsgBoxDefault::Button2, MsgBoxResult::No, MsgBoxResult::No},
        {MsgBoxButtons::YesNoCancel, MsgBoxDefault::Button3, MsgBoxResult::Cancel, MsgBoxResult::Cancel},
        {MsgBoxButtons::AbortRetryIgnore, MsgBoxDefault::Button2, MsgBoxResult::Retry, MsgBoxResult::Retry},
        {MsgBoxButtons::OKOnly, MsgBoxDefault::Button3, MsgBoxResult::OK, MsgBoxResult::OK},  // no third button
    };
    for (const Case& c : cases) {
        ui::MessageBoxRequest request;
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(ui::DefaultButtonResult(request), c.expectedDefault) << static_cast<int>(c.buttons);
        EXPECT_EQ(ui::EscapeResult(request), c.expectedEscape) << static_cast<int>(c.buttons);
    }
}

TEST_F(PromptServiceTest, FiltersBecomeQtNameFilters) {
    // Texts and patterns alternate between the bars. The result takes its patterns from the
    // pattern part, with blanks for semicolons, and *.* becomes * because Qt's wildcard would
    // otherwise ask for a dot in the name.
    EXPECT_EQ(ui::ToQtNameFilters("Textfiles (*.txt)|*.txt|All (*.*)|*.*"),
              QStringList({"Textfiles (*.txt)", "All (*)"}));
    EXPECT_EQ(ui::ToQtNameFilters("Pictures (*.jpg;*.gif;*.bmp)|*.jpg;*.gif;*.bmp"),
              QStringList({"Pictures (*.jpg *.gif *.bmp)"}));
    // A text without a pattern in parentheses gets it appended.
    EXPECT_EQ(ui::ToQtNameFilters("SMS Vantor Databases|*.db"), QStringList({"SMS Vantor Databases (*.db)"}));
    EXPECT_TRUE(ui::ToQtNameFilters("no pattern").isEmpty());
}

TEST_F(PromptServiceTest, ScriptedMessageBoxesAreCheckedAndAnswered) {
    ui::ScriptedPromptService prompts;
    ui::SetDefaultPromptCaption("SMS Vantor 1.2");
    // Only the fields set in an expectation are compared. This one sets all five; the next names
    // just a piece of the text, so its box may have any icon and caption.
    prompts.ExpectMessageBox({.textContains = QString("Sure?"),
                              .buttons = MsgBoxButtons::OKCancel,
                              .icon = MsgBoxIcon::Question,
                              .defaultButton = MsgBoxDefault::Button1,
                              .caption = QString("SMS Vantor 1.2")},
                             MsgBoxResult::Cancel);
    prompts.ExpectMessageBox({.textContains = QString("past")});  // answered with its default button
    EXPECT_EQ(ui::MsgBox("You are about to delete 3 records. Sure?", MsgBoxButtons::OKCancel, MsgBoxIcon::Question),
              MsgBoxResult::Cancel);
    // The expectation for this box holds no answer, so the box's own default counts: Button2 of
    // OKCancel is Cancel.
    EXPECT_EQ(ui::MsgBox("in the past", MsgBoxButtons::OKCancel, MsgBoxIcon::Exclamation, MsgBoxDefault::Button2,
                         "own caption"),
              MsgBoxResult::Cancel);
    EXPECT_TRUE(prompts.Failures().isEmpty());
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[1].messageBox.caption, "own caption");
    // The default caption is shared by the whole process, so it is cleared for the tests that
    // follow.
    ui::SetDefaultPromptCaption(QString());
}

TEST_F(PromptServiceTest, UnexpectedOrDifferentPromptsFail) {
    // Declared outside the block because the service reports unmet expectations when it is
    // destroyed, and that fourth failure is read after the block.
    QStringList failures;
    {
        ui::ScriptedPromptService prompts([&](const QString& m) { failures << m; });
        // Nothing expected: answered with the default button, reported.
        EXPECT_EQ(ui::MsgBox("surprise", MsgBoxButtons::YesNo, MsgBoxIcon::None, MsgBoxDefault::Button2),
                  MsgBoxResult::No);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains("unexpected message box \"surprise\""));

        prompts.ExpectMessageBox({.icon = MsgBoxIcon::Critical}, MsgBoxResult::OK);
        // The expectation leaves the text open but asks for the Critical icon, so the icon alone
        // makes this a failure.
        ui::MsgBox("wrong icon", MsgBoxButtons::OKOnly, MsgBoxIcon::Information);
        EXPECT_EQ(failures.size(), 2);

        // A message box where a file dialog is expected.
        prompts.ExpectOpenFile("/tmp/x.txt");
        ui::MsgBox("not a dialog");
        EXPECT_EQ(failures.size(), 3);
        // The file dialog expectation is still there and goes unmet.
    }
    ASSERT_EQ(failures.size(), 4);
    EXPECT_TRUE(failures[3].contains("was not shown"));
}

TEST_F(PromptServiceTest, FileDialogKeepsItsFileNameAndCancelChangesNothing) {
    ui::ScriptedPromptService prompts;
    // A null file name scripts a cancelled dialog: the second ShowOpen returns false and the
    // dialog keeps the name from the first.
    prompts.ExpectOpenFile("/data/a.txt", QString("*.txt")).ExpectOpenFile(QString()).ExpectSaveFile("/data/out.txt");
    ui::FileDialog dialog;
    dialog.SetFilter("Textfiles (*.txt)|*.txt|All (*.*)|*.*");
    EXPECT_TRUE(dialog.ShowOpen());
    EXPECT_EQ(dialog.FileName(), "/data/a.txt");
    EXPECT_FALSE(dialog.ShowOpen());  // cancelled
    EXPECT_EQ(dialog.FileName(), "/data/a.txt");
    EXPECT_EQ(prompts.Shown()[1].fileDialog.fileName, "/data/a.txt");  // proposed the last choice
    EXPECT_TRUE(dialog.ShowSave());
    EXPECT_EQ(dialog.FileName(), "/data/out.txt");
    EXPECT_TRUE(prompts.Failures().isEmpty());
}

TEST_F(PromptServiceTest, QtFileDialogOpensWideAndInTheUsersFolderWhenTheCallerNamesNone) {
    // Qt's remembered folder lives in its own settings: a fresh account's, here an empty folder.
    QTemporaryDir config, work, named;
    // Must come before the first dialog here, as QSettings objects that already exist keep their
    // old paths. Both formats are redirected, so the result does not depend on which one is used.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    // Working in a folder other than the home folder lets the test tell the two apart as starting
    // folders. The old one is set again at the end, before the temporary folder is removed.
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    struct Seen {
        QString folder;
        QSize size;
        bool columnsFit = false;  // the detail view's size, type and date show whole
    };
    // Shows the real dialog for a request and returns what the timer saw in it. The timer may
    // write to the local result by reference, because ShowFileDialog does not return before the
    // dialog is closed.
    const auto open = [](const ui::FileDialogRequest& request, bool hasFiles = false) {
        Seen seen;
        QTimer::singleShot(0, [&seen, hasFiles] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog shown";
                // Closing whatever else is modal lets the blocked call return, so the test fails
                // instead of hanging.
                if (QWidget* other = QApplication::activeModalWidget()) other->close();
                return;
            }
            seen.folder = dialog->directory().absolutePath();
            seen.size = dialog->size();
            if (auto* view = dialog->findChild<QTreeView*>(); hasFiles && view && view->model()) {
                const auto fit = [view] {
                    const QModelIndex folder = view->rootIndex();
                    // Qt's file model fills in its rows in the background. Without this check an
                    // unfilled folder would pass at once, as the loops would find nothing too
                    // wide.
                    if (view->model()->rowCount(folder) == 0) return false;
                    // Each text with the item delegate's margins on both sides.
                    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
                    for (int r = 0; r < view->model()->rowCount(folder); ++r) {
                        // Starts at 1 because column 0 holds the name, which may be cut when it is
                        // long.
                        for (int c = 1; c < view->model()->columnCount(folder); ++c) {
                            const QString text = view->model()->index(r, c, folder).data().toString();
                            if (view->fontMetrics().horizontalAdvance(text) + margin > view->header()->sectionSize(c))
                                return false;
                        }
                    }
                    return true;
                };
                // qWaitFor keeps handling events, so rows and column widths can still arrive. It
                // returns as soon as the texts fit, or false after a minute.
                seen.columnsFit = QTest::qWaitFor(fit, 60000);
            }
            dialog->reject();
        });
        ui::QtPromptService qt;
        EXPECT_FALSE(qt.ShowFileDialog(request));
        return seen;
    };
    ui::FileDialogRequest request;
    request.filter = QStringLiteral("Textfiles (*.txt)|*.txt");
    const Seen fresh = open(request);
    EXPECT_EQ(fresh.folder, QDir::homePath()) << "not the working folder " << work.path().toStdString();
    // The dialog takes at most nine tenths of the available screen in each direction. With 800 x
    // 600 available that is 720 x 540, which then replaces 900 x 560.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size() * 9 / 10;
    EXPECT_EQ(fresh.size, QSize(900, 560).boundedTo(screen));
    // A folder the caller names, or the folder of the file it proposes, goes first; its files
    // show with their whole size, type and date.
    QFile file(named.filePath(QStringLiteral("Empfänger Sommeraktion Region Nord.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Anna;+491701234567\r\n");
    file.close();
    request.initialFolder = named.path();
    const Seen inNamed = open(request, true);
    EXPECT_EQ(inNamed.folder, named.path());
    EXPECT_TRUE(inNamed.columnsFit);
    // With no folder named, the proposed file's path has to decide. That file does not exist; its
    // folder is enough.
    request.initialFolder.clear();
    request.fileName = named.filePath(QStringLiteral("a.txt"));
    EXPECT_EQ(open(request).folder, named.path());
    QDir::setCurrent(started);
}

TEST_F(PromptServiceTest, TheFileDialogNamesTheProgramsKindsByItsOwnTexts) {
    // The program's kinds first (the first that matches wins), whatever case the name has; other
    // names go on to the desktop's names for their extensions, folders stay folders.
    QTemporaryDir dir;
    for (const char* name : {"tune.ott", "TUNE2.OTT", "notes.txt", "logo.bmp", "letter.odt"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("album.ott")));
    ui::FileDialogRequest request;
    request.filter = QStringLiteral("Ringtones (*.ott;*.txt)|*.ott;*.txt|All (*.*)|*.*");
    // Filters count from 1, so this is All (*.*). The first filter would keep logo.bmp and
    // letter.odt out of the list compared below.
    request.filterIndex = 2;
    request.initialFolder = dir.path();
    // *.txt belongs to both kinds on purpose: notes.txt must come out as Klingelton, the earlier
    // one.
    request.kinds = {{{QStringLiteral("*.ott"), QStringLiteral("*.txt")}, QStringLiteral("Klingelton")},
                     {{QStringLiteral("*.txt"), QStringLiteral("*.bmp")}, QStringLiteral("Bild")}};
    // Gives the desktop's own type names. They differ between systems, so the expected values are
    // taken from here and not written out.
    const ui::FileIconsByName plain;
    const ui::FileIconsByName kinds(request.kinds);
    const std::map<QString, QString> expected = {
        {"tune.ott", "Klingelton"}, {"TUNE2.OTT", "Klingelton"},        {"notes.txt", "Klingelton"},
        {"logo.bmp", "Bild"},       {"letter.odt", plain.type(QFileInfo(dir.filePath("letter.odt")))},
        {"album.ott", plain.type(QFileInfo(dir.filePath("album.ott")))},
    };
    // If the desktop itself used this name for the extension, the comparisons below would prove
    // nothing.
    EXPECT_NE(plain.type(QFileInfo(dir.filePath("tune.ott"))), "Klingelton");
    for (const auto& [name, type] : expected) EXPECT_EQ(kinds.type(QFileInfo(dir.filePath(name))), type) << name.toStdString();
    // The real dialog's type column says the same.
    std::map<QString, QString> shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = dialog ? dialog->findChild<QTreeView*>() : nullptr;
        if (!view || !view->model()) {
            ADD_FAILURE() << "no file dialog shown";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        // Maps each name (column 0) to its type (column 2) and is repeated until the folder has
        // filled. It starts empty each time, so no type from an earlier pass remains.
        const auto read = [&] {
            shown.clear();
            const QModelIndex folder = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(folder); ++r)
                shown[view->model()->index(r, 0, folder).data().toString()] =
                    view->model()->index(r, 2, folder).data().toString();
            return shown == expected;
        };
        EXPECT_TRUE(QTest::qWaitFor(read, 60000));
        dialog->reject();
    });
    ui::QtPromptService qt;
    EXPECT_FALSE(qt.ShowFileDialog(request));
    // The last pass is still in the map, so after a timeout this prints the entries that differ.
    EXPECT_EQ(shown, expected);
}

TEST_F(PromptServiceTest, FontDialogAnswersOrKeepsTheFont) {
    ui::ScriptedPromptService prompts;
    const ui::FontChoice arial{"Arial", 10, true, false, false, false};
    // The second answer is a cancel: ShowFont returns false and the dialog keeps the font chosen
    // before.
    prompts.ExpectFontDialog(arial).ExpectFontDialog(std::nullopt);
    ui::FontDialog dialog;
    EXPECT_TRUE(dialog.ShowFont());
    EXPECT_EQ(dialog.Font(), arial);
    EXPECT_FALSE(dialog.ShowFont());
    EXPECT_EQ(dialog.Font(), arial);
}

// The program's real font dialog on the smallest screen it supports: without the effects part the
// sample still shows its text (it had no height once the effects were hidden).
TEST_F(PromptServiceTest, TheRealFontDialogShowsItsSampleWithoutTheEffects) {
    QSize sample;
    int lineHeight = 0;
    bool effectsShown = true;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no font dialog shown";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        // Only shrinks the dialog, never enlarges it. The events after it let the layout settle
        // before sizes are read.
        dialog->resize(dialog->size().boundedTo(QSize(1024, 768)));
        QApplication::processEvents();
        // One hidden check box is enough to turn this false. It starts true, so a dialog with no
        // check boxes at all fails the test.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) effectsShown = effectsShown && box->isVisible();
        for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
            // Passes over the hidden effects group. The sample is the edit inside a visible group;
            // the edits for family, style and size lie outside the groups.
            if (!group->isVisible()) continue;
            for (QLineEdit* edit : group->findChildren<QLineEdit*>()) {
                sample = edit->size();
                lineHeight = edit->fontMetrics().height();
            }
        }
        dialog->reject();
    });
    ui::QtPromptService qt;
    EXPECT_FALSE(qt.ShowFontDialog({ui::FontChoice{"DejaVu Sans", 10, false, false, false, false}, nullptr}));
    EXPECT_FALSE(effectsShown);
    // If no sample was found this fails too: an unset QSize has height -1, and the line height is
    // still 0.
    EXPECT_GE(sample.height(), 2 * lineHeight) << sample.width() << " x " << sample.height();
}

TEST_F(PromptServiceTest, PopupMenuChecksItsDefaultItemAndRunsTheChoice) {
    ui::ScriptedPromptService prompts;
    QMenu menu;
    menu.setObjectName("mnuEditTop02");
    QAction* selectAll = menu.addAction("Select all");
    selectAll->setObjectName("mnuMarkAll02");
    QAction* copy = menu.addAction("Copy");
    copy->setObjectName("mnuCopy02");
    int copies = 0;
    QObject::connect(copy, &QAction::triggered, [&] { ++copies; });
    // Menus and items are matched by object name, which is why all three have one. The arguments
    // are the menu, its default item and the choice; the second menu is closed without one.
    prompts.ExpectPopupMenu("mnuEditTop02", "mnuMarkAll02", "mnuCopy02")
        .ExpectPopupMenu("mnuEditTop02", "mnuCopy02", "");
    EXPECT_EQ(ui::PopupMenu(&menu, selectAll), copy);
    // The choice is not only returned but triggered, so the connected slot has run. Without a
    // choice the count stays at 1.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(menu.defaultAction(), selectAll);
    EXPECT_EQ(ui::PopupMenu(&menu, copy), nullptr);
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(prompts.Failures().isEmpty());
}

TEST(HourglassTest, IsASwitchNotAStack) {
    uitest::EnsureGuiApplication();
    ui::SetHourglass();
    // Qt keeps override cursors on a stack, where two sets would need two restores. Here one clear
    // has to undo both, down to no override cursor.
    ui::SetHourglass();
    EXPECT_TRUE(ui::HourglassShown());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui::ClearHourglass();
    EXPECT_FALSE(ui::HourglassShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The guard's destructor runs while the exception unwinds, so an operation that fails does not
    // leave the wait cursor behind.
    try {
        ui::HourglassGuard busy;
        throw std::runtime_error("fails");
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(ui::HourglassShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(TwipsTest, FollowTheLogicalDpi) {
    uitest::EnsureGuiApplication();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    // An inch has 1440 twips, so at 96 dpi a pixel is 15 twips, and 37 pixels become 555 twips and
    // come back as 37.
    EXPECT_DOUBLE_EQ(ui::TwipsPerPixelX(), 1440.0 / dpi);
    EXPECT_EQ(ui::TwipsToPixelsX(ui::PixelsToTwipsX(37)), 37);
    EXPECT_DOUBLE_EQ(ui::ScreenWidthTwips(), QGuiApplication::primaryScreen()->geometry().width() * 1440.0 / dpi);
}

}  // namespace
