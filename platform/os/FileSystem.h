#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;

namespace os {

// True when the path names an existing file that is not hidden (its name does not begin with
// "."); a folder answers false, and so does every error of the test.
bool FileExists(const QString& path);

// True when an entry of that name exists and is not hidden: a folder, and also a file of that
// name; a path ending in "/" answers true for an existing folder. A missing entry answers false;
// a path that cannot be examined (no permission on the way) raises error 75.
bool DirectoryExists(const QString& path);

// --- Names that survive a power cut -----------------------------------------------------------
//
// A file's data is on the disk once the file is synced, but its name (made, renamed, removed) is
// an entry of its folder, on the disk only once that folder is synced; a folder's own name is an
// entry of its parent.

// Syncs the folder's entries to the disk. 0, or the system's error number of a failed sync; a
// folder that cannot be opened for it (not readable) or a file system that keeps nothing to sync
// answers 0, as nothing more can be done there.
int SyncFolder(const QString& folder);

// Makes the folder with the folders missing on the way to it (as QDir::mkpath does) so that its
// name survives a power cut: the parent of each folder made is synced, and the folder's own
// parent also when the folder was there already (whoever made it may not have synced it). False
// when a folder cannot be made or a sync fails.
bool MakeFolderDurably(const QString& folder);

// --- Reading a file by a fixed name or a user's choice ---------------------------------------
//
// A file is read only when it is a regular file, and only up to a bound that fits its kind: a
// pipe, a device, a socket or a folder of that name is refused without a byte read, and so is a
// file larger than the bound. The file is opened without blocking (a pipe with no writer would
// otherwise hold the open for good), its kind and size are taken from the descriptor that is then
// read (no name can be swapped in between), and at most bound + 1 bytes are read, so a file that
// grows while it is read is refused too.
//
//   const os::FileRead read = os::ReadRegularFile(path, 64 * 1024);
//   if (!read.Ok()) ...  // read.failure says why
//
// These functions never look at what the program has open: a caller whose file may be chosen by
// the user checks first that it is not the open database (closing a descriptor of it would drop
// SQLite's locks; see db::DatabaseFile::IsOpenHere).

enum class FileReadFailure {
    None,
    Missing,     // nothing of that name (or a folder on the way is missing)
    Unreadable,  // there, but it cannot be opened or read (permissions, I/O error)
    Folder,      // a folder of that name
    NotRegular,  // a pipe, a device or a socket
    TooLarge,    // a regular file larger than the bound (or one that grew past it while read)
};

struct FileRead {
    QByteArray bytes;
    FileReadFailure failure = FileReadFailure::None;
    int error = 0;  // the system's error number of Missing and Unreadable
    bool Ok() const { return failure == FileReadFailure::None; }
};

// The whole file when it is a regular file of at most bound bytes.
FileRead ReadRegularFile(const QString& path, qint64 bound);

// The first count bytes of a regular file (all of a shorter one): a longer file is no failure.
// For readers whose caller decides on the length itself (a payload too long to send, say).
FileRead ReadRegularFileStart(const QString& path, qint64 count);

// Opens the file for reading in pieces when it is a regular file of at most bound bytes; file
// then reads from that descriptor (and closes it). The caller bounds what it reads: the file may
// grow after the check. error gets the system's error number of Missing and Unreadable.
FileReadFailure OpenRegularFile(QFile& file, const QString& path, qint64 bound, int* error = nullptr);

// Checks what OpenRegularFile checks and closes the file again; nothing is read.
FileReadFailure CheckRegularFile(const QString& path, qint64 bound, int* error = nullptr);

// Checks by the name alone (stat), never opening the file: for a file that is opened by a library
// of its own (a database that SQLite opens), where a descriptor opened and closed here could
// drop that library's locks.
FileReadFailure CheckRegularFileByName(const QString& path, qint64 bound, int* error = nullptr);

// A short English description of a failure ("not a regular file", "larger than 65536 bytes"),
// for logs and for messages of the tools; the client's windows use their language's texts.
QString FileReadFailureDescription(FileReadFailure failure, qint64 bound, int error = 0);

}  // namespace os
