#pragma once
// A database file that this process has open through SQLite: one object per file (by device and
// inode, whatever name reached it), shared by every connection on it.
//
// SQLite's locks are POSIX record locks, and those belong to the process and the file: closing
// any descriptor of the file anywhere in the process drops every lock SQLite holds on it. Another
// process's connection then takes itself for the last one when it closes, checkpoints and deletes
// the -wal and -shm files while this process still writes to them. Hence:
// - Nothing in the process opens such a file, or its -wal, -shm or -journal file, by hand:
//   IsOpenHere() tells whether a path (any name of the file) is one of them, and the header of
//   the file is read through the descriptor this object keeps (ReadHeader).
// - The object keeps one descriptor of the file, opened before the first connection on it and
//   closed only once the last connection on it has closed, so that its close drops nothing.
// - That descriptor carries the file's exclusive advisory lock (flock, which Linux keeps apart
//   from POSIX record locks): exclusion follows the file, not the name that reached it, and goes
//   with the process however it ends.
//
// - It knows the log (-wal and -shm) that its connection's handle uses, by those files' identities,
//   wherever their names go: SQLite keeps them beside the name the handle opened the file by, and
//   another program that opens the file by its name now uses the log beside that name. The file and
//   its log must stay one (Connection.h): the log moves with the file (MoveLog), and a log of
//   another program beside the file's new name is told from this one's own (LogBeside).
//
//   std::shared_ptr<DatabaseFile> file = DatabaseFile::Of(canonicalPath);   // before sqlite3_open
//   if (file->TryLock(&problem) == DatabaseFile::LockOutcome::Held) { ...; file->Unlock(); }
#include <QByteArray>
#include <QString>
#include <memory>

struct sqlite3;

namespace db {

class DatabaseFile {
public:
    // The object of the file the path leads to, made (and the file opened for reading) when no
    // connection of this process has the file open yet. Throws DbError (err::FileNotFound when
    // the file is missing, err::CannotOpenFile when it cannot be opened).
    static std::shared_ptr<DatabaseFile> Of(const QString& path);

    // True when the path (links followed, compared by identity) is a database file that this
    // process has open, or the -wal, -shm or -journal file beside it.
    // With except: only as a companion of another file open here (the logs beside except itself,
    // which has no SQLite handle yet, are no companions of a live one).
    static bool IsOpenHere(const QString& path, const DatabaseFile* except = nullptr);

    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // The name the file was opened by (its companions are named after it); a connection that
    // opens the file again by another name (the file was moved) names it here (SetPath).
    const QString& Path() const { return path_; }
    void SetPath(const QString& path);
    unsigned long long Device() const { return device_; }
    unsigned long long Inode() const { return inode_; }
    // The number of names (hard links) the file has now; 0 when that cannot be told.
    unsigned long long Links() const;
    // Where the file is now, asked with the name it is expected at. Named: that name leads to the
    // file. Moved: another name does (path); it is found as the system names the descriptor kept
    // (/proc/self/fd, which follows a rename or a move within the file system), else as an entry
    // of the expected name's folder with the file's inode (a second link made there before the
    // first name went). Unnamed: the file has names, but none of them is known here. Deleted: the
    // file has no name left; it goes when the last descriptor of it closes.
    struct Whereabouts {
        enum class Kind { Named, Moved, Unnamed, Deleted } kind = Kind::Named;
        QString path;
    };
    Whereabouts Locate(const QString& expected) const;
    // True when the path (links followed) leads to this file.
    bool IsNamedBy(const QString& path) const;
    // The first bytes of the file (fewer when it is shorter or cannot be read).
    QByteArray ReadHeader(int length) const;

    // --- The log of the connection's handle ------------------------------------------------------
    // Notes the -wal and -shm beside name as the handle's log (once the handle has opened them).
    void NoteLog(const QString& name);
    // The handle has closed for good: no log beside any name is its own any longer.
    void LetLogGo();
    bool LogLetGo() const { return logLetGo_; }
    // The name the handle's log is beside now.
    const QString& LogName() const { return logName_; }
    // True when the identity is that of the handle's -wal or -shm.
    bool IsLogFile(unsigned long long device, unsigned long long inode) const;
    enum class LogPlace {
        None,   // no -wal and no -shm beside the name
        Ours,   // the handle's own log
        Other,  // a log that is not the handle's: another program opened the file by that name
    };
    LogPlace LogBeside(const QString& name) const;
    // Moves the handle's log beside name, where nothing of that name may be yet (the -shm first:
    // a program that opens the file in between finds the log's index, and with it the handle's
    // locks), and syncs the folders it left and went to, so that the move is on the disk as soon
    // as it is made. False, with the system's error number, when it cannot; then what was moved
    // stays where it is now.
    bool MoveLog(const QString& name, int* error);
    // True when the handle's -wal holds nothing (or is gone).
    bool LogEmpty() const;
    // Removes the handle's -wal and -shm wherever they are now (the caller knows that nobody uses
    // them and that they hold nothing anybody could lose).
    void RemoveLog();
    // Removes the handle's log, once the handle has closed, when it lies beside a name that leads
    // to no file (no program can use it there) and holds nothing.
    void RemoveLeftLog();
    // A copy of what the handle on the file reads (the file through its log: every committed row,
    // also those a reader of another program kept from the file itself), by SQLite's backup,
    // written whole beside the name the file was opened by, under a name of its own:
    // "<base>.saved-<date>-<time>[-n].<suffix>", with the file's own mode. Its path, or empty and
    // the reason in problem.
    QString SaveCopy(sqlite3* through, QString* problem) const;
    // The name such a copy takes (free at the moment it is asked).
    QString CopyName() const;
    // Removes what copies of the file at path (beside it) left while they were made by a saver that
    // has ended (a crash, a power cut): "<name>.saving-<process id>", never a live saver's.
    static void RemoveLeftCopies(const QString& path);

    enum class LockOutcome {
        Held,    // the caller holds the file's exclusive lock
        Busy,    // another holder has it: another process, or a holder in this one
        Failed,  // the system refused the lock; the problem says why
    };
    // Takes the file's exclusive lock; never waits. One holder at a time, also within the process.
    LockOutcome TryLock(QString* problem);
    // Lets the lock go (the descriptor stays open).
    void Unlock() noexcept;

private:
    DatabaseFile(int fd, QString path, unsigned long long device, unsigned long long inode);

    int fd_;
    QString path_;
    QString logName_;
    bool logLetGo_ = false;
    unsigned long long walDevice_ = 0, walInode_ = 0, shmDevice_ = 0, shmInode_ = 0;
    unsigned long long device_;
    unsigned long long inode_;
    bool locked_ = false;
};

}  // namespace db
