#include "import/frmImport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>
#include <exception>
#include <optional>

#include "db/Database.h"
#include "db/DeferredIndexes.h"
#include "db/Statement.h"
#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/FileKinds.h"
#include "foundation/FormHelpers.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "import/ImportGridModel.h"
#include "import/TextImportFile.h"
#include "import/TextImportRecords.h"
#include "sending/MainWindowView.h"
#include "telvio112/Yield.h"
#include "ui/FlexGrid.h"
#include "ui/FlowLayout.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"
#include "vb/VbError.h"

namespace client {

// The text colour of the grid's cells, one colour per column (a load greys every column, a
// column choice colours one whole column, rows are only ever removed).
class ImportColumnColours : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void Reset(int columns, const QColor& colour) { colours_.assign(std::max(columns, 0), colour); }
    void Set(int col, const QColor& colour) {
        if (col >= 0 && col < static_cast<int>(colours_.size())) colours_[col] = colour;
    }
    QColor At(int col) const {
        return col >= 0 && col < static_cast<int>(colours_.size()) ? colours_[col] : QColor(Qt::black);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, At(index.column()));
    }

private:
    std::vector<QColor> colours_;
};

namespace {

const QColor kIgnoredColour(128, 128, 128);
const QColor kMappedColour(0, 0, 0);

// Layout of the window, in pixels.
constexpr int kFrameMargin = 8;
constexpr int kGridLeft = 10;
constexpr int kButtonRowTop = 24;
constexpr int kRowGap = 6;
// Phone book rows stored per transaction. A commit writes out every page its rows touched, the
// index pages among them, so small batches write the same pages over and over.
constexpr int kStoreBatchRows = 50000;
// The progress caption of a store changes at most this often (milliseconds).
constexpr qint64 kProgressInterval = 100;
// The message for a file that holds NUL characters.
constexpr int kNotTextFileText = 1001;
// The message for rows stored whose phone book indexes are left to be made later.
constexpr int kIndexesLeftText = 1061;

const char* const kSeparatorEntries[] = {"<Tab>", "<Space>", ",", ";", "."};

template <typename W>
W* Named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

QString Text(int16_t language, int n) {
    return GetLanguageText(language, n);
}

// The character a key press types for the grid's character handler (Ctrl+letter gives 1 to 26).
int KeyAscii(const QKeyEvent& event) {
    if (event.modifiers().testFlag(Qt::ControlModifier) && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        return event.key() - Qt::Key_A + 1;
    }
    return event.text().isEmpty() ? 0 : event.text().at(0).unicode();
}

}  // namespace

