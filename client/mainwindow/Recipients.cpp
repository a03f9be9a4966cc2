// The recipients list: the rows of grdRecipients, the commands that fill and empty it, the search
// for repeated numbers, the keys and popup menus of the recipients and phone book grids, and the
// wiring of the phone book and template commands.
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/FailureReport.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/PhoneNumbers.h"
#include "import/frmImport.h"
#include "mainwindow/RecipientsDuplicates.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/Conversion.h"
#include "vb/Strings.h"

namespace client {
namespace {

// Runs a command of the window; an unexpected failure (the phone book's database, the
// clipboard) is reported with text 207 and the window stays.
template <typename F>
void Reported(frmSMSVantor& window, F&& command) {
    try {
        command();
    } catch (...) {
        ui::ClearHourglass();
        ReportCurrentFailure(window.State(), &window);
    }
}

// The character of a key press as the grid reports it (Ctrl+letter gives 1 to 26).
int KeyAscii(const QKeyEvent& event) {
    if (event.modifiers().testFlag(Qt::ControlModifier) && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        return event.key() - Qt::Key_A + 1;
    return event.text().isEmpty() ? 0 : event.text().at(0).unicode();
}

// Ctrl held without Shift or Alt (the keypad flag does not count).
bool CtrlAlone(Qt::KeyboardModifiers modifiers) {
    return (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// Rearranges a popup menu into the given items, a null entry standing for a separator.
void ArrangeMenu(QMenu* menu, std::initializer_list<QAction*> items) {
    for (QAction* a : menu->actions()) menu->removeAction(a);
    for (QAction* a : items) {
        if (a) {
            menu->addAction(a);
        } else {
            menu->addSeparator();
        }
    }
}

}  // namespace

// --- Wiring -------------------------------------------------------------------------------

void frmSMSVantor::ConnectRecipientCommands() {
    // Popup menus: the items in their order with their separators.
    ArrangeMenu(mnuEditTop01, {mnuMarkAll01, nullptr, mnuAddRecipientsFromPhonebook01, mnuDelete, nullptr, mnuCopy01});
    ArrangeMenu(mnuEditTop02, {mnuMarkAll02, nullptr, mnuRemoveFromRecipientList02, mnuClearList02, mnuDuplicates02,
                               nullptr, mnuCopy02});

    // The phone book editor takes what the table's columns hold.
    txtPhonebookName->setMaxLength(150);
    txtPhonebookPhoneNumber->setMaxLength(20);
    for (int n = 1; n <= 3; ++n) txtPhonebookVariableField[n]->setMaxLength(50);
    txtFilter->setMaxLength(50);

    const auto onClick = [this](QPushButton* button, void (frmSMSVantor::*command)()) {
        connect(button, &QPushButton::clicked, this, [this, command] { Reported(*this, [&] { (this->*command)(); }); });
    };
    const auto onTrigger = [this](QAction* item, std::function<void()> command) {
        connect(item, &QAction::triggered, this, [this, command] { Reported(*this, command); });
    };
    const auto remember = [this](int16_t phonebook, int16_t recipients) {
        PhonebookLastCommand = phonebook;
        RecipientsLastCommand = recipients;
    };

    // Recipients list.
    onClick(cmdAddToRecipientList, &frmSMSVantor::cmdAddToRecipientList_Click);
    onClick(cmdAddRecipientsFromPhonebook, &frmSMSVantor::AddSelectedPhonebookRowsToRecipients);
    onClick(cmdRemove, &frmSMSVantor::RemoveSelectedRecipients);
    onClick(cmdClearList, &frmSMSVantor::cmdClearList_Click);
    onClick(cmdDuplicates, &frmSMSVantor::SearchAndRemoveDuplicates);
    onClick(cmdImportRecipientsFromFile, &frmSMSVantor::cmdImportRecipientsFromFile_Click);
    connect(grdRecipients, &ui::FlexGrid::DblClick, this,
            [this] { Reported(*this, [this] { RemoveSelectedRecipients(); }); });
    connect(grdRecipients, &ui::FlexGrid::KeyDown, this, [this](ui::GridKeyEvent& key) {
        Reported(*this, [&] { key.handled = grdRecipients_KeyDown(key.key, key.modifiers); });
    });
    connect(grdRecipients, &ui::FlexGrid::KeyPress, this, [this](int& ascii) {
        Reported(*this, [&] {
            if (grdRecipients_KeyPress(ascii)) ascii = 0;
        });
    });
    connect(grdRecipients, &ui::FlexGrid::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, double, double) {
                if (button == Qt::RightButton) Reported(*this, [this] { ShowRecipientsPopupMenu(); });
            });

    // Phone book grid.
    connect(grdPhonebook, &ui::FlexGrid::DblClick, this,
            [this] { Reported(*this, [this] { AddSelectedPhonebookRowsToRecipients(); }); });
    connect(grdPhonebook, &ui::FlexGrid::KeyDown, this, [this](ui::GridKeyEvent& key) {
        Reported(*this, [&] { key.handled = grdPhonebook_KeyDown(key.key, key.modifiers); });
    });
    connect(grdPhonebook, &ui::FlexGrid::KeyPress, this, [this](int& ascii) {
        Reported(*this, [&] {
            if (grdPhonebook_KeyPress(ascii)) ascii = 0;
        });
    });
    connect(grdPhonebook, &ui::FlexGrid::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, double, double) {
                if (button == Qt::RightButton) Reported(*this, [this] { ShowPhonebookPopupMenu(); });
            });
    for (auto signal : {&ui::FlexGrid::Click, &ui::FlexGrid::EnterCell})
        connect(grdPhonebook, signal, this, [this] { Reported(*this, [this] { grdPhonebook_Click(); }); });

    // The buttons beside the grids pass their keys on, so the keys work while a button has the
    // focus. Enter and Space stay with the buttons.
    const auto forwardKeys = [this](QPushButton* button, bool toPhonebook) {
        button->installEventFilter(new CompositionEventHook(this, [this, toPhonebook](QObject*, QEvent* event) {
            if (event->type() != QEvent::KeyPress) return false;
            const auto& e = static_cast<const QKeyEvent&>(*event);
            if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter || e.key() == Qt::Key_Space) return false;
            bool used = false;
            Reported(*this, [&] {
                used = toPhonebook ? grdPhonebook_KeyDown(e.key(), e.modifiers())
                                   : grdRecipients_KeyDown(e.key(), e.modifiers());
                const int ascii = KeyAscii(e);
                if (!used && ascii != 0)
                    used = toPhonebook ? grdPhonebook_KeyPress(ascii) : grdRecipients_KeyPress(ascii);
            });
            return used;
        }));
    };
    for (QPushButton* b : {cmdAddToRecipientList, cmdClearList, cmdDuplicates, cmdImportRecipientsFromFile, cmdRemove})
        forwardKeys(b, false);
    forwardKeys(cmdAddRecipientsFromPhonebook, true);

