#pragma once
// The prompt service of tests: each prompt the code shows must be the next one expected, and is
// answered as scripted. A prompt that is not expected, or that does not look as expected, is
// reported to the failure handler (tests pass one that fails the test) and answered as if the
// user had pressed Enter (message box) or cancelled (dialogs, menus). Expectations left over when
// the service goes are reported too.
//
//   ui::ScriptedPromptService prompts([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
//   prompts.ExpectMessageBox({.textContains = "Sure?", .buttons = ui::MsgBoxButtons::OKCancel},
//                            ui::MsgBoxResult::OK);
//   prompts.ExpectOpenFile("/tmp/in.txt");
//   window.cmdDelete->click();
//
// The service installs itself while it lives.
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "ui/PromptService.h"

namespace ui {

// What a scripted message box is checked for (unset fields are not checked).
struct MessageBoxExpectation {
    std::optional<QString> textContains = std::nullopt;
    std::optional<MsgBoxButtons> buttons = std::nullopt;
    std::optional<MsgBoxIcon> icon = std::nullopt;
    std::optional<MsgBoxDefault> defaultButton = std::nullopt;
    std::optional<QString> caption = std::nullopt;
};

class ScriptedPromptService : public PromptService {
public:
    using FailureHandler = std::function<void(const QString& message)>;

    // What was shown, in order.
    struct ShownPrompt {
        enum class Kind { MessageBox, OpenFile, SaveFile, Font, Popup };
        Kind kind = Kind::MessageBox;
        QString text;  // message text, file filter, or menu name
        MessageBoxRequest messageBox;
        FileDialogRequest fileDialog;
        QString defaultItem;  // popup: objectName of the default item
    };

    explicit ScriptedPromptService(FailureHandler onFailure = {});
    ~ScriptedPromptService() override;
    ScriptedPromptService(const ScriptedPromptService&) = delete;
    ScriptedPromptService& operator=(const ScriptedPromptService&) = delete;

    // A message box, answered with the given button or, without one, with its default button.
    ScriptedPromptService& ExpectMessageBox(MessageBoxExpectation expected = {},
                                            std::optional<MsgBoxResult> answer = std::nullopt);
    // File dialogs: the path chosen, or an empty text for Cancel. filterContains checks the
    // filter text when given.
    ScriptedPromptService& ExpectOpenFile(const QString& answer, std::optional<QString> filterContains = {});
    ScriptedPromptService& ExpectSaveFile(const QString& answer, std::optional<QString> filterContains = {});
    // The font dialog: the chosen font, or nothing for Cancel.
    ScriptedPromptService& ExpectFontDialog(std::optional<FontChoice> answer);
    // A popup menu (by objectName) whose default item is expectedDefault (objectName; empty for
    // none), answered by choosing the item named chosenItem (empty: closed without a choice).
    ScriptedPromptService& ExpectPopupMenu(const QString& menuName, const QString& expectedDefault,
                                           const QString& chosenItem);

    const std::vector<ShownPrompt>& Shown() const { return shown_; }
    const QStringList& Failures() const { return failures_; }
    size_t PendingCount() const { return expected_.size(); }
    // Reports every expectation not yet met and forgets them.
    void VerifyAllShown();

    MsgBoxResult ShowMessageBox(const MessageBoxRequest& request) override;
    std::optional<QString> ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<FontChoice> ShowFontDialog(const FontDialogRequest& request) override;
    QAction* ShowPopupMenu(const PopupMenuRequest& request) override;

private:
    struct ExpectedMessageBox {
        MessageBoxExpectation expected;
        std::optional<MsgBoxResult> answer;
    };
    struct ExpectedFile {
        FileDialogRequest::Mode mode;
        QString answer;
        std::optional<QString> filterContains;
    };
    struct ExpectedFont {
        std::optional<FontChoice> answer;
    };
    struct ExpectedPopup {
        QString menuName;
        QString expectedDefault;
        QString chosenItem;
    };
    using Expectation = std::variant<ExpectedMessageBox, ExpectedFile, ExpectedFont, ExpectedPopup>;

    void Fail(const QString& message);
    static QString Describe(const Expectation& e);

    FailureHandler onFailure_;
    PromptService* previous_ = nullptr;
    std::deque<Expectation> expected_;
    std::vector<ShownPrompt> shown_;
    QStringList failures_;
};

}  // namespace ui