// Marks a load or a store as running, and holds the program's run guard while the outermost one
// runs; a close asked for meanwhile happens when it ends. The outermost one is refused while
// another run of the program is active (it gets no hold): the load or store must then not start.
class frmImport::BusyScope {
public:
    explicit BusyScope(frmImport& form) : form_(form) {
        if (form_.busy_ == 0) {
            run_ = form_.state_.Runs.TryBegin();
            if (!run_) return;
        }
        ++form_.busy_;
        entered_ = true;
    }
    ~BusyScope() {
        if (!entered_) return;
        run_.reset();
        if (--form_.busy_ == 0 && form_.closeRequested_) {
            form_.closeRequested_ = false;
            form_.reject();
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    // False when refused: the caller returns at once.
    explicit operator bool() const { return entered_; }

private:
    frmImport& form_;
    std::optional<RunGuard::Hold> run_;
    bool entered_ = false;
};

frmImport::frmImport(ClientState& state, MainWindowView& mainWindow, QWidget* parent)
    : QDialog(parent), state_(state), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(900, 600);
    setWindowState(Qt::WindowMaximized);
    BuildControls();
    BuildPopupMenu();
    ConnectEvents();
    InitializeImportWindow();
}

frmImport::~frmImport() {
    Form_Unload();
    ui::UnregisterForm(this);
}

void frmImport::BuildControls() {
    fraImport = Named(new QGroupBox(this), QStringLiteral("fraImport"));

    // The command row: one container with its own layout, placed at the top of the frame; it goes
    // on in a second line when the texts are wider than the window.
    auto* buttonRow = new QWidget(fraImport);
    auto* row = new ui::FlowLayout(buttonRow);
    auto button = [&](const char* name) {
        auto* b = Named(new QPushButton(buttonRow), QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    cmdSelectFile = button("cmdSelectFile");
    lblSeparator = Named(new QLabel(buttonRow), QStringLiteral("lblSeparator"));
    row->addWidget(lblSeparator);
    cboSeparator = Named(new QComboBox(buttonRow), QStringLiteral("cboSeparator"));
    cboSeparator->setEditable(true);
    cboSeparator->setInsertPolicy(QComboBox::NoInsert);
    cboSeparator->setMinimumContentsLength(8);
    row->addWidget(cboSeparator);
    cmdRefreshWindow = button("cmdRefreshWindow");
    cmdRemoveFromImportList = button("cmdRemoveFromImportList");
    cmdSelectAll = button("cmdSelectAll");
    cmdSaveRecords[1] = button("cmdSaveRecords_1");
    cmdSaveRecords[2] = button("cmdSaveRecords_2");
    cmdClose = button("cmdClose");
    SetLoadedCommandsEnabled(false);

    // Drop-down 0 exists from the start and stays hidden until the first load.
    cboDatabaseField.push_back(NewFieldDropDown(0));
    cboDatabaseField[0]->hide();

    grdImport = Named(new ui::FlexGrid(fraImport), QStringLiteral("grdImport"));
    // The file's rows, held as one text with the offsets of its cells.
    model_ = new ImportGridModel(grdImport);
    grdImport->SetBacking(model_);
    colours_ = new ImportColumnColours(grdImport);
    grdImport->setItemDelegate(colours_);
}

QComboBox* frmImport::NewFieldDropDown(int index) {
    auto* combo = Named(new QComboBox(fraImport), QStringLiteral("cboDatabaseField_%1").arg(index));
    combo->setEditable(false);
    combo->setFont(cboSeparator->font());
    combo->installEventFilter(this);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] {
        const auto it = std::find(cboDatabaseField.begin(), cboDatabaseField.end(), combo);
        if (it != cboDatabaseField.end()) cboDatabaseField_Click(static_cast<int>(it - cboDatabaseField.begin()));
    });
    return combo;
}

void frmImport::BuildPopupMenu() {
    mnuEditTop = Named(new QMenu(this), QStringLiteral("mnuEditTop"));
    auto item = [&](const char* name) { return Named(mnuEditTop->addAction(QString()), QString::fromLatin1(name)); };
    mnuCopy = item("mnuCopy");
    mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuCopy->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu; the grid's keys copy
    mnuEditTop->addSeparator();
    mnuRefreshWindow = item("mnuRefreshWindow");
    mnuRemoveFromImportList = item("mnuRemoveFromImportList");
    mnuSelectAll = item("mnuSelectAll");
    mnuEditTop->addSeparator();
    mnuSaveRecords[1] = item("mnuSaveRecords_1");
    mnuSaveRecords[2] = item("mnuSaveRecords_2");
}

void frmImport::ConnectEvents() {
    connect(cmdSelectFile, &QPushButton::clicked, this, [this] { SelectFile(); });
    connect(cmdRefreshWindow, &QPushButton::clicked, this, [this] { RefreshWindow(); });
    connect(cmdRemoveFromImportList, &QPushButton::clicked, this, [this] { RemoveSelectedRows(); });
    connect(cmdSelectAll, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(cmdSaveRecords[1], &QPushButton::clicked, this, [this] { SaveRecords(1); });
    connect(cmdSaveRecords[2], &QPushButton::clicked, this, [this] { SaveRecords(2); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });

    connect(mnuCopy, &QAction::triggered, this, [this] { CopySelection(); });
    connect(mnuRefreshWindow, &QAction::triggered, this, [this] { RefreshWindow(); });
    connect(mnuRemoveFromImportList, &QAction::triggered, this, [this] { RemoveSelectedRows(); });
    connect(mnuSelectAll, &QAction::triggered, this, [this] { SelectAll(); });
    connect(mnuSaveRecords[1], &QAction::triggered, this, [this] { SaveRecords(1); });
    connect(mnuSaveRecords[2], &QAction::triggered, this, [this] { SaveRecords(2); });

    connect(grdImport, &ui::FlexGrid::KeyDown, this, [this](ui::GridKeyEvent& key) { grdImport_KeyDown(key); });
    connect(grdImport, &ui::FlexGrid::KeyPress, this, [this](int& ascii) { grdImport_KeyPress(ascii); });
    connect(grdImport, &ui::FlexGrid::MouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, double x, double y) { grdImport_MouseDown(b, x, y); });
    connect(grdImport, &ui::FlexGrid::MouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) { grdImport_MouseMove(x, y); });

