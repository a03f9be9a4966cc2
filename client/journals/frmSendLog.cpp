/*
 * Shows the send journal in a grid and runs commands on its selected rows. The constructor builds
 * and connects the controls, then FormLoadWithoutSubClassing turns the visible fields and the
 * filter into a statement, binds the grid to it and applies the stored column widths; a later
 * change of filter or fields repeats that load. Commands take the lIDs of the selection before
 * they change anything, and most of them return at once while state_.Runs reports a run. Closing
 * goes through done, which waits for a run of this window, and Form_Unload then stores the widths
 * once.
 */
#include "journals/frmSendLog.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "journals/SendLogQuery.h"
#include "journals/frmDBAttributeSettings.h"
#include "journals/frmDeactivatePendingSMS.h"
#include "journals/frmDetails.h"
#include "journals/frmFilterSendlog.h"
#include "sending/MainWindowView.h"
#include "ui/BoundGridModel.h"
#include "ui/FlexGrid.h"
#include "ui/FlowLayout.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"

namespace client {
namespace {

// Rows deleted or marked per transaction: each batch is committed before the next one begins, so
// that a failure loses none of the rows done before it.
constexpr int kRowsPerCommit = 500;

// The lIDs of the selected grid rows from the upper to the lower one (those of every block when a
// selection put back after a run stands in several; none for an empty line), taken before a
// command changes anything.
std::vector<int32_t> SelectedRowIDs(const ui::FlexGrid& grid) {
    return GridRowKeys(grid, SelectedGridRows(grid));
}

// Calls an edition property that has no effect in this edition.
void EditionHook(ClientState& state, int item) {
    // The locals only fill the parameter list: nothing reads them after the call.
    EditionContext context(state);
    int16_t value = 0;
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    GetReleaseVersionProperty(context, item, value, number, text, flag);
}

}  // namespace

frmSendLog::frmSendLog(ClientState& state, MainWindowView& mainWindow, QWidget* parent)
    : QDialog(parent), state_(state), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmSendLog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // The controls must exist before ConnectEvents and the lock below, which use their pointers
    // without a test.
    BuildControls();
    ConnectEvents();
    // While a run is active (this window's inquiry or deactivation among them): the commands that
    // change the rows, the filter or the visible fields, those that start another run, and those
    // that open a dialog (a dialog opened inside a gateway exchange would hold the exchange until
    // it is closed).
    for (QPushButton* b : {cmdInquireDeliveryNotification, cmdDeleteRows, cmdDetails, cmdFilter, cmdDBAttributeSettings,
                           cmdDeliveryQuote})
        runLock_.Add(b);
    // Close and Copy are left out of the lock: copying changes no row, and a close during a run of
    // this window is held back by done.
    for (QAction* a : {mnuInquireDeliveryNotification, mnuMenu02, mnuMenu03, mnuDetails, mnuDeleteRows, mnuFilter,
                       mnuDBAttributeSettings})
        runLock_.Add(a);
    runLock_.Follow(state_.Runs);
    // Maximized: the grid gets its final width before the column widths are computed from it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) resize(screen->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
    // Qt would otherwise postpone the layout until the window is shown, and
    // GetColWidthSettingsSendLogFromDatabase would take its 7 percent share from a grid that has
    // not got its real width yet.
    if (layout()) layout()->activate();
    ui::RegisterForm(this);
    FormLoadWithoutSubClassing();
    // Hooked here and not in the load, because the load is repeated for a new filter or new fields
    // while the hook is set once per window. Form_Unload releases it through the same field of the
    // state.
    HookGridWheel(state_.OldWindowProcSendLog, grdSendLog);
}

frmSendLog::~frmSendLog() {
    // Covers a window destroyed without having been closed; after a normal close the unloaded_
    // flag turns this call into a no-op.
    Form_Unload();
    ui::UnregisterForm(this);
}

