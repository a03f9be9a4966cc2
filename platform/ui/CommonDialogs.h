#pragma once
// The common dialogs of a form, as objects that keep their state between uses: a file dialog
// keeps its filter and the file name last chosen (the next use proposes it), a font dialog keeps
// the font last chosen. Both show themselves through the prompt service.
//
//   ui::FileDialog cmdDlgOpen;
//   cmdDlgOpen.SetFilter("Textfiles (*.txt)|*.txt|All (*.*)|*.*");
//   if (!cmdDlgOpen.ShowOpen(this)) return;          // cancelled: nothing changed
//   load(cmdDlgOpen.FileName());
#include <QString>

#include "ui/PromptService.h"

class QWidget;

namespace ui {

class FileDialog {
public:
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    QString InitDir() const { return initDir_; }
    void SetInitDir(const QString& folder) { initDir_ = folder; }
    QString DialogTitle() const { return title_; }
    void SetDialogTitle(const QString& title) { title_ = title; }
    // The program's kinds of file, named in the dialog's type column (see FileDialogRequest).
    void SetKinds(std::vector<FileKind> kinds) { kinds_ = std::move(kinds); }

    // True when a file was chosen (FileName() is then that file); false on Cancel, which leaves
    // FileName() as it was.
    bool ShowOpen(QWidget* owner = nullptr);
    bool ShowSave(QWidget* owner = nullptr);

private:
    bool Show(FileDialogRequest::Mode mode, QWidget* owner);
    QString filter_;
    int filterIndex_ = 1;
    QString fileName_;
    QString initDir_;
    QString title_;
    std::vector<FileKind> kinds_;
};

class FontDialog {
public:
    const FontChoice& Font() const { return font_; }
    void SetFont(const FontChoice& font) { font_ = font; }

    // True when a font was chosen; false on Cancel, which keeps the previous font.
    bool ShowFont(QWidget* owner = nullptr);

private:
    FontChoice font_;
};

}  // namespace ui
