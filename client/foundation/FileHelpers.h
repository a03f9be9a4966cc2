#pragma once
// File and folder helpers of the client: the folder path maker, time-stamped names, names and
// titles of paths, the list of dropped files, and the value of a key in KEY=VALUE lines.
// Paths use "/".
#include <QDateTime>
#include <QString>

#include "foundation/ShellHelpers.h"
#include "os/FileSystem.h"

class QMimeData;

namespace db {
class Recordset;
}

namespace client {

struct ClientState;

using os::DirectoryExists;
using os::FileExists;

// Creates every missing folder along the path. Raises error 75 when a folder cannot be made
// (and DirectoryExists' error 75 for a path that cannot be examined).
void CreateDirectoryPath(const QString& path);

// The time as yyyyMMddhhmmss followed by the name without leading and trailing blanks.
QString GetTimestampedFileName(const QString& fileName, const QDateTime& now);
QString GetTimestampedFileName(const QString& fileName);

// The text after the last "/" (the whole text without one).
QString GetFileNameFromPath(const QString& path);
// The file name up to its first "." (the whole name without one).
QString GetFileTitleFromPath(const QString& path);

// The dropped files and folders that exist, each followed by CR LF (a folder with "/" added).
// Data without a file list shows text 741 as a warning captioned with the application title and
// gives the empty text; an empty list gives the empty text without a message.
QString GetDroppedFileList(const ClientState& state, const QMimeData* data, const MessageBoxHook& showMessage);

// The value after the key (compared without regard to case) on the first CR LF line where the
// value is not empty; a value runs up to the next "=". Empty when there is none.
QString GetValueFromKeyValueText(const QString& text, const QString& key);

// Raises vb::VbError 75 (path/file access error), naming the file, when the path (any name of the
// file) is a database file the program has open, or the -wal, -shm or -journal file beside it.
// The program reads and writes those only through the database engine: a descriptor opened on
// one by hand would, when closed, drop every lock the engine holds on the database.
void RaiseIfOpenDatabaseFile(const QString& path, int language = 1);
// True when RaiseIfOpenDatabaseFile would raise.
bool IsOpenDatabaseFile(const QString& path);

// True when the recordset has a field of that name (without regard to case); false also when
// asking fails.
bool RecordsetFieldExists(const db::Recordset& recordset, const QString& fieldName);

}  // namespace client