void frmSendLog::BuildControls() {
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // An auto-default button could take the Enter key, which has to reach the grid's key
        // handler to open the details.
        b->setAutoDefault(false);
        return b;
    };
    cmdInquireDeliveryNotification = button("cmdInquireDeliveryNotification");
    cmdDeleteRows = button("cmdDeleteRows");
    cmdDetails = button("cmdDetails");
    cmdFilter = button("cmdFilter");
    cmdDBAttributeSettings = button("cmdDBAttributeSettings");
    cmdClose = button("cmdClose");
    cmdDeliveryQuote = button("cmdDeliveryQuote");
    cmdDeliveryQuote->setText(QStringLiteral("Auslieferungsquote..."));
    // Hidden, but created, connected and put into the layout and the run lock like the other
    // buttons. Its text is fixed here, since AdjustLanguageSettings does not set it.
    cmdDeliveryQuote->setVisible(false);

    grdSendLog = new ui::FlexGrid(this);
    grdSendLog->setObjectName(QStringLiteral("grdSendLog"));
    // Every column is as wide as its title in the language of the windows.
    grdSendLog->SetTitlesFit(true);
    // Recipients' numbers show whole, also those that come into view.
    connect(grdSendLog, &ui::FlexGrid::CellsFitChanged, this, [this] { WidenFittedColumns(*grdSendLog); });

    // The buttons in one row, continued in a second one when their texts are wider than the window.
    auto* buttons = new ui::FlowLayout;
    for (QPushButton* b : {cmdInquireDeliveryNotification, cmdDeleteRows, cmdDetails, cmdFilter, cmdDBAttributeSettings,
                           cmdClose, cmdDeliveryQuote})
        buttons->addWidget(b);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 0, 0);
    root->setSpacing(ui::TwipsToPixelsY(200));
    root->addLayout(buttons);
    root->addWidget(grdSendLog, 1);

    mnuEditTop = new QMenu(this);
    mnuEditTop->setObjectName(QStringLiteral("mnuEditTop"));
    auto item = [this](const char* name, bool visible = true) {
        QAction* a = mnuEditTop->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setVisible(visible);
        return a;
    };
    auto separator = [this](const char* name, bool visible = true) {
        QAction* a = mnuEditTop->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        a->setVisible(visible);
        return a;
    };
    // Items start without a text. AdjustLanguageSettings fills those that also exist as buttons
    // and Copy, while mnuMenu02 and mnuMenu03 get theirs each time ShowPopupMenu runs.
    mnuInquireDeliveryNotification = item("mnuInquireDeliveryNotification");
    mnuSeparator01 = separator("mnuSeparator01", false);
    mnuMenu01 = item("mnuMenu01", false);
    mnuMenu01->setText(QStringLiteral("Menu01"));
    mnuSeparator02 = separator("mnuSeparator02", false);
    mnuMenu02 = item("mnuMenu02", false);
    mnuSeparator03 = separator("mnuSeparator03");
    mnuMenu03 = item("mnuMenu03");
    mnuSeparator04 = separator("mnuSeparator04");
    mnuDetails = item("mnuDetails");
    mnuDeleteRows = item("mnuDeleteRows");
    mnuSeparator05 = separator("mnuSeparator05");
    mnuFilter = item("mnuFilter");
    mnuDBAttributeSettings = item("mnuDBAttributeSettings");
    mnuSeparator06 = separator("mnuSeparator06");
    mnuCopy = item("mnuCopy");
    mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuCopy->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu; the grid's key handler copies
}