    // Popup items, each leaving the defaults the next opening shows.
    onTrigger(mnuMarkAll01, [this, remember] {
        SelectAllGridCells(*grdPhonebook);
        remember(2, 5);
    });
    onTrigger(mnuAddRecipientsFromPhonebook01, [this] { AddSelectedPhonebookRowsToRecipients(); });
    onTrigger(mnuDelete, [this, remember] {
        DeleteSelectedPhonebookRecords();
        remember(3, 6);
    });
    onTrigger(mnuCopy01, [this, remember] {
        CopyGridSelectionToClipboard(state_, *grdPhonebook);
        remember(2, 5);
    });
    onTrigger(mnuMarkAll02, [this, remember] {
        SelectAllGridCells(*grdRecipients);
        remember(1, 6);
    });
    onTrigger(mnuRemoveFromRecipientList02, [this, remember] {
        RemoveSelectedRecipients();
        remember(1, 6);
    });
    onTrigger(mnuClearList02, [this, remember] {
        cmdClearList_Click();
        remember(1, 6);
    });
    onTrigger(mnuDuplicates02, [this, remember] {
        SearchAndRemoveDuplicates();
        remember(1, 6);
    });
    onTrigger(mnuCopy02, [this, remember] {
        CopyGridSelectionToClipboard(state_, *grdRecipients);
        remember(1, 9);
    });

    // Phone book editor and search.
    connect(txtFilter, &QLineEdit::textChanged, this, [this] { Reported(*this, [this] { txtFilter_Change(); }); });
    onClick(cmdUpdate, &frmSMSVantor::cmdUpdate_Click);
    onClick(cmdDelete, &frmSMSVantor::DeleteSelectedPhonebookRecords);
    onClick(cmdAddNew, &frmSMSVantor::cmdAddNew_Click);