    // The buttons hand their keys to the grid's handlers; the combo boxes only their characters.
    for (QPushButton* b : {cmdSelectFile, cmdRefreshWindow, cmdRemoveFromImportList, cmdSelectAll, cmdSaveRecords[1],
                           cmdSaveRecords[2], cmdClose}) {
        b->installEventFilter(this);
    }
    cboSeparator->installEventFilter(this);
    if (cboSeparator->lineEdit()) cboSeparator->lineEdit()->installEventFilter(this);
    // Keys the combo boxes leave unhandled climb through these to the window.
    fraImport->installEventFilter(this);
    cmdSelectFile->parentWidget()->installEventFilter(this);
}

void frmImport::InitializeImportWindow() {
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    {
        const QSignalBlocker blocker(cboSeparator);
        cboSeparator->clear();
        for (const char* entry : kSeparatorEntries) cboSeparator->addItem(QString::fromLatin1(entry));
        cboSeparator->setCurrentIndex(0);
    }
    SetTabOrder(*this);
    LayOut();
    HookGridWheel(state_.OldWindowProcImport, grdImport);
    ui::RegisterForm(this);
}

void frmImport::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    UnhookWheel(state_.OldWindowProcImport);
}

void frmImport::done(int result) {
    if (Busy()) {
        // Closing waits until the running load or store has ended.
        closeRequested_ = true;
        return;
    }
    Form_Unload();
    QDialog::done(result);
}

void frmImport::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}

void frmImport::AdjustLanguageSettings(int16_t nLanguage) {
    setWindowTitle(Text(nLanguage, 21));
    lblSeparator->setText(Text(nLanguage, 27));
    cmdRemoveFromImportList->setText(Text(nLanguage, 25));
    mnuRemoveFromImportList->setText(Text(nLanguage, 25));
    cmdSelectFile->setText(Text(nLanguage, 29));
    cmdSelectAll->setText(Text(nLanguage, 643));
    mnuSelectAll->setText(Text(nLanguage, 643));
    fraImport->setTitle(Text(state_.Language, 641));
    cmdSaveRecords[1]->setText(Text(nLanguage, 35));
    mnuSaveRecords[1]->setText(Text(nLanguage, 35));
    cmdSaveRecords[2]->setText(Text(nLanguage, 30));
    mnuSaveRecords[2]->setText(Text(nLanguage, 30));
    cmdRefreshWindow->setText(Text(nLanguage, 31));
    mnuRefreshWindow->setText(Text(nLanguage, 31));
    cmdClose->setText(Text(nLanguage, 32));
    mnuCopy->setText(Text(nLanguage, 625));
    LayOutButtonRow();
}

void frmImport::SetLoadedCommandsEnabled(bool enabled) {
    for (QPushButton* b :
         {cmdRemoveFromImportList, cmdSelectAll, cmdSaveRecords[1], cmdSaveRecords[2], cmdRefreshWindow}) {
        b->setEnabled(enabled);
    }
}

// Layout -------------------------------------------------------------------------------------