void frmSendLog::ConnectEvents() {
    connect(cmdInquireDeliveryNotification, &QPushButton::clicked, this, [this] { InquireDeliveryNotification(true); });
    connect(cmdDeleteRows, &QPushButton::clicked, this, [this] { DeleteSelectedRows(); });
    connect(cmdDetails, &QPushButton::clicked, this, [this] { ShowDetails(); });
    connect(cmdFilter, &QPushButton::clicked, this, [this] { ShowFilter(); });
    connect(cmdDBAttributeSettings, &QPushButton::clicked, this, [this] { ShowDBAttributeSettings(); });
    // QDialog::reject calls the virtual done, so this button, Escape and the close box share the
    // same wait for a running exchange and the same unload.
    connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdDeliveryQuote, &QPushButton::clicked, this, [this] { CreateDeliveryQuoteStatistic(); });

    // The popup item passes false and the button above passes true, so only the button asks first.
    // mnuMenu01, mnuMenu02 and mnuMenu03 are not connected at all: ShowPopupMenu acts on the item
    // it gets back.
    connect(mnuInquireDeliveryNotification, &QAction::triggered, this, [this] { InquireDeliveryNotification(false); });
    connect(mnuDetails, &QAction::triggered, this, [this] { ShowDetails(); });
    connect(mnuDeleteRows, &QAction::triggered, this, [this] { DeleteSelectedRows(); });
    connect(mnuFilter, &QAction::triggered, this, [this] { ShowFilter(); });
    connect(mnuDBAttributeSettings, &QAction::triggered, this, [this] { ShowDBAttributeSettings(); });
    connect(mnuCopy, &QAction::triggered, this, [this] { CopyGridSelectionToClipboard(state_, *grdSendLog); });

    connect(grdSendLog, &ui::FlexGrid::DblClick, this, [this] { ShowDetails(); });
    connect(grdSendLog, &ui::FlexGrid::KeyDown, this, [this](ui::GridKeyEvent& key) {
        const bool ctrl = key.modifiers.testFlag(Qt::ControlModifier);
        // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter.
        if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter) {
            key.handled = true;
            ShowDetails();
        } else if (key.key == Qt::Key_Delete) {
            key.handled = true;
            DeleteSelectedRows();
        } else if (ctrl && (key.key == Qt::Key_C || key.key == Qt::Key_Insert)) {
            key.handled = true;
            CopyGridSelectionToClipboard(state_, *grdSendLog);
        }
    });
    connect(grdSendLog, &ui::FlexGrid::KeyPress, this, [this](int& keyAscii) {
        // Ctrl+A arrives as the control character with code 1. It is zeroed through the reference,
        // so the key counts as used up.
        if (keyAscii == 1) {
            keyAscii = 0;
            SelectAllGridCells(*grdSendLog);
        }
    });
    connect(grdSendLog, &ui::FlexGrid::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, double, double) {
                if (button == Qt::RightButton) ShowPopupMenu();
            });
    connect(grdSendLog, &ui::FlexGrid::MouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
                // Both only receive the cell that was hit; this handler has no further use for
                // them.
                int col = 0;
                int row = 0;
                ShowGridCellToolTip(*grdSendLog, static_cast<float>(x), static_cast<float>(y), col, row);
            });
}

void frmSendLog::AdjustLanguageSettings(int16_t nLanguage) {
    // The plain title stands until the next RefreshSendLog, which appends the number of records to
    // it.
    setWindowTitle(GetLanguageText(nLanguage, 41));
    cmdInquireDeliveryNotification->setText(GetLanguageText(nLanguage, 42));
    cmdDeleteRows->setText(GetLanguageText(nLanguage, 43));
    cmdDetails->setText(GetLanguageText(nLanguage, 38));
    cmdFilter->setText(GetLanguageText(nLanguage, 39));
    cmdDBAttributeSettings->setText(GetLanguageText(nLanguage, 40));
    cmdClose->setText(GetLanguageText(nLanguage, 44));
    mnuInquireDeliveryNotification->setText(GetLanguageText(nLanguage, 42));
    mnuDeleteRows->setText(GetLanguageText(nLanguage, 43));
    mnuDetails->setText(GetLanguageText(nLanguage, 38));
    mnuFilter->setText(GetLanguageText(nLanguage, 39));
    mnuDBAttributeSettings->setText(GetLanguageText(nLanguage, 40));
    mnuCopy->setText(GetLanguageText(nLanguage, 625));
}

// Can run any number of times on the same window. Everything it sets is replaced, not added to:
// the statement, the titles and the widths, and a bound model that is already there is kept.
void frmSendLog::FormLoadWithoutSubClassing() {
    CenterForm(*this);
    ui::HourglassGuard busy;
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    EditionHook(state_, 69);
    try {
        const SendJournalQuery q = BuildSendJournalQuery(state_, state_.Language);
        dtaSendLog.SetDatabaseName(state_.DatabasePath);
        dtaSendLog.SetRecordSource(q.sql, q.params);
        // On the first load, and after a failed one that took the backing away, the cast finds no
        // bound model and a new one is made. On other reloads the existing model stays and shows
        // the new statement through dtaSendLog.
        auto* model = qobject_cast<ui::BoundGridModel*>(&grdSendLog->Backing());
        if (model == nullptr) {
            model = new ui::BoundGridModel(&dtaSendLog);
            grdSendLog->SetBacking(model);
        }
        // Refreshed before titles and widths, so that both are applied to the columns of the new
        // statement and not to those of the previous one.
        RefreshSendLog();
        model->SetColumnTitles(q.titles);
        GetColWidthSettingsSendLogFromDatabase();
    } catch (const std::exception& e) {
        // The grid stays empty where its query failed; the window stays open.
        grdSendLog->SetBacking(nullptr);
        ReportError(e);
    }
    // Stands outside the try block, so the tab order is set even when the query failed and the
    // grid is empty.
    SetTabOrder(*this);
}