    // Templates. The message column keeps filling the list when the list changes its size.
    grdTemplates->installEventFilter(new CompositionEventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::Resize && grdTemplates->Cols() >= 2) {
            Reported(*this, [this] {
                grdTemplates->SetColWidth(0, 0);
                grdTemplates->SetColWidth(1, vb::RoundHalfEven(grdTemplates->WidthTwips() / 1.1));
            });
        }
        return false;
    }));
    for (auto signal : {&ui::FlexGrid::Click, &ui::FlexGrid::EnterCell})
        connect(grdTemplates, signal, this, [this] { Reported(*this, [this] { grdTemplates_Click(); }); });
    onClick(cmdTemplateAddnew, &frmSMSVantor::cmdTemplateAddnew_Click);
    onClick(cmdTemplateSave, &frmSMSVantor::cmdTemplateSave_Click);
    onClick(cmdTemplateDelete, &frmSMSVantor::cmdTemplateDelete_Click);
    onClick(cmdTemplateCopy, &frmSMSVantor::cmdTemplateCopy_Click);
    connect(txtTemplateMessage, &QPlainTextEdit::textChanged, this,
            [this] { Reported(*this, [this] { txtTemplateMessage_Change(); }); });
}

// --- Rows ---------------------------------------------------------------------------------

void frmSMSVantor::AppendRecipientRow(const QString& name, const QString& number, const QString& variable1,
                                      const QString& variable2, const QString& variable3) {
    // Cells are set one by one, so a TAB inside a value cannot shift the others.
    grdRecipients->AddItem(QString());
    const int row = grdRecipients->Rows() - 1;
    const QString* values[] = {&name, &number, &variable1, &variable2, &variable3};
    for (int c = 0; c < 5 && c < grdRecipients->Cols(); ++c) grdRecipients->SetTextMatrix(row, c, *values[c]);
}

void frmSMSVantor::cmdAddToRecipientList_Click() {
    if (RunActive()) return;  // the running job keeps its recipients
    // The number as typed: not trimmed, not normalized, not checked; the box keeps its text.
    if (!txtRecipient->text().isEmpty()) AppendRecipientRow(QString(), txtRecipient->text());
    UpdateCurrentJobPreview(state_.Language);
}

void frmSMSVantor::AddSelectedPhonebookRowsToRecipients() {
    if (RunActive()) return;  // the running job keeps its recipients
    if (grdPhonebook->Rows() < 2) return;
    {
        ui::HourglassGuard busy;
        // The rows of every block of the selection, never the contacts between them, each read
        // with the check that its contact is still there: one that another program deleted is
        // left out, never added as a recipient of empty texts.
        ForEachSelectedRecord(*grdPhonebook, 1, 5, [this](int, const QStringList& cells) {
            AppendRecipientRow(cells[0], cells[1], cells[2], cells[3], cells[4]);
        });
    }
    PhonebookLastCommand = 2;
    RecipientsLastCommand = 5;
    UpdateCurrentJobPreview(state_.Language);
}

void frmSMSVantor::RemoveSelectedRecipients() {
    if (RunActive()) return;  // the running job keeps its recipients
    const int dataRows = grdRecipients->Rows() - 1;
    if (dataRows < 1) return;
    const std::vector<int> rows = SelectedDataRows(*grdRecipients);
    if (rows.empty()) return;
    const int current = grdRecipients->Row();
    if (static_cast<int>(rows.size()) >= dataRows) {
        grdRecipients->SetRows(1);
    } else {
        for (auto r = rows.rbegin(); r != rows.rend(); ++r) grdRecipients->RemoveItem(*r);
    }
    // The current row keeps its number where it still exists; the selection collapses onto it.
    grdRecipients->SetRow(std::min(current, grdRecipients->Rows() - 1));
    if (grdRecipients->Rows() < 2) grdRecipients->SetRow(0);
    UpdateCurrentJobPreview(state_.Language);
}

void frmSMSVantor::cmdClearList_Click() {
    if (RunActive()) return;  // the running job keeps its recipients
    grdRecipients->SetRows(1);
    grdRecipients->SetRow(0);
    UpdateCurrentJobPreview(state_.Language);
}

// --- Repeated numbers ---------------------------------------------------------------------

bool frmSMSVantor::DuplicatesFoundWithinCurrentRecipients(int32_t& count) {
    if (grdRecipients->Rows() < 2) return false;
    ui::HourglassGuard busy;
    std::vector<RecipientRecord> records;
    records.reserve(grdRecipients->Rows() - 1);
    for (int r = 1; r < grdRecipients->Rows(); ++r) {
        RecipientRecord record;
        record.sNumber = grdRecipients->TextMatrix(r, 1);
        record.sNormalizedNumber = NormalizePhoneNumber(record.sNumber);
        records.push_back(std::move(record));
    }
    const int32_t repeats = FindRecipientRepeats(std::move(records)).count;
    count += repeats;
    return repeats > 0;
}

