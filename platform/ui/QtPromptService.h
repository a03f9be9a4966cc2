#pragma once
// The prompt service of the program: Qt's message box, file dialog, font dialog and menus.
#include "ui/PromptService.h"

namespace ui {

class QtPromptService : public PromptService {
public:
    MsgBoxResult ShowMessageBox(const MessageBoxRequest& request) override;
    std::optional<QString> ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<FontChoice> ShowFontDialog(const FontDialogRequest& request) override;
    QAction* ShowPopupMenu(const PopupMenuRequest& request) override;
};

}  // namespace ui
