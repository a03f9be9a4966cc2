#include "mainwindow/DatabaseMoveNotice.h"

#include <QTimer>
#include <algorithm>

#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "ui/PromptService.h"

namespace client {

namespace {

constexpr int kTextMoved = 1080;
constexpr int kTextUnnamed = 1081;
constexpr int kTextDeleted = 1082;
constexpr int kTextDeletedNoCopy = 1083;
// How often a notice that waits for a run looks again whether the run has ended.
constexpr int kRunPollMs = 100;

std::vector<DatabaseMoveNotice*>& LiveMoveNotices() {
    static std::vector<DatabaseMoveNotice*> notices;
    return notices;
}

}  // namespace

DatabaseMoveNotice::DatabaseMoveNotice(const ClientState& state, QWidget* owner, Follow follow)
    : state_(state), owner_(owner), follow_(std::move(follow)) {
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
        case db::Database::FileNameChange::Kind::Moved:
            return FillTextMarks(GetLanguageText(language, kTextMoved), {change.previousPath, change.currentPath});
        case db::Database::FileNameChange::Kind::Unnamed:
            return FillTextMarks(GetLanguageText(language, kTextUnnamed), {change.previousPath});
        default:
            if (change.savedPath.isEmpty())
                return FillTextMarks(GetLanguageText(language, kTextDeletedNoCopy),
                                     {change.previousPath, change.problem});
            return FillTextMarks(GetLanguageText(language, kTextDeleted), {change.previousPath, change.savedPath});
    }
}

void DatabaseMoveNotice::Queue(const db::Database::FileNameChange& change) {
    pending_.push_back(change);
    if (posted_ || !owner_) return;
    posted_ = true;
    // From the event loop: the database call that noticed the change is still on its way.
    QTimer::singleShot(0, owner_.data(), [this] { Flush(); });
}

void DatabaseMoveNotice::Flush() {
    posted_ = false;
    if (showing_) return;  // a message is open: the ones queued meanwhile follow it
    if (state_.Runs.Active()) {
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
        if (change.kind == db::Database::FileNameChange::Kind::Moved && follow_) follow_(change.currentPath);
        const bool deleted = change.kind == db::Database::FileNameChange::Kind::Deleted;
        ui::MsgBox(Text(state_.Language, change), ui::MsgBoxButtons::OKOnly,
                   deleted ? ui::MsgBoxIcon::Critical : ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, owner_.data());
    }
    showing_ = false;
}

}  // namespace client
