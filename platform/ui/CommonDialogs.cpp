/*
 * Each dialog copies its kept state into a request, hands that to the prompt service and stores
 * the answer only when there is one, so a cancelled dialog leaves the object unchanged.
 */
#include "ui/CommonDialogs.h"

namespace ui {

bool FileDialog::ShowOpen(QWidget* owner) {
    return Show(FileDialogRequest::Mode::Open, owner);
}
bool FileDialog::ShowSave(QWidget* owner) {
    return Show(FileDialogRequest::Mode::Save, owner);
}

bool FileDialog::Show(FileDialogRequest::Mode mode, QWidget* owner) {
    FileDialogRequest request;
    request.mode = mode;
    request.filter = filter_;
    request.filterIndex = filterIndex_;
    request.fileName = fileName_;
    request.initialFolder = initDir_;
    request.title = title_;
    request.owner = owner;
    request.kinds = kinds_;
    // Only the file name is written back; the filter index stays as SetFilterIndex left it.
    const std::optional<QString> chosen = Prompts().ShowFileDialog(request);
    if (!chosen) return false;
    fileName_ = *chosen;
    return true;
}

bool FontDialog::ShowFont(QWidget* owner) {
    FontDialogRequest request;
    request.initial = font_;
    request.owner = owner;
    const std::optional<FontChoice> chosen = Prompts().ShowFontDialog(request);
    if (!chosen) return false;
    font_ = *chosen;
    return true;
}

}  // namespace ui