void frmSendLog::RefreshSendLog() {
    dtaSendLog.Refresh();
    UpdateRecordCountCaption();
}

void frmSendLog::UpdateRecordCountCaption() {
    // Row 0 holds the titles: 13 grid rows are 12 records, and the caption then ends with 12 and
    // text 343. Without a bound model the count is 0, whatever the grid reports.
    const int count = qobject_cast<ui::BoundGridModel*>(&grdSendLog->Backing()) ? grdSendLog->Rows() - 1 : 0;
    setWindowTitle(GetLanguageText(state_.Language, 41) + QStringLiteral(" / ") + QString::number(count) +
                   QLatin1Char(' ') + GetLanguageText(state_.Language, 343));
    // Lets the new caption appear while the caller is still busy. Other queued events are handled
    // as well, so handlers of this window may run before the call returns.
    QCoreApplication::processEvents();
}

void frmSendLog::GetColWidthSettingsSendLogFromDatabase() {
    SettingsStore& store = mainWindow_.Settings();
    // The width of a column that has none stored: 7 percent of the grid, in whole twips. A grid of
    // 15000 twips gives 1050.
    const double share = vb::RoundHalfEven(grdSendLog->WidthTwips() * 0.07);
    for (int c = 0; c < grdSendLog->Cols(); ++c) {
        // The settings are keyed by column position, not by field name. The default -1 marks a
        // position for which nothing has been stored.
        const double stored = store.GetNumber(SettingKey(keys::ColWidthSendLog, c), -1);
        double width = 0;
        if (c == 0) {
            // Column 0 stays at width 0 unless its field is switched on and a width was stored; it
            // does not get the share that the other columns fall back to.
            width = (state_.SendLogFieldEnabled[1] && stored != -1) ? stored : 0;
        } else {
            width = stored == -1 ? share : stored;
        }
        // -1 has been dealt with above, so this catches other negative numbers in the settings,
        // such as -5, which become 0.
        grdSendLog->SetColWidth(c, width < 0 ? 0 : width);
    }
    // A date and a recipient's number show whole, whatever width was stored or given.
    WidenDateColumns(*grdSendLog);
    if (const auto* model = qobject_cast<const ui::BoundGridModel*>(&grdSendLog->Backing())) {
        // The index is -1 when the recipient is not among the visible fields; no column is marked
        // for fitting then.
        const qsizetype recipient = model->FieldNames().indexOf(QStringLiteral("sRecipient"));
        if (recipient >= 0 && recipient < grdSendLog->Cols())
            grdSendLog->SetCellsFit(static_cast<int>(recipient), true);
    }
    // Comes after the mark has been set, since this call is what widens the marked columns. The
    // CellsFitChanged connection repeats it later.
    WidenFittedColumns(*grdSendLog);
}

void frmSendLog::PutColWidthSettingsIntoDatabase() {
    SettingsStore& store = mainWindow_.Settings();
    // Takes the widths as they stand in the grid, including columns widened to fit, and rounds
    // them to whole twips.
    for (int c = 0; c < grdSendLog->Cols(); ++c)
        store.PutNumber(SettingKey(keys::ColWidthSendLog, c), vb::RoundHalfEven(grdSendLog->ColWidth(c)));
}

bool frmSendLog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        // Exceptions must not leave an event handler, as Qt does not carry them through its event
        // loop. Focus and column are a mere convenience, so a failure here is dropped without a
        // message.
        try {
            grdSendLog->setFocus();
            // Column 0 is usually hidden with width 0, so the cursor moves to the first column
            // after it, provided there is one.
            if (grdSendLog->Col() == 0 && grdSendLog->Cols() > 1) grdSendLog->SetCol(1);
        } catch (const std::exception&) {
        }
    }
    return QDialog::event(e);
}

