#pragma once
// Every prompt of the client goes through one service: message boxes, the file open and save
// dialogs, the font dialog and the popup menus of the grids. The program uses the Qt service;
// tests install a ScriptedPromptService that answers each expected prompt from a queue.
//
//   if (ui::MsgBox(text, ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Exclamation,
//                  ui::MsgBoxDefault::Button2, state.ApplicationTitle) != ui::MsgBoxResult::OK) return;
//
// No window of the client calls QMessageBox, QFileDialog or QFontDialog itself.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace ui {

// The buttons, icons, default buttons and answers of the original's message boxes (same values).
enum class MsgBoxButtons {
    OKOnly = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
enum class MsgBoxIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgBoxDefault { Button1 = 0, Button2 = 256, Button3 = 512 };
enum class MsgBoxResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
    QString text;
    MsgBoxButtons buttons = MsgBoxButtons::OKOnly;
    MsgBoxIcon icon = MsgBoxIcon::None;
    MsgBoxDefault defaultButton = MsgBoxDefault::Button1;
    QString caption;
    QWidget* owner = nullptr;
};

// The answers of a box's buttons, left to right.
std::vector<MsgBoxResult> ButtonResults(MsgBoxButtons buttons);
// The answer of the default button (the first button when the default names a missing one).
MsgBoxResult DefaultButtonResult(const MessageBoxRequest& request);
// The answer when the box is closed without a button (Escape, the window's close box): Cancel
// where the box has one, OK for a box with OK alone, else the default button's answer.
MsgBoxResult EscapeResult(const MessageBoxRequest& request);

// One entry of a file dialog filter.
struct FileFilterEntry {
    QString description;
    QStringList patterns;
};
// Splits the original's filter text "description|pattern|description|pattern..." (patterns
// separated by ";"). "*.*" stands for every file and becomes "*".
std::vector<FileFilterEntry> ParseFileFilter(const QString& filter);
// The same as Qt name filters ("Textfiles (*.txt)", "All (*)").
QStringList ToQtNameFilters(const QString& filter);

// A kind of file that the program itself reads or writes, told by name: the dialogs show its
// text as the type of such files in place of the desktop's name for the extension.
struct FileKind {
    QStringList patterns;  // "*.ott", compared without regard to case
    QString name;          // "Ringtone", in the language of the windows
};

struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString filter;       // "description|pattern|..."
    int filterIndex = 1;  // 1-based, as the original
    QString fileName;     // proposed file (the previous choice)
    QString initialFolder;
    QString title;
    QWidget* owner = nullptr;
    std::vector<FileKind> kinds;  // the program's kinds; the first one that matches a name names it
};

// A font as the font dialog shows and returns it.
struct FontChoice {
    QString name;
    double size = 0.0;
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    bool underline = false;
    bool operator==(const FontChoice&) const = default;
};

struct FontDialogRequest {
    FontChoice initial;
    QWidget* owner = nullptr;
};

struct PopupMenuRequest {
    QMenu* menu = nullptr;
    QAction* defaultItem = nullptr;  // shown in bold; may be null
    QPoint globalPos;
    QWidget* owner = nullptr;
};

class PromptService {
public:
    virtual ~PromptService() = default;
    virtual MsgBoxResult ShowMessageBox(const MessageBoxRequest& request) = 0;
    // The chosen path, or nothing when the dialog was cancelled.
    virtual std::optional<QString> ShowFileDialog(const FileDialogRequest& request) = 0;
    // The chosen font, or nothing when the dialog was cancelled.
    virtual std::optional<FontChoice> ShowFontDialog(const FontDialogRequest& request) = 0;
    // Shows the menu at the position and returns the item chosen (its triggered signal has been
    // emitted), or null when the menu closed without a choice.
    virtual QAction* ShowPopupMenu(const PopupMenuRequest& request) = 0;
};

// The service in use: the one installed last, else the Qt service.
PromptService& Prompts();
// Installs a service (not owned; null goes back to the Qt service). Returns the previous one.
PromptService* InstallPromptService(PromptService* service);

// The caption of message boxes that are given none (the program sets its title once).
void SetDefaultPromptCaption(const QString& caption);
QString DefaultPromptCaption();

// Shows a message box through the service; a null caption means the default caption.
MsgBoxResult MsgBox(const QString& text, MsgBoxButtons buttons = MsgBoxButtons::OKOnly,
                    MsgBoxIcon icon = MsgBoxIcon::None, MsgBoxDefault defaultButton = MsgBoxDefault::Button1,
                    const QString& caption = QString(), QWidget* owner = nullptr);

// Shows a popup menu at the mouse pointer with a default item in bold.
QAction* PopupMenu(QMenu* menu, QAction* defaultItem = nullptr, QWidget* owner = nullptr);

}  // namespace ui
