/*
 * Builds the requests for message boxes and popup menus and hands them to whichever prompt service
 * is current, and holds the rules that services can share: which answers a button set has, which
 * one Enter or Escape stands for, and how a filter text splits into patterns. The current service
 * and the default caption are state of the whole process. Both are looked up at each call, so a
 * change takes effect from the next prompt on.
 */
#include "ui/PromptService.h"

#include <QCursor>

#include "ui/QtPromptService.h"

namespace ui {
namespace {

// Null means that no service is installed and Prompts() falls back to the Qt one.
PromptService* installedService = nullptr;

QString& DefaultCaptionStorage() {
    // Created at first use, so it is ready even when called while other static objects are being
    // set up. Until a caption is set it is a null string.
    static QString caption;
    return caption;
}

}  // namespace

std::vector<MsgBoxResult> ButtonResults(MsgBoxButtons buttons) {
    switch (buttons) {
        case MsgBoxButtons::OKOnly:
            return {MsgBoxResult::OK};
        case MsgBoxButtons::OKCancel:
            return {MsgBoxResult::OK, MsgBoxResult::Cancel};
        case MsgBoxButtons::AbortRetryIgnore:
            return {MsgBoxResult::Abort, MsgBoxResult::Retry, MsgBoxResult::Ignore};
        case MsgBoxButtons::YesNoCancel:
            return {MsgBoxResult::Yes, MsgBoxResult::No, MsgBoxResult::Cancel};
        case MsgBoxButtons::YesNo:
            return {MsgBoxResult::Yes, MsgBoxResult::No};
        case MsgBoxButtons::RetryCancel:
            return {MsgBoxResult::Retry, MsgBoxResult::Cancel};
    }
    // Reached only by a number cast to the enum that none of its names has; the list returned is
    // thus never empty, which DefaultButtonResult relies on for front().
    return {MsgBoxResult::OK};
}

MsgBoxResult DefaultButtonResult(const MessageBoxRequest& request) {
    const std::vector<MsgBoxResult> results = ButtonResults(request.buttons);
    size_t index = 0;
    if (request.defaultButton == MsgBoxDefault::Button2) index = 1;
    if (request.defaultButton == MsgBoxDefault::Button3) index = 2;
    // YesNo with Button3 gives index 2 in a list of 2, so the answer is Yes.
    return index < results.size() ? results[index] : results.front();
}

MsgBoxResult EscapeResult(const MessageBoxRequest& request) {
    const std::vector<MsgBoxResult> results = ButtonResults(request.buttons);
    for (MsgBoxResult r : results) {
        if (r == MsgBoxResult::Cancel) return r;
    }
    if (request.buttons == MsgBoxButtons::OKOnly) return MsgBoxResult::OK;
    // Left for YesNo and AbortRetryIgnore, which have no Cancel: YesNo with Button2 answers No.
    return DefaultButtonResult(request);
}

std::vector<FileFilterEntry> ParseFileFilter(const QString& filter) {
    std::vector<FileFilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes the parts in pairs; a last description without a pattern part is dropped.
    // "Text|*.txt;*.log|All|*.*" gives Text with two patterns and All with "*".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry;
        entry.description = parts[i].trimmed();
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            entry.patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        if (!entry.patterns.isEmpty()) entries.push_back(entry);
    }
    return entries;
}

QStringList ToQtNameFilters(const QString& filter) {
    QStringList result;
    for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
        // Qt reads the patterns from the last parenthesised part of the text, so a description
        // that already names them in parentheses gets them in Qt's form there.
        QString description = entry.description;
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        // "All files (*.*)|*.*" is cut to "All files" here and becomes "All files (*)" below.
        if (open >= 0 && description.endsWith(QLatin1Char(')'))) description = description.left(open).trimmed();
        // Both texts go into one arg call, so a "%1" or "%2" inside a description is not taken for
        // a place to fill.
        result << QStringLiteral("%1 (%2)").arg(description, entry.patterns.join(QLatin1Char(' ')));
    }
    return result;
}

PromptService& Prompts() {
    if (installedService) return *installedService;
    // Built at the first call that finds no service installed, then kept until the program ends.
    static QtPromptService qtService;
    return qtService;
}

// The service must outlive its time as the installed one. Passing the returned pointer back in
// restores the earlier state, also when it is null.
PromptService* InstallPromptService(PromptService* service) {
    PromptService* previous = installedService;
    installedService = service;
    return previous;
}

void SetDefaultPromptCaption(const QString& caption) {
    DefaultCaptionStorage() = caption;
}
QString DefaultPromptCaption() {
    return DefaultCaptionStorage();
}

MsgBoxResult MsgBox(const QString& text, MsgBoxButtons buttons, MsgBoxIcon icon, MsgBoxDefault defaultButton,
                    const QString& caption, QWidget* owner) {
    MessageBoxRequest request;
    request.text = text;
    request.buttons = buttons;
    request.icon = icon;
    request.defaultButton = defaultButton;
    // Tests for null, not for empty: a caption given as "" stays empty and does not get the
    // default.
    request.caption = caption.isNull() ? DefaultPromptCaption() : caption;
    request.owner = owner;
    return Prompts().ShowMessageBox(request);
}

QAction* PopupMenu(QMenu* menu, QAction* defaultItem, QWidget* owner) {
    PopupMenuRequest request;
    request.menu = menu;
    request.defaultItem = defaultItem;
    // Taken in screen coordinates at the moment of the call, so the owner's position plays no
    // part.
    request.globalPos = QCursor::pos();
    request.owner = owner;
    return Prompts().ShowPopupMenu(request);
}

}  // namespace ui