bool frmSendLog::SelectedRows(int& upper, int& lower) const {
    // Row 0 is the title row, so a selection that starts or ends there names no record.
    if (grdSendLog->Row() == 0 || grdSendLog->RowSel() == 0) return false;
    const std::vector<ui::FlexGrid::RowBlock> blocks = SelectedRecordBlocks(*grdSendLog);
    if (blocks.empty()) return false;
    // The range spans all blocks, gaps included: blocks 3 to 5 and 8 to 9 give upper 3 and lower
    // 9, although 6 and 7 are not selected. Commands that change rows therefore take their rows
    // from SelectedRowIDs and use this method only to learn whether there are any.
    upper = blocks.front().first;
    lower = blocks.back().second;
    return true;
}

void frmSendLog::SetGatewayRunActive(bool active) {
    // The flag has to change before done is called below. done looks at it, and would otherwise
    // put the close off once more and leave the window open.
    gatewayRunActive_ = active;
    if (!active && closeRequested_) {
        closeRequested_ = false;
        done(closeResult_);
    }
}

void frmSendLog::ShowDetails() {
    if (state_.Runs.Active()) return;  // its dialog would hold a running exchange
    // Recorded before the selection is tested, so the popup menu offers this command as its
    // default next time even if no details were opened.
    state_.SendLogLastCommand = sendlogcmd::Details;
    // Of a selection over several rows, only the row at RowSel is shown.
    if (grdSendLog->RowSel() == 0) return;
    std::optional<int32_t> id;
    try {
        id = GridRowKey(*grdSendLog, grdSendLog->RowSel());
    } catch (const std::exception& e) {
        ReportError(e);
        return;
    }
    if (!id) return;  // an empty line: its row is gone
    frmDetails details(state_);
    details.PrepareDisplay(*id, this);
}

