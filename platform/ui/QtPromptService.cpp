#include "ui/QtPromptService.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <algorithm>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include "ui/FileIconsByName.h"

namespace ui {
namespace {

QMessageBox::StandardButton ToStandardButton(MsgBoxResult result) {
    switch (result) {
        case MsgBoxResult::OK:
            return QMessageBox::Ok;
        case MsgBoxResult::Cancel:
            return QMessageBox::Cancel;
        case MsgBoxResult::Abort:
            return QMessageBox::Abort;
        case MsgBoxResult::Retry:
            return QMessageBox::Retry;
        case MsgBoxResult::Ignore:
            return QMessageBox::Ignore;
        case MsgBoxResult::Yes:
            return QMessageBox::Yes;
        case MsgBoxResult::No:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(MsgBoxIcon icon) {
    switch (icon) {
        case MsgBoxIcon::None:
            return QMessageBox::NoIcon;
        case MsgBoxIcon::Critical:
            return QMessageBox::Critical;
        case MsgBoxIcon::Question:
            return QMessageBox::Question;
        case MsgBoxIcon::Exclamation:
            return QMessageBox::Warning;
        case MsgBoxIcon::Information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

QWidget* OwnerOrActive(QWidget* owner) {
    return owner ? owner : QApplication::activeWindow();
}

// The size the file dialog opens with: Qt's own is too narrow for its columns.
constexpr QSize kFileDialogSize(900, 560);

// The detail view of Qt's file dialog keeps fixed column widths that cut the type and the date:
// size, type and date become as wide as what they show in each folder, the name takes the rest.
void FitFileDialogColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (!view || !view->model()) return;
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    const auto fit = [view] {
        for (int c = 1; c < view->model()->columnCount(); ++c) view->resizeColumnToContents(c);
    };
    // Once for each turn of the event loop in which entries came or changed (another filter
    // shows other files; their types arrive after the folder has been read).
    auto* refit = new QTimer(view);
    refit->setSingleShot(true);
    refit->setInterval(0);
    QObject::connect(refit, &QTimer::timeout, view, fit);
    const auto later = [refit] { refit->start(); };
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, refit, later);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, refit, later);
    QObject::connect(model, &QAbstractItemModel::dataChanged, refit, later);
    if (auto* files = qobject_cast<QFileSystemModel*>(model))
        QObject::connect(files, &QFileSystemModel::directoryLoaded, view, fit);
    QObject::connect(&dialog, &QFileDialog::filterSelected, refit, later);
    fit();
}

}  // namespace

MsgBoxResult QtPromptService::ShowMessageBox(const MessageBoxRequest& request) {
    QMessageBox box(OwnerOrActive(request.owner));
    box.setWindowTitle(request.caption);
    // Texts of the program may hold "<" and ">" (placeholders): never read them as markup.
    box.setTextFormat(Qt::PlainText);
    QString text = request.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    box.setIcon(ToIcon(request.icon));
    std::vector<std::pair<QAbstractButton*, MsgBoxResult>> buttons;
    for (MsgBoxResult r : ButtonResults(request.buttons)) {
        buttons.emplace_back(box.addButton(ToStandardButton(r)), r);
    }
    const MsgBoxResult defaultResult = DefaultButtonResult(request);
    const MsgBoxResult escapeResult = EscapeResult(request);
    for (auto& [button, result] : buttons) {
        if (result == defaultResult) box.setDefaultButton(qobject_cast<QPushButton*>(button));
        if (result == escapeResult) box.setEscapeButton(button);
    }
    box.exec();
    for (auto& [button, result] : buttons) {
        if (box.clickedButton() == button) return result;
    }
    return escapeResult;
}

std::optional<QString> QtPromptService::ShowFileDialog(const FileDialogRequest& request) {
    // Types and icons from the names alone: nothing in the dialog opens a file it lists (closing
    // such a descriptor would drop SQLite's locks on the open database, see FileIconsByName.h).
    // Qt's own dialog is used on every desktop, as a desktop's dialog would sniff contents in
    // this process; custom folder icons would be read from files in the folders.
    FileIconsByName icons(request.kinds);
    QFileDialog dialog(OwnerOrActive(request.owner), request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&icons);
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The callers ask about an existing file themselves and take the name as typed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = ToQtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    const QFileInfo proposed(request.fileName);
    if (!request.initialFolder.isEmpty()) {
        dialog.setDirectory(request.initialFolder);
    } else if (!request.fileName.isEmpty() && proposed.isAbsolute()) {
        dialog.setDirectory(proposed.absolutePath());
    } else if (QDir(dialog.directory()) == QDir::current()) {
        // Where the caller names no folder and Qt remembers none the user went to, Qt would open
        // in the process's working folder: the user's own folder is where the user's files are.
        dialog.setDirectory(QDir::home());
    }
    if (!request.fileName.isEmpty()) dialog.selectFile(proposed.fileName());
    // Room for the names and every column of the detail view; never more than the screen.
    if (const QScreen* screen = dialog.screen()) {
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        dialog.resize(dialog.size().expandedTo(kFileDialogSize).boundedTo(room));
    }
    FitFileDialogColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

std::optional<FontChoice> QtPromptService::ShowFontDialog(const FontDialogRequest& request) {
    QFont initial;
    if (!request.initial.name.isEmpty()) initial.setFamily(request.initial.name);
    if (request.initial.size > 0) initial.setPointSizeF(request.initial.size);
    initial.setBold(request.initial.bold);
    initial.setItalic(request.initial.italic);
    initial.setStrikeOut(request.initial.strikethrough);
    initial.setUnderline(request.initial.underline);

    QFontDialog dialog(initial, OwnerOrActive(request.owner));
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    // The dialog offers name, style and size only: the effects part is not shown. The sample
    // shares its row and keeps the height the row had, or the row would shrink to the writing
    // system's box and leave the sample empty.
    int rowHeight = 0;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (auto* group = qobject_cast<QGroupBox*>(box->parentWidget()); group && !group->isHidden()) {
            rowHeight = std::max(rowHeight, group->sizeHint().height());
            group->hide();
        }
    }
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
        if (!group->isHidden()) group->setMinimumHeight(std::max(group->minimumHeight(), rowHeight));
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QFont font = dialog.selectedFont();
    FontChoice choice;
    choice.name = font.family();
    choice.size = font.pointSizeF();
    choice.bold = font.bold();
    choice.italic = font.italic();
    choice.strikethrough = request.initial.strikethrough;
    choice.underline = request.initial.underline;
    return choice;
}

QAction* QtPromptService::ShowPopupMenu(const PopupMenuRequest& request) {
    if (!request.menu) return nullptr;
    request.menu->setDefaultAction(request.defaultItem);
    // Styles draw the default item in bold; make sure of it whatever the style.
    for (QAction* action : request.menu->actions()) {
        QFont font = action->font();
        font.setBold(action == request.defaultItem);
        action->setFont(font);
    }
    return request.menu->exec(request.globalPos);
}

}  // namespace ui
