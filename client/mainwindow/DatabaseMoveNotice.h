#pragma once
// The user's notice when the open database file loses its name while the program has it open
// (renamed or moved by a file manager or a script, a second link made and the first removed, or
// deleted). The database layer keeps every committed row in the file where it is now and refuses
// writes to a deleted file (db/Connection.h); this notice tells the user once, in the current
// language, which name the file had and what the program does next:
// - moved, new name known (text 1080): the program goes on with the file at its new place; the
//   client's database path follows it (the caller's follow function, before the message), and
//   the next start on the old name says where it is (SavedCopyRecord.h);
// - moved to a name not known here (text 1081): everything stored is in the file where it is now;
//   the user opens it by its new name with Open Database;
// - deleted, or moved to another drive (text 1082): the copy the layer made beside it holds
//   everything stored until then, and it is the database to go on with (the program knows it is
//   whole and current, while a file moved as the program wrote to it may lack the last changes or
//   be damaged); the box asks whether to open it now (text 1084, Yes opens it as Open Database
//   does; while a window is open over the main window, on the lost file, text 1088 says to close
//   it and open the copy then), and the next start on the old name says where it is
//   (SavedCopyRecord.h). Without a copy (text 1083) the user is told why none could be made, and
//   that a moved file may lack the last changes or be damaged.
//
// One event, one notice: from the moment the layer tells of a file that takes no more writes until
// its notice has been shown, ClientState::DatabaseLostNoticeWaiting says so; every database failure
// meanwhile belongs to that event (no window shows a message of its own, FailureReport.h) and a run
// that meets it ends. The notice is shown after the run. Afterwards (ClientState::LostDatabase) a
// write the user makes is told in the language, with where the copy is (texts 1089, 1090, 1081),
// and what a window stores for itself as it closes (its column widths, its place) says nothing.
//
// The layer tells of a change from inside the database call that noticed it (a commit may be on
// its way), so the message is shown from the event loop; Flush() shows what waits at once (before
// the main window closes its database). While an object lives it is the layer's file name
// observer (the newest one when there are several); the main window keeps one.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "db/Database.h"

namespace client {

struct ClientState;

class DatabaseMoveNotice {
public:
    using Follow = std::function<void(const QString& currentPath)>;
    // Opens the database at path as Open Database does, with its checks (the copy of a deleted file).
    using OpenDatabase = std::function<void(const QString& path)>;
    DatabaseMoveNotice(ClientState& state, QWidget* owner, Follow follow, OpenDatabase open = {});
    ~DatabaseMoveNotice();
    DatabaseMoveNotice(const DatabaseMoveNotice&) = delete;
    DatabaseMoveNotice& operator=(const DatabaseMoveNotice&) = delete;

    // Shows what waits. Closing: the window goes, so the notice offers no copy to open.
    enum class When { Running, Closing };
    void Flush(When when = When::Running);

    // The message for a change, in the language given (without the question to open the copy).
    static QString Text(int language, const db::Database::FileNameChange& change);

private:
    void Queue(const db::Database::FileNameChange& change);
    void Show(const db::Database::FileNameChange& change, When when);

    ClientState& state_;
    QPointer<QWidget> owner_;
    Follow follow_;
    OpenDatabase open_;
    std::vector<db::Database::FileNameChange> pending_;
    bool posted_ = false;
    bool showing_ = false;
};

}  // namespace client