void frmSendLog::DeleteSelectedRows() {
    if (state_.Runs.Active()) return;  // a running inquiry or deactivation keeps its rows
    state_.SendLogLastCommand = sendlogcmd::Delete;
    int upper = 0;
    int lower = 0;
    if (!SelectedRows(upper, lower)) return;
    // Position and scroll state are taken now, because the refresh after the deleting rebuilds the
    // rows.
    const int savedTop = grdSendLog->TopRow();
    const int savedRow = grdSendLog->Row();
    const int savedCol = grdSendLog->Col();
    if (ui::MsgBox(GetLanguageText(state_.Language, 45), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    ui::HourglassGuard busy;
    // Holds the first failure until the grid has been refreshed, so the user sees the remaining
    // rows behind the message.
    std::exception_ptr failure;
    try {
        // Row by row from the upper to the lower one (the grid keeps its rows meanwhile). A failure
        // ends the deleting and is reported; the rows deleted before it stay deleted.
        const std::vector<int32_t> ids = SelectedRowIDs(*grdSendLog);
        db::Database database = dtaSendLog.Database();
        // The loop header does not advance k, the inner loop does. 1200 ids make three
        // transactions that end at 500, 1000 and 1200.
        for (size_t k = 0; k < ids.size();) {
            db::Transaction tx(database);
            const size_t last = std::min(ids.size(), k + kRowsPerCommit);
            try {
                for (; k < last; ++k) {
                    database.Execute(QStringLiteral("DELETE FROM SendJournal WHERE lID = ?"),
                                     {static_cast<qlonglong>(ids[k])});
                }
            } catch (...) {
                // Commits the part of the batch that went through. If the row at index 730 fails,
                // those at 500 to 729 stay deleted. Should this commit fail too, its exception
                // takes the place of the first one.
                tx.Commit();
                throw;
            }
            tx.Commit();
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    try {
        // Runs after a failure as well, since some rows may be gone by then.
        RefreshSendLog();
        const int rows = grdSendLog->Rows();
        // Only the title row is left, so there is no record to select.
        if (rows < 2) {
            grdSendLog->SetRow(0);
            grdSendLog->SetCol(0);
        } else {
            // Keeps the cursor where it was, or on the last row when the grid has become shorter.
            // With 10 grid rows and the cursor on row 8, deleting rows 8 and 9 leaves 8 grid rows,
            // and the cursor goes to row 7.
            const int row = savedRow < rows ? savedRow : rows - 1;
            const int col = savedCol < grdSendLog->Cols() ? savedCol : 0;
            grdSendLog->SetRow(row);
            grdSendLog->SetRowSel(row);
            grdSendLog->SetCol(col);
            grdSendLog->SetColSel(col);
            if (savedTop != 1) grdSendLog->SetTopRow(savedTop < rows ? savedTop : rows - 1);
            grdSendLog->setFocus();
        }
    } catch (const std::exception&) {
        // A failure of the refresh is reported only if the deleting itself went well; the earlier
        // cause is the more useful one.
        if (!failure) failure = std::current_exception();
    }
    if (failure) {
        // The guard above still lives at this point, so the pointer is reset by hand before a
        // message waits for the user.
        ui::ClearHourglass();
        // Not for a refusal of a database moved away or deleted: its notice tells of it.
        ReportFailure(state_, failure, this);
    }
}

void frmSendLog::MarkSelectedNumbersAsInvalidWithinPhonebook() {
    if (state_.Runs.Active()) return;
    state_.SendLogLastCommand = sendlogcmd::MarkInvalid;
    int upper = 0;
    int lower = 0;
    if (!SelectedRows(upper, lower)) return;
    if (ui::MsgBox(GetLanguageText(state_.Language, 887), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    ui::HourglassGuard busy;
    int count = 0;
    try {
        const std::vector<int32_t> ids = SelectedRowIDs(*grdSendLog);
        db::Database database = state_.CurrentDatabase;
        // Opened once for the whole run; each id is then looked up in it with FindFirst.
        db::Recordset journal(database, QStringLiteral("SELECT lID, sRecipient from SendJournal"));
        // A failure ends the marking and is reported; the numbers marked before it stay marked.
        for (size_t k = 0; k < ids.size();) {
            db::Transaction tx(database);
            const size_t last = std::min(ids.size(), k + kRowsPerCommit);
            // Kept so that the count can go back if the batch cannot be committed. With 480 at the
            // start and 495 at the failure, a lost batch returns the count to 480.
            const int countBefore = count;
            try {
                for (; k < last; ++k) {
                    journal.FindFirst({{QStringLiteral("lID"), db::Op::Eq, static_cast<qlonglong>(ids[k])}});
                    // The journal row may have been deleted since the grid was filled; it is
                    // passed over and the run goes on.
                    if (journal.NoMatch()) continue;
                    const QString number = journal.Value(QStringLiteral("sRecipient")).toString();
                    if (number.isEmpty()) continue;  // no number matches nothing
                    // Only entries not yet marked are read, so the count tells of real changes. A
                    // number that stands in the phone book three times counts three, and a number
                    // selected in two journal rows is found unmarked only the first time.
                    db::Recordset phonebook(
                        database,
                        QStringLiteral(
                            "SELECT sNumber, bInvalidNumber from Phonebook where sNumber = ? and bInvalidNumber = 0"),
                        {number});
                    for (; !phonebook.Eof(); phonebook.MoveNext()) {
                        phonebook.Edit();
                        phonebook.SetValue(QStringLiteral("bInvalidNumber"), true);
                        phonebook.Update();
                        ++count;
                    }
                }
            } catch (...) {
                try {
                    // Keeps the marks made before the failure. The throw in the inner handler
                    // passes on the failure of the commit, the one after it the original failure.
                    tx.Commit();
                } catch (...) {
                    count = countBefore;  // the batch was lost with its transaction
                    throw;
                }
                throw;
            }
            tx.Commit();
        }
        // Zero also results when the numbers are in the phone book but were marked earlier.
        if (count == 0) {
            ui::MsgBox(GetLanguageText(state_.Language, 895), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information,
                       ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        } else {
            // The backslashes keep two question marks and the closing bracket from being read as a
            // trigraph; the text searched for has three plain question marks.
            ui::MsgBox(GetLanguageText(state_.Language, 894).replace(QStringLiteral("<?\?\?>"), QString::number(count)),
                       ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                       state_.ApplicationTitle, this);
            mainWindow_.RefreshPhonebook();
        }
    } catch (const std::exception& e) {
        // The phone book shows what was marked.
        if (count > 0) {
            // A failing refresh is swallowed here so that the message below tells of the failure
            // that ended the marking.
            try {
                mainWindow_.RefreshPhonebook();
            } catch (const std::exception&) {
            }
        }
        ui::ClearHourglass();
        ShowErrorOccurred(state_, e, this);
    }
}

void frmSendLog::ShowFilter() {
    if (state_.Runs.Active()) return;
    state_.SendLogLastCommand = sendlogcmd::Filter;
    try {
        // The filter dialog reloads this window, and the load reads the widths back from the
        // settings. Without this write, columns the user has just dragged would return to their
        // old widths.
        PutColWidthSettingsIntoDatabase();
    } catch (const std::exception& e) {
        // The widths are given by default at the next opening; a file the user was told takes no
        // writes is not worth another message for them.
        if (!CurrentDatabaseLost(state_)) ReportError(e);
    }
    frmFilterSendlog filter(state_, *this);
    ui::ShowModal(&filter, this);
}

void frmSendLog::ShowDBAttributeSettings() {
    if (state_.Runs.Active()) return;
    state_.SendLogLastCommand = sendlogcmd::VisibleFields;
    // The dialog gets the reload as a callback and not a reference to this window. The callback
    // captures this, so the dialog must not outlive the window; as a local object it does not.
    frmDBAttributeSettings dialog(state_, mainWindow_.Settings(), [this] { FormLoadWithoutSubClassing(); });
    dialog.AdjustLanguageSettingsSendLog(state_.Language);
    ui::ShowModal(&dialog, this);
}

void frmSendLog::ShowDeactivation() {
    if (state_.Runs.Active()) return;  // one run at a time
    // Records no last command itself; ShowPopupMenu does that before it calls.
    frmDeactivatePendingSMS dialog(state_, *this);
    ui::ShowModal(&dialog, this);
}

void frmSendLog::ShowPopupMenu() {
    // The popup waits for a choice in an event loop of its own: none opens inside a running
    // exchange (copying and selecting all stay on their keys).
    if (state_.Runs.Active()) return;
    int upper = 0;
    int lower = 0;
    // The edition item works on one record, so it is tested only when the selection comes down to
    // a single row.
    if (SelectedRows(upper, lower) && upper == lower) {
        bool hasDetails = false;
        try {
            // A row without a key is asked for as 0. If the test throws, hasDetails stays false
            // and the item is merely disabled.
            hasDetails = ReleaseVersionHasDetails(GridRowKey(*grdSendLog, upper).value_or(0));
        } catch (const std::exception&) {
        }
        mnuMenu01->setEnabled(hasDetails);
        // Overrides the command used last, so that the edition item becomes the default of this
        // popup.
        if (hasDetails) state_.SendLogLastCommand = sendlogcmd::EditionItem;
    } else {
        mnuMenu01->setEnabled(false);
    }
    EditionHook(state_, 70);
    mnuMenu02->setText(GetLanguageText(state_.Language, 886));
    mnuMenu03->setText(GetLanguageText(state_.Language, 848));

    QAction* defaultItem = mnuInquireDeliveryNotification;
    switch (state_.SendLogLastCommand) {
        case sendlogcmd::EditionItem:
            defaultItem = mnuMenu01;
            // Takes the override back at once: opened next over a row without such details, the
            // menu offers the inquiry as its default and not a disabled item.
            state_.SendLogLastCommand = sendlogcmd::Inquire;
            break;
        case sendlogcmd::Details:
            defaultItem = mnuDetails;
            break;
        case sendlogcmd::Delete:
            defaultItem = mnuDeleteRows;
            break;
        case sendlogcmd::Filter:
            defaultItem = mnuFilter;
            break;
        case sendlogcmd::VisibleFields:
            defaultItem = mnuDBAttributeSettings;
            break;
        case sendlogcmd::Copy:
            defaultItem = mnuCopy;
            break;
        case sendlogcmd::MarkInvalid:
            defaultItem = mnuMenu02;
            break;
        // Besides the inquiry this takes in the deactivation, which is recorded but has no default
        // item of its own.
        default:
            defaultItem = mnuInquireDeliveryNotification;
            break;
    }
    QAction* chosen = ui::PopupMenu(mnuEditTop, defaultItem, this);
    // These three only record their choice in the menu; their command runs once it has closed.
    if (chosen == mnuMenu01) {
        state_.SendLogLastCommand = sendlogcmd::EditionItem;
        ReleaseVersionShowDetails(3, this);
    } else if (chosen == mnuMenu03) {
        state_.SendLogLastCommand = sendlogcmd::Deactivation;
        ShowDeactivation();
    } else if (chosen == mnuMenu02) {
        // Records its command itself, unlike the two branches above.
        MarkSelectedNumbersAsInvalidWithinPhonebook();
    }
}

void frmSendLog::CreateDeliveryQuoteStatistic() {
    if (state_.Runs.Active()) return;
    try {
        // The journal's own condition and parameters are reused, so the figures cover the rows
        // that the current filter selects. The two belong together, as the parameters are bound to
        // the placeholders of the condition.
        const SendJournalQuery q = BuildSendJournalQuery(state_, state_.Language);
        db::Database database = db::Database::Open(state_.DatabasePath);
        db::Recordset rs(database,
                         QStringLiteral("select count(*) as Counter, sDeliveryStatus FROM SendJournal ") +
                             q.whereClause + QStringLiteral(" GROUP by sDeliveryStatus "),
                         q.params);
        struct Line {
            QString status;
            qlonglong count;
        };
        // The groups are collected first because a ratio needs the total, which is known only
        // after the last one.
        std::vector<Line> lines;
        qlonglong total = 0;
        for (; !rs.Eof(); rs.MoveNext()) {
            const qlonglong n = rs.Value(QStringLiteral("Counter")).toLongLong();
            lines.push_back({rs.Value(QStringLiteral("sDeliveryStatus")).toString(), n});
            total += n;
        }
        QString text = QStringLiteral("Status\tCounter\tRatio\r\n");
        for (const Line& line : lines) {
            // 3 rows of 8 give 37.50 percent. The test for 0 keeps a division by zero out of the
            // formula.
            const double ratio = total > 0 ? 100.0 * static_cast<double>(line.count) / static_cast<double>(total) : 0;
            // The ratio is written with the decimal sign of the user's locale, the count as plain
            // digits.
            text += line.status + QLatin1Char('\t') + QString::number(line.count) + QLatin1Char('\t') +
                    QLocale().toString(ratio, 'f', 2) + QStringLiteral("%\r\n");
        }
        text += QStringLiteral("\r\n\r\n");
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

QString frmSendLog::TransactionReferenceNumberFromID(int32_t id) {
    try {
        return state_.CurrentDatabase
            .Scalar(QStringLiteral("SELECT sTransactionReferenceNumber from SendJournal where lID = ?"),
                    {static_cast<qlonglong>(id)})
            .toString();
    } catch (const std::exception&) {
        return QString();
    }
}

void frmSendLog::done(int result) {
    if (gatewayRunActive_) {
        // Closing waits until the running inquiry or deactivation has ended.
        closeRequested_ = true;
        // The result is kept so that SetGatewayRunActive can finish the close with the value first
        // asked for; a second request during the run replaces it.
        closeResult_ = result;
        return;
    }
    Form_Unload();
    QDialog::done(result);
}

void frmSendLog::Form_Unload() {
    if (unloaded_) return;
    // Set before the work starts, so that done and the destructor together unload once, even if
    // storing the widths fails.
    unloaded_ = true;
    // The restriction to one job ends with this window, and the next one opens without it. The
    // other parts of the filter are left as they are.
    state_.SendLogFilter.JobIDFilterActive = false;
    state_.SendLogFilter.JobIDFilterValue = 0;
    try {
        PutColWidthSettingsIntoDatabase();
    } catch (const std::exception& e) {
        // The widths are given by default at the next opening; a file the user was told takes no
        // writes is not worth another message for them.
        if (!CurrentDatabaseLost(state_)) ReportError(e);
    }
    // Outside the try block, so the hook is released even when the widths could not be stored.
    UnhookWheel(state_.OldWindowProcSendLog);
}

void frmSendLog::ReportError(const std::exception& e) {
    // Callers may still hold an hourglass guard, and the message should not wait for the user
    // under a busy pointer.
    ui::ClearHourglass();
    ShowErrorOccurred(state_, e, this);
}

}  // namespace client