void frmImport::LayOutButtonRow() {
    QWidget* buttonRow = cmdSelectFile->parentWidget();
    QLayout* row = buttonRow->layout();
    // The window is never narrower than the widest part of its command row.
    const int outside = 2 * kFrameMargin + 2 * kGridLeft;
    setMinimumWidth(outside + row->minimumSize().width());
    const int rowWidth = std::max(row->minimumSize().width(), width() - outside);
    buttonRow->setGeometry(kGridLeft, kButtonRowTop, rowWidth, row->heightForWidth(rowWidth));
    const int dropTop = buttonRow->y() + buttonRow->height() + kRowGap;
    for (QComboBox* combo : cboDatabaseField) combo->move(combo->x(), dropTop);
    if (cboDatabaseField[0]->x() == 0) cboDatabaseField[0]->move(kGridLeft, dropTop);
    const int gridTop = dropTop + cboDatabaseField[0]->sizeHint().height() + kRowGap;
    grdImport->move(kGridLeft, gridTop);
    LayOut();
}

void frmImport::LayOut() {
    // The frame keeps its left and top margin on all sides; the grid its left margin on both
    // sides and its top margin below.
    const int frameWidth = std::max(0, width() - 2 * kFrameMargin);
    const int frameHeight = std::max(0, height() - 2 * kFrameMargin);
    fraImport->setGeometry(kFrameMargin, kFrameMargin, frameWidth, frameHeight);
    const int gridWidth = std::max(0, frameWidth - 2 * grdImport->x());
    const int gridHeight = std::max(0, frameHeight - grdImport->x() - grdImport->y());
    grdImport->resize(gridWidth, gridHeight);
}

void frmImport::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutButtonRow();
}

// Loading ------------------------------------------------------------------------------------

void frmImport::FillFieldList(QComboBox& combo) {
    const QSignalBlocker blocker(&combo);
    combo.clear();
    const int16_t language = state_.Language;
    combo.addItem(Text(language, 20));
    combo.addItem(Text(language, 196));
    combo.addItem(Text(language, 197));
    for (int n = 1; n <= 3; ++n) {
        if (language == kLanguageEnglish || language == kLanguageGerman) {
            combo.addItem(state_.PhonebookVariableFieldName[language][n]);
        } else {
            combo.addItem(GetPhonebookVariableFieldCaption(mainWindow_.Settings(), language, n));
        }
    }
}

void frmImport::RemoveExtraFieldDropDowns() {
    while (cboDatabaseField.size() > 1) {
        QComboBox* combo = cboDatabaseField.back();
        cboDatabaseField.pop_back();
        delete combo;
    }
}

