/*
 * Answers prompts from a queue of scripted expectations and logs what was asked. The Expect calls
 * append to the queue. A Show call first records its request, then looks at the front entry only,
 * so the script's order matters. An entry of the right kind is taken off and its details are
 * checked; one of another kind stays queued while the prompt gets its default or cancelled answer.
 * Differences pass through Fail, which stores them and tells the handler.
 */
#include "ui/ScriptedPromptService.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <algorithm>

namespace ui {
namespace {

QString ModeName(FileDialogRequest::Mode mode) {
    return mode == FileDialogRequest::Mode::Open ? QStringLiteral("open-file dialog")
                                                 : QStringLiteral("save-file dialog");
}

// Depth first: an item is tested before its submenu, and the submenu before the next item, so the
// first of several equal names wins. An item without a submenu ends the recursion at the null
// check. An empty name would match any item without an objectName, so it is refused.
QAction* FindItem(QMenu* menu, const QString& name) {
    if (!menu || name.isEmpty()) return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name) return action;
        if (QAction* inner = FindItem(action->menu(), name)) return inner;
    }
    return nullptr;
}

}  // namespace

// Keeps the service installed before, for the destructor to put back. Services that overlap must
// therefore be destroyed in reverse order of creation.
ScriptedPromptService::ScriptedPromptService(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {
    previous_ = InstallPromptService(this);
}

// The failure handler can still be called here, so whatever it refers to must outlive this object.
ScriptedPromptService::~ScriptedPromptService() {
    VerifyAllShown();
    InstallPromptService(previous_);
}

// A missing answer is resolved only when the box is shown, because the default button depends on
// that request.
ScriptedPromptService& ScriptedPromptService::ExpectMessageBox(MessageBoxExpectation expected,
                                                               std::optional<MsgBoxResult> answer) {
    expected_.push_back(ExpectedMessageBox{std::move(expected), answer});
    return *this;
}

ScriptedPromptService& ScriptedPromptService::ExpectOpenFile(const QString& answer,
                                                             std::optional<QString> filterContains) {
    expected_.push_back(ExpectedFile{FileDialogRequest::Mode::Open, answer, std::move(filterContains)});
    return *this;
}

ScriptedPromptService& ScriptedPromptService::ExpectSaveFile(const QString& answer,
                                                             std::optional<QString> filterContains) {
    expected_.push_back(ExpectedFile{FileDialogRequest::Mode::Save, answer, std::move(filterContains)});
    return *this;
}

ScriptedPromptService& ScriptedPromptService::ExpectFontDialog(std::optional<FontChoice> answer) {
    expected_.push_back(ExpectedFont{std::move(answer)});
    return *this;
}

ScriptedPromptService& ScriptedPromptService::ExpectPopupMenu(const QString& menuName, const QString& expectedDefault,
                                                              const QString& chosenItem) {
    expected_.push_back(ExpectedPopup{menuName, expectedDefault, chosenItem});
    return *this;
}

// Entries are removed as they are reported, so a second call, such as the destructor's, does not
// report them again.
void ScriptedPromptService::VerifyAllShown() {
    while (!expected_.empty()) {
        const Expectation e = expected_.front();
        expected_.pop_front();
        Fail(QStringLiteral("expected prompt was not shown: %1").arg(Describe(e)));
    }
}

// The message is stored whether or not a handler is set; the warning log is used only without one.
void ScriptedPromptService::Fail(const QString& message) {
    failures_ << message;
    if (onFailure_) {
        onFailure_(message);
    } else {
        qWarning().noquote() << "ScriptedPromptService:" << message;
    }
}

// The star stands for a box expected with any text. The final std::get relies on the other three
// types being ruled out above: a further variant type needs its own branch, or std::get throws.
QString ScriptedPromptService::Describe(const Expectation& e) {
    if (const auto* m = std::get_if<ExpectedMessageBox>(&e)) {
        return QStringLiteral("message box \"%1\"").arg(m->expected.textContains.value_or(QStringLiteral("*")));
    }
    if (const auto* f = std::get_if<ExpectedFile>(&e)) return ModeName(f->mode);
    if (std::holds_alternative<ExpectedFont>(e)) return QStringLiteral("font dialog");
    const auto& p = std::get<ExpectedPopup>(e);
    return QStringLiteral("popup menu %1").arg(p.menuName);
}

MsgBoxResult ScriptedPromptService::ShowMessageBox(const MessageBoxRequest& request) {
    ShownPrompt shown;
    shown.kind = ShownPrompt::Kind::MessageBox;
    shown.text = request.text;
    shown.messageBox = request;
    shown_.push_back(shown);

    const QString what = QStringLiteral("message box \"%1\"").arg(request.text);
    // The front entry is not removed here, so it can still match a later prompt: a message box
    // shown while a file dialog is expected leaves the file entry pending.
    if (expected_.empty() || !std::holds_alternative<ExpectedMessageBox>(expected_.front())) {
        Fail(QStringLiteral("unexpected %1%2")
                 .arg(what, expected_.empty() ? QString()
                                              : QStringLiteral(" (expected %1)").arg(Describe(expected_.front()))));
        return DefaultButtonResult(request);
    }
    const ExpectedMessageBox e = std::get<ExpectedMessageBox>(expected_.front());
    expected_.pop_front();
    // The checks are independent and do not change the answer: a box with a wrong icon and a wrong
    // caption gives two failures and still returns the scripted button.
    if (e.expected.textContains && !request.text.contains(*e.expected.textContains)) {
        Fail(QStringLiteral("%1 does not contain \"%2\"").arg(what, *e.expected.textContains));
    }
    if (e.expected.buttons && *e.expected.buttons != request.buttons) {
        Fail(QStringLiteral("%1 has buttons %2, expected %3")
                 .arg(what)
                 .arg(static_cast<int>(request.buttons))
                 .arg(static_cast<int>(*e.expected.buttons)));
    }
    if (e.expected.icon && *e.expected.icon != request.icon) {
        Fail(QStringLiteral("%1 has icon %2, expected %3")
                 .arg(what)
                 .arg(static_cast<int>(request.icon))
                 .arg(static_cast<int>(*e.expected.icon)));
    }
    if (e.expected.defaultButton && *e.expected.defaultButton != request.defaultButton) {
        Fail(QStringLiteral("%1 has default button %2, expected %3")
                 .arg(what)
                 .arg(static_cast<int>(request.defaultButton))
                 .arg(static_cast<int>(*e.expected.defaultButton)));
    }
    if (e.expected.caption && *e.expected.caption != request.caption) {
        Fail(QStringLiteral("%1 has caption \"%2\", expected \"%3\"").arg(what, request.caption, *e.expected.caption));
    }
    if (!e.answer) return DefaultButtonResult(request);
    // A user could not press a button the box lacks. Yes scripted for a box with OK and Cancel is
    // reported, and the default button's result is returned.
    const std::vector<MsgBoxResult> offered = ButtonResults(request.buttons);
    if (std::find(offered.begin(), offered.end(), *e.answer) == offered.end()) {
        Fail(QStringLiteral("%1 has no button for the scripted answer %2").arg(what).arg(static_cast<int>(*e.answer)));
        return DefaultButtonResult(request);
    }
    return *e.answer;
}

std::optional<QString> ScriptedPromptService::ShowFileDialog(const FileDialogRequest& request) {
    ShownPrompt shown;
    shown.kind =
        request.mode == FileDialogRequest::Mode::Open ? ShownPrompt::Kind::OpenFile : ShownPrompt::Kind::SaveFile;
    shown.text = request.filter;
    shown.fileDialog = request;
    shown_.push_back(shown);

    const auto* e = expected_.empty() ? nullptr : std::get_if<ExpectedFile>(&expected_.front());
    // The mode is part of the match: a save dialog does not use up an expected open dialog.
    if (!e || e->mode != request.mode) {
        Fail(QStringLiteral("unexpected %1 (filter \"%2\")").arg(ModeName(request.mode), request.filter));
        return std::nullopt;
    }
    // The pointer leads into the queue and would dangle after the pop, so the entry is copied
    // first.
    const ExpectedFile file = *e;
    expected_.pop_front();
    if (file.filterContains && !request.filter.contains(*file.filterContains)) {
        Fail(QStringLiteral("%1 filter \"%2\" does not contain \"%3\"")
                 .arg(ModeName(request.mode), request.filter, *file.filterContains));
    }
    // An empty answer becomes nullopt, which is what callers get from a cancelled dialog.
    if (file.answer.isEmpty()) return std::nullopt;
    return file.answer;
}

std::optional<FontChoice> ScriptedPromptService::ShowFontDialog(const FontDialogRequest&) {
    ShownPrompt shown;
    shown.kind = ShownPrompt::Kind::Font;
    shown_.push_back(shown);
    // Only the order is checked: the request's initial font is neither recorded nor compared.
    const auto* e = expected_.empty() ? nullptr : std::get_if<ExpectedFont>(&expected_.front());
    if (!e) {
        Fail(QStringLiteral("unexpected font dialog"));
        return std::nullopt;
    }
    const ExpectedFont font = *e;
    expected_.pop_front();
    return font.answer;
}

QAction* ScriptedPromptService::ShowPopupMenu(const PopupMenuRequest& request) {
    ShownPrompt shown;
    shown.kind = ShownPrompt::Kind::Popup;
    shown.text = request.menu ? request.menu->objectName() : QString();
    shown.defaultItem = request.defaultItem ? request.defaultItem->objectName() : QString();
    shown_.push_back(shown);

    const auto* e = expected_.empty() ? nullptr : std::get_if<ExpectedPopup>(&expected_.front());
    if (!e) {
        Fail(QStringLiteral("unexpected popup menu %1").arg(shown.text));
        return nullptr;
    }
    const ExpectedPopup popup = *e;
    expected_.pop_front();
    // A missing menu or default item was recorded as an empty name, so it compares equal to an
    // empty expectation.
    if (popup.menuName != shown.text) {
        Fail(QStringLiteral("popup menu %1 shown, expected %2").arg(shown.text, popup.menuName));
    }
    if (popup.expectedDefault != shown.defaultItem) {
        Fail(QStringLiteral("popup menu %1 has default item \"%2\", expected \"%3\"")
                 .arg(shown.text, shown.defaultItem, popup.expectedDefault));
    }
    if (request.menu) request.menu->setDefaultAction(request.defaultItem);
    if (popup.chosenItem.isEmpty()) return nullptr;
    QAction* chosen = FindItem(request.menu, popup.chosenItem);
    if (!chosen || !chosen->isEnabled()) {
        Fail(QStringLiteral("popup menu %1 has no enabled item %2").arg(shown.text, popup.chosenItem));
        return nullptr;
    }
    // QMenu::exec also triggers the picked action, so this runs the slots connected to the item
    // before the caller gets it back. Disabled items are refused above because trigger() does
    // nothing for them.
    chosen->trigger();
    return chosen;
}

}  // namespace ui
