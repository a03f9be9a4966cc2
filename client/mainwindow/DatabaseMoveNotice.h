#pragma once
// The user's notice when the open database file loses its name while the program has it open
// (renamed or moved by a file manager or a script, a second link made and the first removed, or
// deleted). The database layer keeps every committed row in the file where it is now and refuses
// writes to a deleted file (db/Connection.h); this notice tells the user once, in the current
// language, which name the file had and what the program does next:
// - moved, new name known (text 1080): the program goes on with the file at its new place; the
//   client's database path follows it (the caller's follow function, before the message);
// - moved to a name not known here (text 1081): everything stored is in the file where it is now;
//   the user opens it by its new name with Open Database;
// - deleted, or moved to another drive (text 1082, or 1083 when no copy could be made): everything
//   stored until then is in the copy the layer made beside it; nothing more can be stored in it.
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
    DatabaseMoveNotice(const ClientState& state, QWidget* owner, Follow follow);
    ~DatabaseMoveNotice();
    DatabaseMoveNotice(const DatabaseMoveNotice&) = delete;
    DatabaseMoveNotice& operator=(const DatabaseMoveNotice&) = delete;

    void Flush();

    // The message for a change, in the language given.
    static QString Text(int language, const db::Database::FileNameChange& change);

private:
    void Queue(const db::Database::FileNameChange& change);

    const ClientState& state_;
    QPointer<QWidget> owner_;
    Follow follow_;
    std::vector<db::Database::FileNameChange> pending_;
    bool posted_ = false;
    bool showing_ = false;
};

}  // namespace client