void frmImport::LoadTextFileIntoImportGrid(const QString& path) {
    if (Busy()) return;
    BusyScope busy(*this);
    if (!busy) return;
    try {
        ui::HourglassGuard hourglass;
        // A file of length 0 changes nothing.
        if (TextImportFileLength(path, state_.Language) == 0) return;
        const QString separator = ImportSeparatorFromText(cboSeparator->currentText());
        // Read once: the rows and the column count size the grid before it is shown.
        TextImportTable table = ReadTextImportFile(path, separator, {}, state_.Language);
        const int n = table.Columns();

        RemoveExtraFieldDropDowns();
        model_->SetTable({});
        colours_->Reset(0, kIgnoredColour);
        // A file of empty lines gives no column: the grid stays empty.
        if (n == 0) throw vb::VbError(vb::err::InvalidProcedureCall, QStringLiteral("The file holds no data"));

        const double w = grdImport->WidthTwips();
        const double share = w / n;
        QComboBox* first = cboDatabaseField[0];
        first->resize(ui::TwipsToPixelsX(share * 0.9), first->sizeHint().height());
        FillFieldList(*first);
        first->setVisible(true);
        {
            const QSignalBlocker blocker(first);
            first->setCurrentIndex(kImportFieldIgnore);
        }
        const double left0 = ui::PixelsToTwipsX(first->x());
        for (int i = 1; i < n; ++i) {
            QComboBox* combo = NewFieldDropDown(i);
            combo->setFont(first->font());
            combo->setGeometry(ui::TwipsToPixelsX(left0 + i * (share * 0.95)), first->y(),
                               ui::TwipsToPixelsX(share * 0.9), first->height());
            FillFieldList(*combo);
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(kImportFieldIgnore);
            combo->setVisible(true);
            cboDatabaseField.push_back(combo);
        }
        telvio112::YieldNow();

        model_->SetTable(std::move(table));
        for (int c = 0; c < n; ++c) {
            grdImport->SetColWidth(c, vb::RoundHalfEven(share * 0.95));
            grdImport->SetColAlignment(c, ui::flexAlignLeftCenter);
        }

        // Every column on "<Ignore>" (also one the user changed while the load yielded), grey.
        for (QComboBox* combo : cboDatabaseField) {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(kImportFieldIgnore);
        }
        colours_->Reset(n, kIgnoredColour);
        grdImport->viewport()->update();
        grdImport->SetRow(0);
        grdImport->SetCol(0);

        UpdateImportFrameCaption();
        SetLoadedCommandsEnabled(true);
        SetTabOrder(*this);
    } catch (const vb::VbError& e) {
        if (e.Number() == kTextImportTooBig) {
            ui::MsgBox(Text(state_.Language, 26), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                       ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        } else if (e.Number() == kTextImportNotText) {
            ui::MsgBox(Text(state_.Language, kNotTextFileText), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                       ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        } else if (e.Number() == vb::err::FileNotFound || e.Number() == vb::err::PathFileAccessError) {
            // A file that cannot be read is reported (named once); the window stays as it was.
            const QString what =
                e.Description().contains(path) ? e.Description() : path + QStringLiteral(": ") + e.Description();
            ui::MsgBox(ErrorOccurredText(state_.Language, what), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                       ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        }
    } catch (const std::bad_alloc&) {
        ui::MsgBox(Text(state_.Language, 26), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
    } catch (const std::exception&) {
        // Any other failure of the load shows nothing; the window keeps the state it reached.
    }
}

void frmImport::UpdateImportFrameCaption() {
    fraImport->setTitle(Text(state_.Language, 641) + QStringLiteral(" / ") + QString::number(grdImport->Rows()) +
                        QLatin1Char(' ') + Text(state_.Language, 642));
}

void frmImport::cboDatabaseField_Click(int index) {
    if (grdImport->Rows() == 0 || index >= grdImport->Cols()) return;
    colours_->Set(index, FieldOfColumn(index) == kImportFieldIgnore ? kIgnoredColour : kMappedColour);
    grdImport->viewport()->update();
}

int frmImport::FieldOfColumn(int col) const {
    if (col < 0 || col >= static_cast<int>(cboDatabaseField.size())) return kImportFieldIgnore;
    return std::max(cboDatabaseField[col]->currentIndex(), 0);
}

QColor frmImport::CellForeColor(int row, int col) const {
    if (row < 0 || row >= grdImport->Rows() || col < 0 || col >= grdImport->Cols()) return {};
    return colours_->At(col);
}

// Commands -----------------------------------------------------------------------------------

void frmImport::SelectFile() {
    if (Busy()) return;
    QString fileName;
    try {
        cmdDlgOpen.SetFilter(Text(state_.Language, 200));
        cmdDlgOpen.SetKinds(ProgramFileKinds(state_.Language, FileKindOf::TextFile));
        if (!cmdDlgOpen.ShowOpen(this)) return;
        fileName = cmdDlgOpen.FileName();
    } catch (const std::exception&) {
        return;
    }
    if (fileName.isEmpty()) return;
    LoadTextFileIntoImportGrid(fileName);
}

void frmImport::RefreshWindow() {
    if (Busy()) return;
    if (!cmdDlgOpen.FileName().isEmpty()) LoadTextFileIntoImportGrid(cmdDlgOpen.FileName());
}

std::vector<int> frmImport::SelectedRows() const {
    return SelectedDataRows(*grdImport);
}

void frmImport::RemoveSelectedRows() {
    if (Busy() || grdImport->Rows() == 0) return;
    // Each run of rows that stand together goes in one step, the lowest run first, so that the
    // runs above it keep their row numbers.
    const std::vector<int> rows = SelectedRows();
    for (size_t end = rows.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
        model_->RemoveRows(rows[begin], rows[end - 1]);
        end = begin;
    }
    if (grdImport->Rows() > 0) grdImport->SetRowSel(grdImport->Row());
    UpdateImportFrameCaption();
}

void frmImport::SelectAll() {
    SelectAllGridCells(*grdImport);
}

void frmImport::CopySelection() {
    const std::vector<int> rows = SelectedRows();
    state_.SendLogLastCommand = 8;
    if (grdImport->Rows() == 0 || grdImport->Cols() == 0) return;
    // The whole cells (the grid shows long ones cut). Row 0 holds data here, but as in every
    // grid it comes first as the title line; a selection from row 0 has it once.
    try {
        ui::HourglassGuard hourglass;
        const int firstCol = std::min(grdImport->Col(), grdImport->ColSel());
        const int lastCol = std::max(grdImport->Col(), grdImport->ColSel());
        QStringList lines;
        const auto addLine = [&](int r) {
            QStringList cells;
            for (int c = firstCol; c <= lastCol; ++c) cells << model_->CellText(r, c);
            lines << cells.join(QLatin1Char('\t'));
        };
        if (!rows.empty() && rows.front() > 0) addLine(0);
        for (const int r : rows) addLine(r);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(lines.join(QStringLiteral("\r\n")));
    } catch (const std::exception&) {
        // Copying fails quietly.
    }
}

// Keys and mouse -----------------------------------------------------------------------------

namespace {

bool IsCopyKey(const ui::GridKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier && (key.key == Qt::Key_C || key.key == Qt::Key_Insert);
}

}  // namespace

bool frmImport::IsGridCommandKey(const ui::GridKeyEvent& key) {
    return IsCopyKey(key) || key.key == Qt::Key_Delete;
}

void frmImport::grdImport_KeyDown(ui::GridKeyEvent& key) {
    if (IsCopyKey(key)) {
        CopySelection();
        key.handled = true;
    } else if (key.key == Qt::Key_Delete) {
        RemoveSelectedRows();
        key.handled = true;
    }
}

void frmImport::grdImport_KeyPress(int& keyAscii) {
    if (keyAscii == 1) {
        SelectAll();
        keyAscii = 0;
    }
}

void frmImport::grdImport_MouseDown(Qt::MouseButton button, double, double) {
    // The popup waits for a choice in an event loop of its own: none opens while a load or a
    // store runs (its batch would stay open meanwhile).
    if (button == Qt::RightButton && cmdRemoveFromImportList->isEnabled() && !Busy())
        ui::PopupMenu(mnuEditTop, nullptr, this);
}

void frmImport::grdImport_MouseMove(double x, double y) {
    int col = 0;
    int row = 0;
    ShowGridCellToolTip(*grdImport, static_cast<float>(x), static_cast<float>(y), col, row);
}

bool frmImport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (watched == fraImport || watched == cmdSelectFile->parentWidget()) {
        // A key a combo box left unhandled: the combo boxes do not hand their key-down events
        // to the grid, so the grid's keys end here; others (Escape) go on to the window.
        ui::GridKeyEvent probe{keyEvent->key(), keyEvent->modifiers(), false};
        if (IsGridCommandKey(probe)) {
            event->accept();
            return true;
        }
        return false;
    }
    const bool isButton = qobject_cast<QPushButton*>(watched) != nullptr;
    if (isButton) {
        ui::GridKeyEvent key{keyEvent->key(), keyEvent->modifiers(), false};
        grdImport_KeyDown(key);
        if (key.handled) return true;
    }
    int ascii = KeyAscii(*keyEvent);
    if (ascii != 0) {
        grdImport_KeyPress(ascii);
        if (ascii == 0) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmImport::keyPressEvent(QKeyEvent* event) {
    ui::GridKeyEvent key{event->key(), event->modifiers(), false};
    grdImport_KeyDown(key);
    if (key.handled) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Storing ------------------------------------------------------------------------------------

bool frmImport::CheckScreenInput() {
    bool anyMapped = false;
    for (int i = 0; i < static_cast<int>(cboDatabaseField.size()); ++i) {
        if (FieldOfColumn(i) != kImportFieldIgnore) anyMapped = true;
    }
    if (!anyMapped) {
        ui::MsgBox(Text(state_.Language, 36), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        return false;
    }
    if (grdImport->Rows() == 0) {
        ui::MsgBox(Text(state_.Language, 37), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        return false;
    }
    return true;
}

void frmImport::SaveRecords(int index) {
    // Nothing is asked while another run of the program is active (the store could not start).
    if (Busy() || state_.Runs.Active() || (index != 1 && index != 2)) return;
    if (!CheckScreenInput()) return;
    const auto n = static_cast<qint64>(SelectedRows().size());
    const int16_t language = state_.Language;
    const QString question =
        index == 1 ? Text(language, 47) + QLatin1Char(' ') + QString::number(n) + QLatin1Char(' ') + Text(language, 48)
                   : Text(language, 33) + QLatin1Char(' ') + QString::number(n) + QLatin1Char(' ') + Text(language, 34);
    if (ui::MsgBox(question, ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this) != ui::MsgBoxResult::OK) {
        return;
    }
    BusyScope busy(*this);
    if (!busy) return;
    if (index == 1) {
        StoreRecordsIntoCurrentRecipients();
        mainWindow_.UpdateCurrentJobPreview(state_.Language);
    } else {
        StoreRecordsIntoPhonebook();
    }
    telvio112::YieldNow();
}

void frmImport::SetProgressCaption(int done, int total) {
    if (done != total && progressClock_.isValid() && progressClock_.elapsed() < kProgressInterval) return;
    progressClock_.start();
    const int16_t language = state_.Language;
    fraImport->setTitle(Text(language, 22) + QLatin1Char(' ') + QString::number(done) + QLatin1Char(' ') +
                        Text(language, 23) + QLatin1Char(' ') + QString::number(total) + QLatin1Char(' ') +
                        Text(language, 24));
}

void frmImport::ReportStoreError(const std::exception& error) {
    // As every other window reports a failure: text 207, the description, the warning icon; a
    // database moved away or deleted while the rows went in is told by its notice alone (also the
    // phone book's refresh that then finds no file).
    ui::ClearHourglass();
    ShowErrorOccurred(state_, error, this);
}

namespace {

// Adds phone book records, each with the fields that are not empty (as a new record leaves a
// field unassigned), through one prepared INSERT per set of fields. The values are cut to the
// columns' widths already.
class PhonebookInserter {
public:
    explicit PhonebookInserter(const db::Database& database) : database_(database) {}

    void Insert(const ImportPhonebookValues& record) {
        int fields = 0;
        for (int f = 0; f < kImportFieldCount; ++f) {
            if (!record.values[f].isEmpty()) fields |= 1 << f;
        }
        db::Statement& insert = StatementFor(fields);
        int parameter = 1;
        for (int f = 0; f < kImportFieldCount; ++f) {
            if (fields & (1 << f)) insert.BindText(parameter++, record.values[f]);
        }
        insert.Run();
    }

private:
    db::Statement& StatementFor(int fields) {
        db::Statement& insert = inserts_[fields];
        if (insert.IsPrepared()) return insert;
        QStringList columns;
        QStringList marks;
        for (int f = 0; f < kImportFieldCount; ++f) {
            if (!(fields & (1 << f))) continue;
            columns << QString::fromLatin1(kPhonebookImportColumns[f]);
            marks << QStringLiteral("?");
        }
        const QString sql = fields == 0
                                ? QStringLiteral("INSERT INTO Phonebook DEFAULT VALUES")
                                : QStringLiteral("INSERT INTO Phonebook (%1) VALUES (%2)")
                                      .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        insert = db::Statement(database_.Handle(), sql, true);
        return insert;
    }

    db::Database database_;
    std::array<db::Statement, 1 << kImportFieldCount> inserts_;
};

std::vector<int> FieldsOfColumns(const frmImport& form, int columns) {
    std::vector<int> fields;
    for (int c = 0; c < columns; ++c) fields.push_back(form.FieldOfColumn(c));
    return fields;
}

}  // namespace

void frmImport::StoreRecordsIntoCurrentRecipients() {
    BusyScope busy(*this);
    if (!busy) return;
    const ImportMappingList mapping = BuildImportMappingList(FieldsOfColumns(*this, grdImport->Cols()));
    const std::vector<int> rows = SelectedRows();
    const auto total = static_cast<int>(rows.size());
    progressClock_.invalidate();
    {
        ui::HourglassGuard hourglass;
        try {
            int k = 0;
            for (const int r : rows) {
                ++k;
                const QString line = ImportRecipientLine(model_->RowCells(r), mapping);
                // The values hold no TAB, so the line splits back into exactly its five values.
                const QStringList values = line.split(QLatin1Char('\t'));
                mainWindow_.AppendRecipientRow(values.value(0), values.value(1), values.value(2), values.value(3),
                                               values.value(4));
                telvio112::Yield();
                SetProgressCaption(k, total);
            }
        } catch (const std::exception& e) {
            ReportStoreError(e);
        }
    }
    UpdateImportFrameCaption();
}

void frmImport::StoreRecordsIntoPhonebook() {
    BusyScope busy(*this);
    if (!busy) return;
    const ImportMappingList mapping = BuildImportMappingList(FieldsOfColumns(*this, grdImport->Cols()));
    const std::vector<int> rows = SelectedRows();
    const auto total = static_cast<int>(rows.size());
    progressClock_.invalidate();
    bool indexesLeft = false;
    {
        ui::HourglassGuard hourglass;
        db::Database database = state_.CurrentDatabase;
        bool inTransaction = false;
        // Many rows go in faster with the phone book's indexes made again after them (when the
        // file is busy they go in beside the indexes).
        std::unique_ptr<db::DeferredIndexes> indexes =
            db::DeferredIndexes::SetAsideIfWorthwhile(database, QStringLiteral("Phonebook"), total);
        try {
            PhonebookInserter phonebook(database);
            // The rows go in batches, each in one transaction.
            database.BeginTrans();
            inTransaction = true;
            int k = 0;
            for (const int r : rows) {
                ++k;
                phonebook.Insert(ImportPhonebookValues([&](int col) { return model_->CellBytes(r, col); }, mapping));
                if (k % kStoreBatchRows == 0) {
                    database.CommitTrans();
                    inTransaction = false;
                    // Deferred: when no row comes after these, it ends without having waited for the lock.
                    database.BeginTrans(db::Database::Begin::Deferred);
                    inTransaction = true;
                }
                telvio112::Yield();
                SetProgressCaption(k, total);
            }
            database.CommitTrans();
            inTransaction = false;
            if (indexes) {
                // Every row is stored. Indexes that cannot be made now (another program holds the
                // write lock) are made later; the store has not failed, and storing the rows again
                // would store them twice.
                try {
                    indexes->Restore();
                } catch (const std::exception&) {
                    indexesLeft = true;
                    indexes.reset();
                }
            }
        } catch (const std::exception& e) {
            // The rows stored before the failure stay stored (and the indexes are made again when
            // this scope ends).
            if (inTransaction) {
                try {
                    database.CommitTrans();
                } catch (const std::exception&) {
                    try {
                        database.Rollback();
                    } catch (const std::exception&) {
                    }
                }
            }
            // The description alone, as every window shows a failure (the engine's number means
            // nothing to the user).
            ReportStoreError(e);
        }
    }
    if (indexesLeft) {
        ui::MsgBox(QString(Text(state_.Language, kIndexesLeftText))
                       .replace(QStringLiteral("<\?\?\?>"), QString::number(total)),
                   ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    }
    UpdateImportFrameCaption();
    try {
        mainWindow_.RefreshPhonebook();
    } catch (const std::exception& e) {
        ReportStoreError(e);
    }
}

void ShowTextImportWindow(MainWindowView& mainWindow) {
    frmImport dialog(mainWindow.State(), mainWindow);
    ui::ShowModal(&dialog, mainWindow.Widget());
}

}  // namespace client
