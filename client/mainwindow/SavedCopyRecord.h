#pragma once
// The copies the program made of open databases that were deleted or moved to another drive, or
// renamed where another program wrote before the file held the last changes (db::DatabaseFile::
// SaveCopy, named in the notice of DatabaseMoveNotice), kept for the user
// beside the protection key ($XDG_CONFIG_HOME/SMSVantor/saved-copies) until a start on the old
// name has said where the copy is. A start that finds its database missing and no record finds the
// newest copy that lies beside the old name ("<base>.saved-<date>-<time>.db").
//
//   client::RememberSavedCopy(change.previousPath, change.savedPath);  // when the copy is made
//   if (const auto saved = client::SavedCopyFor(path)) use(saved->copy); // at the next start
//   client::ForgetSavedCopy(path);                                     // once it has been told
#include <QString>
#include <optional>

namespace client {

struct SavedCopy {
    QString copy;
    // Where the database was renamed or moved to, when it went on there without the copy's last
    // changes; empty when it was deleted or moved to another drive (or no record says).
    QString movedTo;
};

// Keeps the copy made of the database that had the name database (a write that fails changes
// nothing else: the start then finds a copy beside a missing database all the same).
void RememberSavedCopy(const QString& database, const QString& copy, const QString& movedTo = QString());
// The copy kept for the database at path, when it is a regular file there; else, when nothing is
// at path, the newest copy beside it.
std::optional<SavedCopy> SavedCopyFor(const QString& database);
void ForgetSavedCopy(const QString& database);

}  // namespace client
