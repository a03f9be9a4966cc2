#pragma once
// The copies the program made of open databases that were deleted or moved to another drive, or
// renamed where another program wrote before the file held the last changes (db::DatabaseFile::
// SaveCopy, named in the notice of DatabaseMoveNotice), and where an open database renamed whole
// went, kept for the user
// beside the protection key ($XDG_CONFIG_HOME/SMSVantor/saved-copies) until a start on the old
// name has said where the copy is. A start that finds its database missing and no record finds the
// newest copy that lies beside the old name ("<base>.saved-<date>-<time>.db").
//
//   client::RememberSavedCopy(change.previousPath, change.savedPath);  // when the copy is made
//   if (const auto saved = client::SavedCopyFor(path)) use(saved->copy); // at the next start
//   client::ForgetSavedCopy(path);                                     // once it has been told
#include <QString>
#include <QtGlobal>
#include <climits>
#include <optional>
#include <vector>

#include "os/FileSystem.h"

namespace client {

// The record keeps its newest 32 lines. Its bound is the longest record the program writes: every
// line with its three names as long as a name of the system may be (PATH_MAX bytes), each byte
// percent-encoded (three), the identity of a renamed file (two 20-digit numbers) and the
// separators.
inline constexpr qint64 kSavedCopyRecordLines = 32;
inline constexpr qint64 kSavedCopyRecordBytes = kSavedCopyRecordLines * (3 * 3 * PATH_MAX + 2 * 20 + 1 + 4);

struct SavedCopy {
    // Empty when the database was renamed whole (RememberRename): movedTo is the database then.
    QString copy;
    // Where the database was renamed or moved to, when it went on there without the copy's last
    // changes or was renamed whole; empty when it was deleted or moved to another drive (or no
    // record says).
    QString movedTo;
};

// Keeps the copy made of the database that had the name database (a write that fails changes
// nothing else: the start then finds a copy beside a missing database all the same).
void RememberSavedCopy(const QString& database, const QString& copy, const QString& movedTo = QString());
// Keeps where the database that had the name database went whole (renamed or moved within its
// file system while the program had it open, every row in it), with the identity (device and
// inode) it has there; a name it had before that leads there too now.
void RememberRename(const QString& database, const QString& movedTo);
// The copy kept for the database at path, when it is a regular file there; or, when nothing is
// at path, where it was renamed to, when that name still leads to the same file; else, when
// nothing is at path, the newest copy beside it.
std::optional<SavedCopy> SavedCopyFor(const QString& database);
void ForgetSavedCopy(const QString& database);

// The record's file, and what it holds (read as the start reads it: a regular file within
// kSavedCopyRecordBytes, else nothing, failure saying why).
QString SavedCopyRecordFile();
struct SavedCopyRecordLine {
    QString database;
    SavedCopy saved;
};
std::vector<SavedCopyRecordLine> ReadSavedCopyRecord(os::FileReadFailure* failure = nullptr);

}  // namespace client