void frmSMSVantor::SearchAndRemoveDuplicates() {
    if (RunActive()) return;  // the running job keeps its recipients
    if (grdRecipients->Rows() < 2) return;
    const auto t = [this](int n) { return GetLanguageText(state_.Language, n); };
    RecipientRepeats repeats;
    {
        ui::HourglassGuard busy;
        std::vector<RecipientRecord> records;
        records.reserve(grdRecipients->Rows() - 1);
        for (int r = 1; r < grdRecipients->Rows(); ++r) {
            RecipientRecord record{
                grdRecipients->TextMatrix(r, 0), grdRecipients->TextMatrix(r, 1), QString(),
                grdRecipients->TextMatrix(r, 2), grdRecipients->TextMatrix(r, 3), grdRecipients->TextMatrix(r, 4)};
            record.sNormalizedNumber = NormalizePhoneNumber(record.sNumber);
            records.push_back(std::move(record));
        }
        repeats = FindRecipientRepeats(std::move(records));
    }
    if (repeats.count == 0) {
        ui::MsgBox(t(458), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
        return;
    }
    QString list;
    for (const RecipientRecord& r : repeats.shown)
        list += (r.sName.isEmpty() ? r.sNumber : r.sName + QStringLiteral(" / ") + r.sNumber) + vb::kCrLf;
    if (repeats.count > kShownRepeats) list += t(459) + vb::kCrLf;
    const QString question = repeats.count == 1
                                 ? t(453) + vb::kCrLf + vb::kCrLf + list + vb::kCrLf + t(454)
                                 : t(455) + QLatin1Char(' ') + QString::number(repeats.count) + QLatin1Char(' ') +
                                       t(456) + vb::kCrLf + vb::kCrLf + list + vb::kCrLf + t(457);
    if (ui::MsgBox(question, ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    std::vector<RecipientRecord>& kept = repeats.kept;
    QuickSortRecipientRecordsByFirstField(kept, 0, static_cast<int>(kept.size()) - 1);
    grdRecipients->SetRows(1);
    {
        ui::HourglassGuard busy;
        for (const RecipientRecord& r : kept)
            AppendRecipientRow(r.sName, r.sNumber, r.sVariable1, r.sVariable2, r.sVariable3);
    }
    UpdateCurrentJobPreview(state_.Language);
}

// --- Import -------------------------------------------------------------------------------

void frmSMSVantor::cmdImportRecipientsFromFile_Click() {
    if (RunActive()) return;  // the running job keeps its recipients
    // Modal, owned by this window; the import appends its rows to the recipients itself.
    ShowTextImportWindow(*this);
}

// --- Keys and popup menus -------------------------------------------------------------------

bool frmSMSVantor::grdRecipients_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (CtrlAlone(modifiers) && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        CopyGridSelectionToClipboard(state_, *grdRecipients);
        return true;
    }
    if (key == Qt::Key_Delete) {
        RemoveSelectedRecipients();
        return true;
    }
    return false;
}

bool frmSMSVantor::grdRecipients_KeyPress(int keyAscii) {
    if (keyAscii != 1) return false;  // Ctrl+A
    SelectAllGridCells(*grdRecipients);
    return true;
}

bool frmSMSVantor::grdPhonebook_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (CtrlAlone(modifiers) && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        CopyGridSelectionToClipboard(state_, *grdPhonebook);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        AddSelectedPhonebookRowsToRecipients();
        return true;
    }
    if (key == Qt::Key_Delete) {
        DeleteSelectedPhonebookRecords();
        return true;
    }
    return false;
}

bool frmSMSVantor::grdPhonebook_KeyPress(int keyAscii) {
    if (keyAscii != 1) return false;  // Ctrl+A
    SelectAllGridCells(*grdPhonebook);
    return true;
}

void frmSMSVantor::ShowRecipientsPopupMenu() {
    // A popup waits for a choice in an event loop of its own: none opens inside a running
    // exchange (selecting all and copying stay on their keys).
    if (RunActive()) return;
    QAction* defaultItem = mnuMarkAll02;
    switch (RecipientsLastCommand) {
        case 6:
            defaultItem = mnuRemoveFromRecipientList02;
            break;
        case 7:
            defaultItem = mnuClearList02;
            break;
        case 8:
            defaultItem = mnuDuplicates02;
            break;
        case 9:
            defaultItem = mnuCopy02;
            break;
        default:
            break;
    }
    ui::PopupMenu(mnuEditTop02, defaultItem, this);
}

void frmSMSVantor::ShowPhonebookPopupMenu() {
    if (RunActive()) return;  // as the recipients' popup
    QAction* defaultItem = mnuMarkAll01;
    switch (PhonebookLastCommand) {
        case 2:
            defaultItem = mnuAddRecipientsFromPhonebook01;
            break;
        case 3:
            defaultItem = mnuDelete;
            break;
        case 4:
            defaultItem = mnuCopy01;
            break;
        default:
            break;
    }
    ui::PopupMenu(mnuEditTop01, defaultItem, this);
}

}  // namespace client
