#include "mainwindow/DatabaseMoveNotice.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/SavedCopyRecord.h"
#include "ui/PromptService.h"
#include "vb/Strings.h"

namespace client {

namespace {

constexpr int kTextMoved = 1080;
constexpr int kTextUnnamed = 1081;
constexpr int kTextDeleted = 1082;
constexpr int kTextReplaced = 1220;
constexpr int kTextDeletedNoCopy = 1083;
constexpr int kTextOpenCopy = 1084;
constexpr int kTextCloseWindowsFirst = 1088;
constexpr int kTextMovedIncomplete = 1091;
constexpr int kTextMovedIncompleteNoCopy = 1092;
// How often a notice that waits for a run looks again whether the run has ended.
constexpr int kRunPollMs = 100;

using Kind = db::Database::FileNameChange::Kind;

std::vector<DatabaseMoveNotice*>& LiveMoveNotices() {
    static std::vector<DatabaseMoveNotice*> notices;
    return notices;
}

// A reason as it stands in brackets inside a sentence of its own.
QString Bracketed(const QString& problem) {
    QString text = problem.trimmed();
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// A file that takes no more writes until another one is opened.
bool TakesNoWrites(const db::Database::FileNameChange& change) {
    return change.kind != Kind::Moved;
}

}  // namespace

DatabaseMoveNotice::DatabaseMoveNotice(ClientState& state, QWidget* owner, Follow follow, OpenDatabase open)
    : state_(state), owner_(owner), follow_(std::move(follow)), open_(std::move(open)) {
    std::vector<DatabaseMoveNotice*>& live = LiveMoveNotices();
    if (live.empty()) {
        db::Database::SetFileNameObserver([](const db::Database::FileNameChange& change) {
            if (!LiveMoveNotices().empty()) LiveMoveNotices().back()->Queue(change);
        });
    }
    live.push_back(this);
}

DatabaseMoveNotice::~DatabaseMoveNotice() {
    std::vector<DatabaseMoveNotice*>& live = LiveMoveNotices();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (live.empty()) db::Database::SetFileNameObserver({});
}

QString DatabaseMoveNotice::Text(int language, const db::Database::FileNameChange& change) {
    switch (change.kind) {
        case Kind::Moved:
            if (change.complete)
                return FillTextMarks(GetLanguageText(language, kTextMoved), {change.previousPath, change.currentPath});
            if (change.savedPath.isEmpty())
                return FillTextMarks(GetLanguageText(language, kTextMovedIncompleteNoCopy),
                                     {change.previousPath, change.currentPath, Bracketed(change.problem)});
            return FillTextMarks(GetLanguageText(language, kTextMovedIncomplete),
                                 {change.previousPath, change.currentPath, change.savedPath});
        case Kind::Unnamed:
            return FillTextMarks(GetLanguageText(language, kTextUnnamed), {change.previousPath});
        case Kind::Deleted:
            break;
    }
    if (change.savedPath.isEmpty())
        return FillTextMarks(GetLanguageText(language, kTextDeletedNoCopy),
                             {change.previousPath, Bracketed(change.problem)});
    // A file at the old name now is another one (a backup restored over it, rsync): nothing was
    // deleted or moved, and that file is left as it is.
    const int text = QFileInfo::exists(change.previousPath) ? kTextReplaced : kTextDeleted;
    return FillTextMarks(GetLanguageText(language, text), {change.previousPath, change.savedPath});
}

void DatabaseMoveNotice::Queue(const db::Database::FileNameChange& change) {
    pending_.push_back(change);
    if (TakesNoWrites(change)) {
        state_.DatabaseLostNoticeWaiting = true;
        state_.LostDatabase = change;
    }
    // The next start on the old name says where the copy is, however this run ends.
    if (change.kind == Kind::Deleted && !change.savedPath.isEmpty())
        RememberSavedCopy(change.previousPath, change.savedPath);
    else if (change.kind == Kind::Moved && !change.complete && !change.savedPath.isEmpty())
        RememberSavedCopy(change.previousPath, change.savedPath, change.currentPath);
    // And where a file renamed whole went.
    else if (change.kind == Kind::Moved && change.complete)
        RememberRename(change.previousPath, change.currentPath);
    if (posted_ || !owner_) return;
    posted_ = true;
    // From the event loop: the database call that noticed the change is still on its way.
    QTimer::singleShot(0, owner_.data(), [this] { Flush(); });
}

void DatabaseMoveNotice::Flush(When when) {
    posted_ = false;
    if (showing_) return;  // a message is open: the ones queued meanwhile follow it
    if (when == When::Running && state_.Runs.Active()) {
        // A run (a Send between two gateway exchanges, an inquiry) yields to the event loop; a
        // message box there would hold it, and following the new name would refresh the data
        // controls it reads. The notice waits until the run has ended; the rows are safe meanwhile.
        posted_ = true;
        QTimer::singleShot(kRunPollMs, owner_.data(), [this] { Flush(); });
        return;
    }
    showing_ = true;
    while (!pending_.empty()) {
        const db::Database::FileNameChange change = pending_.front();
        pending_.erase(pending_.begin());
        // The user is being told: what fails from now on is a failure of its own.
        if (std::none_of(pending_.begin(), pending_.end(), TakesNoWrites)) state_.DatabaseLostNoticeWaiting = false;
        Show(change, when);
    }
    showing_ = false;
}

void DatabaseMoveNotice::Show(const db::Database::FileNameChange& change, When when) {
    if (change.kind == Kind::Moved && follow_) follow_(change.currentPath);
    const QString text = Text(state_.Language, change);
    // A file that moved goes on at its new place (a copy, when there is one, holds the rows it
    // lacks): the box tells it; only a deleted file's copy is the database to go on with.
    if (change.kind != Kind::Deleted) {
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, owner_.data());
        return;
    }
    // The copy is the database to go on with: the box offers to open it, unless the window goes.
    if (change.savedPath.isEmpty() || when == When::Closing || !open_) {
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, owner_.data());
        return;
    }
    // A window is open over the main window (a journal, a dialog), still on the file that went:
    // the copy is opened from the File menu once it is closed.
    if (QApplication::activeModalWidget()) {
        ui::MsgBox(text + vb::kCrLf + vb::kCrLf + GetLanguageText(state_.Language, kTextCloseWindowsFirst),
                   ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, owner_.data());
        return;
    }
    const QString question = text + vb::kCrLf + vb::kCrLf + GetLanguageText(state_.Language, kTextOpenCopy);
    if (ui::MsgBox(question, ui::MsgBoxButtons::YesNo, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, owner_.data()) == ui::MsgBoxResult::Yes)
        open_(change.savedPath);
}

}  // namespace client
