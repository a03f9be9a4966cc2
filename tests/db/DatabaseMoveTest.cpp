// A database file renamed, moved, copied, given a second name and stripped of the first, deleted,
// replaced, or opened by a second program by its new name while a program has it open. The program
// is another process (db_move_peer, the database layer with a recordset kept open as the windows
// keep theirs); the file is changed under it here, and then it closes normally, is killed right
// after its next commit, first opens the file by its new name, or is killed and started again.
// Afterwards plain SQLite in a third process counts the rows of every file that should hold them
// and checks each file's integrity: every row the program reported as stored is there, a copy of
// the bare file made between transactions is whole and current, a second program on the new name
// loses and breaks nothing, and a new database made at the old name takes nothing of them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include "../files/SmallFileSystem.h"
#include "DbFixtures.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Transaction.h"

namespace {

// The program in a process of its own, asked one line at a time.
class MovePeer {
public:
    explicit MovePeer(const QString& path) {
        process_.start(QStringLiteral(DB_MOVE_PEER), {path});
        EXPECT_TRUE(process_.waitForStarted(60000));
    }
    ~MovePeer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(60000);
        }
    }
    QString Ask(const QString& command) {
        Tell(command);
        return Answer();
    }
    // A command whose answer is read later (Answer): the program works on it meanwhile.
    void Tell(const QString& command) {
        process_.write((command + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(60000);
    }
    QString Answer() {
        // One answer line; the bound only ends a test whose peer hangs.
        for (int waits = 0; !process_.canReadLine() && waits < 120; ++waits) {
            if (!process_.waitForReadyRead(1000) && process_.state() == QProcess::NotRunning) break;
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Ends it as a crash would: nothing of it runs after its last answer.
    void Kill() {
        process_.kill();
        EXPECT_TRUE(process_.waitForFinished(60000));
    }
    void WaitForEnd() { EXPECT_TRUE(process_.waitForFinished(60000)); }

private:
    QProcess process_;
};

// Plain SQLite in another process.
QString Peer(const QString& what, const QString& path, const QString& text = QString()) {
    QProcess peer;
    QStringList arguments{what, path};
    if (!text.isEmpty()) arguments << text;
    peer.start(QStringLiteral(DB_PEER_PROGRAM), arguments);
    if (!peer.waitForFinished(60000) || peer.exitCode() != 0)
        return QStringLiteral("error ") + QString::fromUtf8(peer.readAllStandardError()).trimmed();
    return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
}

// The Templates rows of the file; -1 when they cannot be counted.
long long CountRows(const QString& path) {
    bool ok = false;
    const long long n = Peer(QStringLiteral("count"), path).toLongLong(&ok);
    return ok ? n : -1;
}

long long StoredIn(const QString& answer) {
    return answer.section(QLatin1Char(' '), 1, 1).toLongLong();
}

void CopyBare(const QString& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
}

enum class Change {
    Rename,
    MoveToFolder,
    LinkThenUnlink,
    Unlink,
    CopyThenUnlink,   // what mv does to another file system: a copy of the file alone, then the name goes
    BareCopy,         // a copy of the file alone (a file manager, a backup tool) while it stays open
    SecondProgram,    // renamed, then plain SQLite writes by the new name before the program looks
    SecondInstance,   // renamed, then another instance of the program writes by the new name
    ReplaceByRename,  // another database renamed over the name (rsync, a restore)
};
enum class Then { Close, KillAfterCommit, OpenNewNameFirst, Restart };

struct Case {
    Change change;
    Then then;
    const char* name;
};

// The cases of a table: every change with every ending, named after both.
template <typename TableCase, typename TableChange, size_t changeCount, size_t thenCount>
std::vector<TableCase> Crossed(const std::pair<TableChange, const char*> (&changes)[changeCount],
                               const std::pair<Then, const char*> (&thens)[thenCount]) {
    static std::deque<std::string> names;  // the cases keep pointers to them
    std::vector<TableCase> cases;
    for (const auto& [change, changeName] : changes)
        for (const auto& [then, thenName] : thens) {
            names.push_back(std::string(changeName) + thenName);
            cases.push_back({change, then, names.back().c_str()});
        }
    return cases;
}

// A case's name for gtest.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

// What a change leaves of the program's file.
bool FileGone(Change change) {
    return change == Change::Unlink || change == Change::CopyThenUnlink || change == Change::ReplaceByRename;
}

class DatabaseMove : public ::testing::TestWithParam<Case> {};

// The table's cases, in a folder of their own; mover changes the file where a real second file
// system is wanted (see the test of that below).
void RunCase(const Case& c, const QString& root, const std::function<void(const QString&, const QString&)>& mover) {
    const QString old = root + QStringLiteral("/SMSVantor.db");
    dbtest::CreateSchemaDatabase(old);
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("elsewhere")));
    QString now = root + QStringLiteral("/Renamed.db");
    if (c.change == Change::MoveToFolder || c.change == Change::CopyThenUnlink)
        now = root + QStringLiteral("/elsewhere/Moved.db");
    if (c.change == Change::BareCopy) now = old;
    const QString copy = root + QStringLiteral("/elsewhere/Copy.db");
    const bool gone = FileGone(c.change);

    MovePeer program(old);
    // More rows than one page of the file, and commits of both kinds; then the program is idle (its
    // log goes into the file).
    QString answer = program.Ask(QStringLiteral("write 50"));
    ASSERT_EQ(answer, QStringLiteral("stored 50"));
    ASSERT_EQ(program.Ask(QStringLiteral("settle")), QStringLiteral("settled"));
    long long stored = 50;
    long long theirs = 0;       // rows of other programs in the program's file
    long long replacement = 0;  // rows of the database that took the old name
    long long movedCopy = 50;   // rows of the copy a move to another drive made

    const QByteArray from = QFile::encodeName(old), to = QFile::encodeName(now);
    switch (c.change) {
        case Change::Rename:
        case Change::MoveToFolder:
        case Change::SecondProgram:
        case Change::SecondInstance:
            if (mover) {
                mover(old, now);
            } else {
                ASSERT_EQ(::rename(from.constData(), to.constData()), 0);
            }
            break;
        case Change::LinkThenUnlink:
            ASSERT_EQ(::link(from.constData(), to.constData()), 0);
            ASSERT_EQ(::unlink(from.constData()), 0);
            break;
        case Change::Unlink:
            ASSERT_EQ(::unlink(from.constData()), 0);
            break;
        case Change::CopyThenUnlink:
            if (mover) {
                mover(old, now);
            } else {
                CopyBare(old, now);
                ASSERT_EQ(::unlink(from.constData()), 0);
            }
            break;
        case Change::BareCopy:
            CopyBare(old, copy);
            // Whole and current: it holds every row stored, and is a sound database.
            EXPECT_EQ(CountRows(copy), stored);
            EXPECT_EQ(Peer(QStringLiteral("check"), copy), QStringLiteral("ok"));
            break;
        case Change::ReplaceByRename: {
            const QString other = root + QStringLiteral("/elsewhere/Other.db");
            dbtest::CreateSchemaDatabase(other);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(dbtest::CommitFromAnotherProcess(other, "other"), i + 1);
            replacement = 3;
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), from.constData()), 0);
            break;
        }
    }
    if (c.change == Change::SecondProgram) {
        for (int i = 0; i < 3; ++i) EXPECT_NE(Peer(QStringLiteral("write"), now, QStringLiteral("theirs")), "");
        theirs = 3;
    }
    std::unique_ptr<MovePeer> second;
    if (c.change == Change::SecondInstance) {
        second = std::make_unique<MovePeer>(now);
        EXPECT_EQ(second->Ask(QStringLiteral("write 20")), QStringLiteral("stored 20"));
        theirs = 20;
    }

    const QString writeRefused = gone ? QStringLiteral("deleted or moved to another drive") : QString();
    QString notices;
    switch (c.then) {
        case Then::Close:
            // Without a look at the name first, as the program's Open Database of another file
            // closes the one it had.
            if (second) {
                // Both instances write in turns before they close.
                for (int i = 0; i < 5; ++i) {
                    EXPECT_EQ(program.Ask(QStringLiteral("write 3")), QStringLiteral("stored %1").arg(stored += 3));
                    EXPECT_EQ(second->Ask(QStringLiteral("write 2")), QStringLiteral("stored %1").arg(theirs += 2));
                }
            }
            answer = program.Ask(QStringLiteral("close"));
            program.WaitForEnd();
            notices = QStringLiteral("notices") + answer.mid(6);  // "closed <notices>"
            break;
        case Then::KillAfterCommit:
            answer = program.Ask(QStringLiteral("write 1"));
            if (gone) {
                // Not stored, and not reported so.
                EXPECT_TRUE(answer.startsWith(QLatin1String("failed 50 "))) << answer.toStdString();
                EXPECT_TRUE(answer.contains(writeRefused)) << answer.toStdString();
            } else {
                ASSERT_EQ(answer, QStringLiteral("stored 51"));
            }
            stored = StoredIn(answer);
            notices = program.Ask(QStringLiteral("notices"));
            program.Kill();
            break;
        case Then::OpenNewNameFirst: {
            const QString other = c.change == Change::Unlink ? old : now;
            answer = program.Ask(QStringLiteral("open ") + (c.change == Change::ReplaceByRename ? old : other));
            if (c.change == Change::Unlink) {
                EXPECT_TRUE(answer.startsWith(QLatin1String("failed Could not find file"))) << answer.toStdString();
                answer = program.Ask(QStringLiteral("write 5"));
                EXPECT_TRUE(answer.contains(writeRefused)) << answer.toStdString();
            } else {
                // The file at the name asked for opens: the moved one, or one of its own (a copy, or
                // the database that took the old name).
                EXPECT_EQ(answer, QStringLiteral("opened ") +
                                      QFileInfo(c.change == Change::ReplaceByRename ? old : now).canonicalFilePath())
                    << answer.toStdString();
                EXPECT_EQ(program.Ask(QStringLiteral("write 5")), QStringLiteral("stored 55"));
                if (c.change == Change::ReplaceByRename) {
                    replacement += 5;
                } else if (c.change == Change::CopyThenUnlink) {
                    movedCopy += 5;
                } else {
                    stored += 5;
                }
            }
            EXPECT_EQ(program.Ask(QStringLiteral("release")), QStringLiteral("released"));
            // Through the first handle again, the recordset closed.
            answer = program.Ask(QStringLiteral("write 5"));
            if (gone) {
                EXPECT_TRUE(answer.contains(writeRefused)) << answer.toStdString();
            } else {
                EXPECT_EQ(answer, QStringLiteral("stored %1").arg(stored + 5));
                stored += 5;
            }
            notices = program.Ask(QStringLiteral("notices"));
            program.Ask(QStringLiteral("close"));
            program.WaitForEnd();
            break;
        }
        case Then::Restart: {
            notices = program.Ask(QStringLiteral("notices"));
            program.Kill();
            if (gone && c.change != Change::ReplaceByRename) break;
            // Started again on the file where it is now (the replacement for a replaced one).
            MovePeer again(gone ? old : now);
            EXPECT_EQ(again.Ask(QStringLiteral("write 2")), QStringLiteral("stored 2"));
            if (c.change == Change::ReplaceByRename) {
                replacement += 2;
            } else {
                stored += 2;
            }
            again.Ask(QStringLiteral("close"));
            again.WaitForEnd();
            break;
        }
    }
    if (second) {
        second->Ask(QStringLiteral("close"));
        second->WaitForEnd();
    }

    // The user's notice: once, naming the old path, and the new one or the copy.
    const QString oldCanonical = QFileInfo(root).canonicalFilePath() + QStringLiteral("/SMSVantor.db");
    QString saved;
    if (c.then == Then::Restart || c.change == Change::BareCopy) {
        EXPECT_EQ(notices, QStringLiteral("notices")) << "it had not looked, or the file kept its name";
    } else if (gone) {
        const QString prefix = QStringLiteral("notices deleted:") + oldCanonical + QStringLiteral(">|saved=");
        ASSERT_TRUE(notices.startsWith(prefix)) << notices.toStdString();
        saved = notices.mid(prefix.size());
        EXPECT_FALSE(saved.contains(QLatin1Char(';'))) << "once: " << notices.toStdString();
    } else {
        EXPECT_EQ(notices, QStringLiteral("notices moved:") + oldCanonical + QLatin1Char('>') +
                               QFileInfo(now).canonicalFilePath());
    }

    // Every row the program stored is in the file where it is now (for a file that has no name
    // left: in the copy the program made of it), with every row of the other programs, and every
    // file is sound.
    if (gone) {
        if (!saved.isEmpty()) {
            EXPECT_EQ(CountRows(saved), stored);
            EXPECT_EQ(Peer(QStringLiteral("check"), saved), QStringLiteral("ok"));
        }
        if (c.change == Change::CopyThenUnlink) {
            // Copied between transactions: whole and current.
            EXPECT_EQ(CountRows(now), movedCopy);
            EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
        }
        if (c.change == Change::ReplaceByRename) {
            EXPECT_EQ(CountRows(old), replacement);
            EXPECT_EQ(Peer(QStringLiteral("check"), old), QStringLiteral("ok"));
        }
    } else {
        EXPECT_EQ(CountRows(now), stored + theirs);
        EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
    }
    if (c.change == Change::BareCopy) {
        EXPECT_EQ(CountRows(copy), 50);
        return;
    }

    // A new database at the old name is a database of its own, and the moved one loses nothing.
    if (QFileInfo::exists(old)) return;
    dbtest::CreateSchemaDatabase(old);
    EXPECT_EQ(dbtest::CommitFromAnotherProcess(old, QStringLiteral("new file")), 1);
    EXPECT_EQ(CountRows(old), 1);
    if (!gone) {
        EXPECT_EQ(CountRows(now), stored + theirs);
    }
}

TEST_P(DatabaseMove, EveryStoredRowIsInTheFileWhereItIsNow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RunCase(GetParam(), dir.path(), {});
}

std::vector<Case> AllCases() {
    const std::pair<Change, const char*> changes[] = {
        {Change::Rename, "Rename"},
        {Change::MoveToFolder, "Move"},
        {Change::LinkThenUnlink, "LinkUnlink"},
        {Change::Unlink, "Unlink"},
        {Change::CopyThenUnlink, "CopyUnlink"},
        {Change::BareCopy, "BareCopy"},
        {Change::SecondProgram, "RenameThenSqlite"},
        {Change::SecondInstance, "RenameThenSecondInstance"},
        {Change::ReplaceByRename, "ReplaceByRename"},
    };
    const std::pair<Then, const char*> thens[] = {{Then::Close, "ThenClose"},
                                                  {Then::KillAfterCommit, "ThenKill"},
                                                  {Then::OpenNewNameFirst, "ThenOpenNewName"},
                                                  {Then::Restart, "ThenRestart"}};
    return Crossed<Case>(changes, thens);
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseMove, ::testing::ValuesIn(AllCases()), CaseName());

// The header of the file's log: its salts change when the log is started over.
QByteArray LogHeader(const QString& path) {
    QFile log(path + QStringLiteral("-wal"));
    return log.open(QIODevice::ReadOnly) ? log.read(32) : QByteArray();
}

// Between the program's write transactions the file alone holds every committed row: a copy of
// the bare file taken after each commit of a run (the program busy, its idle checkpoint not run)
// holds them, for commits made durable in the background as a Send's batches are (at once) and
// for the others (once their log is on the disk, a moment later). Meanwhile another program's
// writer and checkpoint by the same name cannot start the log over (the rows that went into the
// file without a sync of it stay in the log), and after a kill -9 the file and its log, or the bare
// file alone, hold every row.
TEST(DatabaseBareCopy, AfterEachCommitOfARunTheFileAloneHoldsEveryRow) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/SMSVantor.db"), copy = dir.path() + QStringLiteral("/Copy.db");
    dbtest::CreateSchemaDatabase(path);
    MovePeer program(path);
    ASSERT_EQ(program.Ask(QStringLiteral("write 10")), QStringLiteral("stored 10"));
    ASSERT_EQ(program.Ask(QStringLiteral("settle")), QStringLiteral("settled"));
    long long stored = 10, theirs = 0;
    const QString kinds = QStringLiteral("ddddnnnnd");
    QByteArray header;
    program.Tell(QStringLiteral("steps ") + kinds);
    for (int batch = 1; batch <= kinds.size(); ++batch) {
        SCOPED_TRACE(batch);
        ASSERT_EQ(program.Answer(), QStringLiteral("stored %1").arg(stored += 40));
        CopyBare(path, copy);
        ASSERT_EQ(CountRows(copy), stored + theirs);
        ASSERT_EQ(Peer(QStringLiteral("check"), copy), QStringLiteral("ok"));
        if (batch == kinds.size() - 1) {
            // Another program by the same name: its commit goes after the program's in the log,
            // and its checkpoint cannot start the log over, nor take that commit into the file
            // before the program's next commit moves the pin past it.
            header = LogHeader(path);
            ASSERT_EQ(header.size(), 32);
            EXPECT_EQ(Peer(QStringLiteral("write"), path, QStringLiteral("theirs")).toLongLong(), stored + ++theirs);
            const QStringList checkpoint = Peer(QStringLiteral("checkpoint"), path).split(QLatin1Char(' '));
            ASSERT_EQ(checkpoint.size(), 3);
            EXPECT_EQ(checkpoint[0], QStringLiteral("1")) << "busy: the log was not started over";
            EXPECT_LT(checkpoint[2].toInt(), checkpoint[1].toInt());
            EXPECT_EQ(LogHeader(path), header);
            CopyBare(path, copy);
            EXPECT_EQ(CountRows(copy), stored);
        }
        if (batch < kinds.size()) program.Tell(QStringLiteral("next"));
    }
    EXPECT_EQ(LogHeader(path), header) << "the log was started over";
    // The program ends as a crash ends it, with the last rows in the file unsynced.
    program.Kill();
    CopyBare(path, copy);
    EXPECT_EQ(CountRows(copy), stored + theirs);
    EXPECT_EQ(Peer(QStringLiteral("check"), copy), QStringLiteral("ok"));
    EXPECT_EQ(CountRows(path), stored + theirs);
    EXPECT_EQ(Peer(QStringLiteral("check"), path), QStringLiteral("ok"));
}

// A move noticed inside a transaction: the log goes with the file, so that a program opening the
// file by its new name right after the commit reads the rows; where that program has made a log of
// its own there already, the commit is refused and the next write goes on at the new name.
TEST(DatabaseMoveInTransaction, TheLogGoesWithTheFileOrTheCommitIsRefused) {
    for (const bool secondProgramFirst : {false, true}) {
        SCOPED_TRACE(secondProgramFirst);
        QTemporaryDir dir;
        const QString old = dir.path() + QStringLiteral("/SMSVantor.db"), now = dir.path() + QStringLiteral("/New.db");
        dbtest::CreateSchemaDatabase(old);
        MovePeer program(old);
        ASSERT_EQ(program.Ask(QStringLiteral("write 10")), QStringLiteral("stored 10"));
        ASSERT_EQ(program.Ask(QStringLiteral("settle")), QStringLiteral("settled"));
        ASSERT_EQ(program.Ask(QStringLiteral("begin")), QStringLiteral("begun"));
        ASSERT_EQ(program.Ask(QStringLiteral("insert 300")), QStringLiteral("inserted"));
        ASSERT_EQ(::rename(QFile::encodeName(old).constData(), QFile::encodeName(now).constData()), 0);
        long long theirs = 0;
        if (secondProgramFirst) {
            EXPECT_EQ(CountRows(now), 10);
            EXPECT_NE(Peer(QStringLiteral("write"), now, QStringLiteral("theirs")).left(5), QStringLiteral("error"));
            theirs = 1;
        }
        const QString answer = program.Ask(QStringLiteral("commit"));
        long long stored = 310;
        if (secondProgramFirst) {
            EXPECT_TRUE(answer.startsWith(QLatin1String("failed 10 "))) << answer.toStdString();
            EXPECT_TRUE(answer.contains(QLatin1String("another program uses it there"))) << answer.toStdString();
            stored = 10;
        } else {
            EXPECT_EQ(answer, QStringLiteral("stored 310"));
            EXPECT_TRUE(QFileInfo::exists(now + QStringLiteral("-wal")));
            EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("-wal")));
        }
        // Read by the new name at once, with the program still holding its first handle.
        EXPECT_EQ(CountRows(now), stored + theirs);
        EXPECT_EQ(program.Ask(QStringLiteral("write 4")), QStringLiteral("stored %1").arg(stored + 4));
        EXPECT_EQ(Peer(QStringLiteral("write"), now, QStringLiteral("theirs")).toLongLong(), stored + theirs + 5);
        program.Ask(QStringLiteral("close"));
        program.WaitForEnd();
        EXPECT_EQ(CountRows(now), stored + theirs + 5);
        EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
        EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("-shm")));
    }
}

// Another program reading in a transaction it keeps (a report or backup tool): while it reads, the
// rows committed after its start stay in the log, out of the file.
class Reader {
public:
    explicit Reader(const QString& path) {
        process_.start(QStringLiteral(DB_PEER_PROGRAM), {QStringLiteral("hold"), path});
        EXPECT_TRUE(process_.waitForStarted(60000));
    }
    ~Reader() { Release(); }
    // The Templates rows it reads.
    long long Seen() {
        for (int waits = 0; !process_.canReadLine() && waits < 60; ++waits) {
            if (!process_.waitForReadyRead(1000) && process_.state() == QProcess::NotRunning) break;
        }
        return process_.readLine().trimmed().toLongLong();
    }
    void Release() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("\n");
        EXPECT_TRUE(process_.waitForFinished(60000));
    }

private:
    QProcess process_;
};

// Waits until a copy of the bare file (as a file manager or a backup tool takes it) holds the rows;
// the rows it holds at the end.
long long BareCopyOnceItHolds(const QString& file, const QString& copy, long long rows) {
    long long held = -1;
    for (int attempt = 0; attempt < 1200 && held != rows; ++attempt) {
        if (attempt > 0) QThread::msleep(50);
        QFile::remove(copy);
        if (!QFile::copy(file, copy)) return -1;
        held = CountRows(copy);
    }
    return held;
}

// The notice of a copy that took rows (a file deleted or moved to another drive, or moved where
// another program used it without them): the copy's name, after the expected beginning.
QString SavedCopyIn(const QString& notices, const QString& prefix) {
    EXPECT_TRUE(notices.startsWith(prefix)) << notices.toStdString();
    const QString saved = notices.startsWith(prefix) ? notices.mid(prefix.size()) : QString();
    EXPECT_FALSE(saved.contains(QLatin1Char(';'))) << "once: " << notices.toStdString();
    return saved;
}

// A reader of another program holds the last commits in the log; then the file moves or is copied.
enum class WithReader {
    RenameThenSqlite,  // renamed, and plain SQLite writes by the new name before the program looks
    CopyThenUnlink,    // moved to another drive as mv does it (the file alone copied, then the name goes)
    BareCopy,          // a copy of the bare file once the reader has ended, the program idle
    ReplaceByRename,   // a backup renamed over the name (a restore, rsync), the reader still reading
};

struct ReaderCase {
    WithReader change;
    Then then;
    const char* name;
};

void RunReaderCase(const ReaderCase& c, const QString& root,
                   const std::function<void(const QString&, const QString&)>& mover) {
    const QString old = root + QStringLiteral("/SMSVantor.db");
    dbtest::CreateSchemaDatabase(old);
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("elsewhere")));
    const QString now = c.change == WithReader::RenameThenSqlite ? root + QStringLiteral("/Renamed.db")
                        : c.change == WithReader::CopyThenUnlink ? root + QStringLiteral("/elsewhere/Moved.db")
                                                                 : old;
    const bool gone = c.change == WithReader::CopyThenUnlink || c.change == WithReader::ReplaceByRename;
    const bool restored = c.change == WithReader::ReplaceByRename;
    const QString backup = root + QStringLiteral("/elsewhere/Backup.db");
    if (restored) {
        dbtest::CreateSchemaDatabase(backup);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(dbtest::CommitFromAnotherProcess(backup, "backup"), i + 1);
    }

    MovePeer program(old);
    ASSERT_EQ(program.Ask(QStringLiteral("write 10")), QStringLiteral("stored 10"));
    ASSERT_EQ(program.Ask(QStringLiteral("settle")), QStringLiteral("settled"));
    Reader reader(old);
    ASSERT_EQ(reader.Seen(), 10);
    ASSERT_EQ(program.Ask(QStringLiteral("write 40")), QStringLiteral("stored 50"));
    ASSERT_EQ(CountRows(QStringLiteral("file:") + old + QStringLiteral("?immutable=1")), 10) << "the reader keeps them";
    long long theirs = 0;      // rows of another program in the file where it is now
    long long afterwards = 0;  // rows the program stored after the change, in the file where it is now

    const QByteArray from = QFile::encodeName(old), to = QFile::encodeName(now);
    switch (c.change) {
        case WithReader::RenameThenSqlite:
        case WithReader::CopyThenUnlink:
            // The program busy meanwhile (a long run): it does not look before the other program.
            ASSERT_EQ(program.Ask(QStringLiteral("busy")), QStringLiteral("busy"));
            if (mover) {
                mover(old, now);
            } else if (gone) {
                CopyBare(old, now);
                ASSERT_EQ(::unlink(from.constData()), 0);
            } else {
                ASSERT_EQ(::rename(from.constData(), to.constData()), 0);
            }
            if (!gone) {
                for (int i = 1; i <= 3; ++i)
                    EXPECT_EQ(Peer(QStringLiteral("write"), now, QStringLiteral("theirs")).toLongLong(), 10 + i);
                theirs = 3;
            }
            reader.Release();
            ASSERT_EQ(program.Ask(QStringLiteral("go")), QStringLiteral("going"));
            break;
        case WithReader::ReplaceByRename:
            // Renamed over the name while the program is busy; the reader reads on.
            ASSERT_EQ(program.Ask(QStringLiteral("busy")), QStringLiteral("busy"));
            ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), from.constData()), 0);
            ASSERT_EQ(program.Ask(QStringLiteral("go")), QStringLiteral("going"));
            break;
        case WithReader::BareCopy: {
            // The idle program tries its checkpoint while the reader holds the rows back (and cannot).
            ASSERT_EQ(program.Ask(QStringLiteral("idle 300")), QStringLiteral("idled"));
            reader.Release();
            // The idle program's log goes into the file as soon as the reader lets go.
            const QString copy = root + QStringLiteral("/elsewhere/Copy.db");
            EXPECT_EQ(BareCopyOnceItHolds(old, copy, 50), 50);
            EXPECT_EQ(Peer(QStringLiteral("check"), copy), QStringLiteral("ok"));
            break;
        }
    }

    QString notices;
    switch (c.then) {
        case Then::Close: {
            const QString answer = program.Ask(QStringLiteral("close"));
            program.WaitForEnd();
            notices = QStringLiteral("notices") + answer.mid(6);  // "closed <notices>"
            break;
        }
        case Then::KillAfterCommit: {
            const QString answer = program.Ask(QStringLiteral("write 1"));
            if (gone) {
                EXPECT_TRUE(answer.startsWith(QLatin1String("failed 50 "))) << answer.toStdString();
                EXPECT_TRUE(answer.contains(QLatin1String("deleted or moved to another drive")))
                    << answer.toStdString();
            } else {
                EXPECT_EQ(answer, QStringLiteral("stored 51"));
                afterwards = 1;
            }
            notices = program.Ask(QStringLiteral("notices"));
            program.Kill();
            break;
        }
        case Then::Restart: {
            EXPECT_EQ(program.Ask(QStringLiteral("look")), QStringLiteral("looked"));
            notices = program.Ask(QStringLiteral("notices"));
            program.Kill();
            if (c.change == WithReader::CopyThenUnlink) break;
            MovePeer again(now);
            EXPECT_EQ(again.Ask(QStringLiteral("write 2")), QStringLiteral("stored 2"));
            afterwards = 2;
            again.Ask(QStringLiteral("close"));
            again.WaitForEnd();
            break;
        }
        case Then::OpenNewNameFirst:
            FAIL() << "not a case of this table";
    }

    // Every row the program stored is in the file where it is now, or in the copy the notice names.
    const QString oldCanonical = QFileInfo(root).canonicalFilePath() + QStringLiteral("/SMSVantor.db");
    switch (c.change) {
        case WithReader::RenameThenSqlite: {
            // The other program used the file without the rows the reader kept: they are in the copy.
            const QString saved =
                SavedCopyIn(notices, QStringLiteral("notices moved:") + oldCanonical + QLatin1Char('>') +
                                         QFileInfo(now).canonicalFilePath() + QStringLiteral("|incomplete|saved="));
            EXPECT_EQ(CountRows(saved), 50);
            EXPECT_EQ(Peer(QStringLiteral("check"), saved), QStringLiteral("ok"));
            EXPECT_EQ(CountRows(now), 10 + theirs + afterwards);
            break;
        }
        case WithReader::CopyThenUnlink: {
            const QString saved =
                SavedCopyIn(notices, QStringLiteral("notices deleted:") + oldCanonical + QStringLiteral(">|saved="));
            EXPECT_EQ(CountRows(saved), 50);
            EXPECT_EQ(Peer(QStringLiteral("check"), saved), QStringLiteral("ok"));
            EXPECT_EQ(CountRows(now), 10) << "the moved file lacks what the reader kept from it";
            break;
        }
        case WithReader::BareCopy:
            EXPECT_EQ(notices, QStringLiteral("notices"));
            EXPECT_EQ(CountRows(now), 50 + afterwards);
            break;
        case WithReader::ReplaceByRename: {
            // The restored file reads as itself, not through the program's log that the reader keeps
            // from being emptied; the program's rows are all in the copy.
            const QString saved =
                SavedCopyIn(notices, QStringLiteral("notices deleted:") + oldCanonical + QStringLiteral(">|saved="));
            EXPECT_EQ(CountRows(saved), 50);
            EXPECT_EQ(Peer(QStringLiteral("check"), saved), QStringLiteral("ok"));
            EXPECT_EQ(CountRows(now), 3 + afterwards);
            break;
        }
    }
    EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
    if (!restored) return;
    // Another program writes to it, still beside the reader, and again once the reader has ended.
    EXPECT_EQ(Peer(QStringLiteral("write"), now, QStringLiteral("theirs")).toLongLong(), 4 + afterwards);
    EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
    reader.Release();
    EXPECT_EQ(Peer(QStringLiteral("write"), now, QStringLiteral("theirs")).toLongLong(), 5 + afterwards);
    EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
}

class DatabaseMoveWithAReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(DatabaseMoveWithAReader, EveryStoredRowIsInTheFileWhereItIsNowOrInTheCopyNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RunReaderCase(GetParam(), dir.path(), {});
}

std::vector<ReaderCase> ReaderCases() {
    const std::pair<WithReader, const char*> changes[] = {
        {WithReader::RenameThenSqlite, "RenameThenSqlite"},
        {WithReader::CopyThenUnlink, "CopyUnlink"},
        {WithReader::BareCopy, "BareCopyIdle"},
        {WithReader::ReplaceByRename, "ReplaceByRename"},
    };
    const std::pair<Then, const char*> thens[] = {
        {Then::Close, "ThenClose"}, {Then::KillAfterCommit, "ThenKill"}, {Then::Restart, "ThenRestart"}};
    return Crossed<ReaderCase>(changes, thens);
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseMoveWithAReader, ::testing::ValuesIn(ReaderCases()), CaseName());

// The program idle while another program's reader holds its last commits in the log, and the file
// renamed: the program notices by itself and takes the log along at once, so that a program
// opening the file by its new name reads those rows and writes on after them.
TEST(DatabaseMoveWithAReaderIdle, TheLogGoesWithTheRenamedFileBeforeAnotherProgramWritesThere) {
    QTemporaryDir dir;
    const QString old = dir.path() + QStringLiteral("/SMSVantor.db"), now = dir.path() + QStringLiteral("/New.db");
    dbtest::CreateSchemaDatabase(old);
    MovePeer program(old);
    ASSERT_EQ(program.Ask(QStringLiteral("write 10")), QStringLiteral("stored 10"));
    ASSERT_EQ(program.Ask(QStringLiteral("settle")), QStringLiteral("settled"));
    Reader reader(old);
    ASSERT_EQ(reader.Seen(), 10);
    ASSERT_EQ(program.Ask(QStringLiteral("write 40")), QStringLiteral("stored 50"));
    // The idle program has tried its checkpoint while the reader holds the rows back (and could not).
    ASSERT_EQ(program.Ask(QStringLiteral("idle 300")), QStringLiteral("idled"));
    ASSERT_EQ(::rename(QFile::encodeName(old).constData(), QFile::encodeName(now).constData()), 0);
    QString notices;
    for (int attempt = 0; attempt < 1200 && notices.isEmpty(); ++attempt) {
        if (attempt > 0) QThread::msleep(50);
        notices = program.Ask(QStringLiteral("notices")).mid(8);
    }
    EXPECT_EQ(notices, QStringLiteral("moved:") + QFileInfo(dir.path()).canonicalFilePath() +
                           QStringLiteral("/SMSVantor.db>") + QFileInfo(now).canonicalFilePath());
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("-wal")));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Peer(QStringLiteral("write"), now, QStringLiteral("theirs")).toLongLong(), 50 + i);
    reader.Release();
    EXPECT_EQ(program.Ask(QStringLiteral("write 2")), QStringLiteral("stored 52"));
    program.Ask(QStringLiteral("close"));
    program.WaitForEnd();
    EXPECT_EQ(CountRows(now), 55);
    EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
}

// mv to another file system: a tmpfs mounted in a private mount namespace, mv itself.
TEST(DatabaseMoveToAnotherFileSystem, EveryStoredRowIsInTheMovedFile) {
    testfs::RunAlone(QStringLiteral("DatabaseMoveToAnotherFileSystem.DISABLED_Inside"), 64 * 1024 * 1024);
}

TEST(DatabaseMoveToAnotherFileSystem, DISABLED_Inside) {
    const QString other = testfs::Folder();
    ASSERT_FALSE(other.isEmpty());
    const auto mv = [&](const QString& from, const QString& to) {
        // The moved file lands on the other file system, at the name the table expects a copy.
        const QString target = other + QStringLiteral("/Moved.db");
        QFile::remove(target);
        ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {from, target}), 0);
        ASSERT_TRUE(QFile::link(target, to));
    };
    for (const Then then : {Then::Close, Then::KillAfterCommit, Then::OpenNewNameFirst, Then::Restart}) {
        SCOPED_TRACE(static_cast<int>(then));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        RunCase({Change::CopyThenUnlink, then, "mv"}, dir.path(), mv);
    }
    // With another program's reader holding the last commits in the log.
    for (const Then then : {Then::Close, Then::KillAfterCommit, Then::Restart}) {
        SCOPED_TRACE(static_cast<int>(then));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        RunReaderCase({WithReader::CopyThenUnlink, then, "mv"}, dir.path(), mv);
    }
}

// Another database renamed over the name right after a commit, while the program's log still holds
// frames the file has taken (the idle program has not emptied it yet): the program's next write is
// refused, the copy holds its rows, and its log is emptied then, so that after a crash the
// database in its place opens as itself, not as the program's rows read through that log.
TEST(DatabaseReplacedByRename, TheFileInItsPlaceTakesNothingOfTheLogAfterACrash) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.path() + QStringLiteral("/SMSVantor.db");
    const QString other = dir.path() + QStringLiteral("/Other.db");
    dbtest::CreateSchemaDatabase(old);
    dbtest::CreateSchemaDatabase(other);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(dbtest::CommitFromAnotherProcess(other, "other"), i + 1);
    MovePeer program(old);
    ASSERT_EQ(program.Ask(QStringLiteral("write 50")), QStringLiteral("stored 50"));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(old).constData()), 0);
    const QString answer = program.Ask(QStringLiteral("write 1"));
    EXPECT_TRUE(answer.startsWith(QLatin1String("failed 50 "))) << answer.toStdString();
    const QString notices = program.Ask(QStringLiteral("notices"));
    program.Kill();
    const QString oldCanonical = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/SMSVantor.db");
    const QString saved = SavedCopyIn(notices, QStringLiteral("notices deleted:") + oldCanonical + QStringLiteral(">|saved="));
    EXPECT_EQ(CountRows(saved), 50);
    EXPECT_EQ(CountRows(old), 3);
    EXPECT_EQ(Peer(QStringLiteral("check"), old), QStringLiteral("ok"));
}

// A backup renamed over the name while a Send's batch goes to the gateway (its commit made durable
// and kept, the program's log not empty, no write to come before the batch ends): the program's log
// leaves the name by itself at once, so that the restored file reads as itself after a crash right
// then, and after another program's write; the program's rows are in the copy beside it.
TEST(DatabaseReplacedByRename, DuringASendTheLogLeavesTheNameBeforeTheNextBatch) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.path() + QStringLiteral("/SMSVantor.db");
    const QString backup = dir.path() + QStringLiteral("/Backup.db");
    dbtest::CreateSchemaDatabase(old);
    dbtest::CreateSchemaDatabase(backup);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(dbtest::CommitFromAnotherProcess(backup, "backup"), i + 1);
    MovePeer program(old);
    ASSERT_EQ(program.Ask(QStringLiteral("write 10")), QStringLiteral("stored 10"));
    ASSERT_EQ(program.Ask(QStringLiteral("sending")), QStringLiteral("stored 50"));
    ASSERT_GT(QFileInfo(old + QStringLiteral("-wal")).size(), 0);
    ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(old).constData()), 0);
    // The program's event loop runs (the batch's exchange) and it makes its copy; the bound only
    // ends a test of a layer that never looks.
    const auto copies = [&] {
        return QDir(dir.path()).entryList({QStringLiteral("SMSVantor.saved-*.db")}, QDir::Files);
    };
    for (int attempt = 0; attempt < 1200 && copies().isEmpty(); ++attempt) QThread::msleep(50);
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("-shm")));
    program.Kill();
    EXPECT_EQ(CountRows(old), 3);
    EXPECT_EQ(Peer(QStringLiteral("check"), old), QStringLiteral("ok"));
    EXPECT_EQ(Peer(QStringLiteral("write"), old, QStringLiteral("theirs")).toLongLong(), 4);
    EXPECT_EQ(Peer(QStringLiteral("check"), old), QStringLiteral("ok"));
    const QStringList saved = copies();
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    EXPECT_EQ(CountRows(dir.filePath(saved.front())), 50);
    EXPECT_EQ(Peer(QStringLiteral("check"), dir.filePath(saved.front())), QStringLiteral("ok"));
}

// The idle program (its log emptied) and a backup renamed over the name; another program opens the
// restored file and writes, keeping its connection, before the program looks: the log that program
// writes through is the restored file's now. The program leaves it where it is (and says that no
// copy could be made), so that the restored file reads with that program's rows while it writes and
// after the program has closed.
TEST(DatabaseReplacedByRename, AnotherProgramsLogOfTheRestoredFileStaysWithIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.path() + QStringLiteral("/SMSVantor.db");
    const QString backup = dir.path() + QStringLiteral("/Backup.db");
    dbtest::CreateSchemaDatabase(old);
    dbtest::CreateSchemaDatabase(backup);
    {
        // A copy of a database of the program's: in WAL mode, as the program keeps it.
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(backup).constData(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle, "pragma journal_mode=wal", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(dbtest::CommitFromAnotherProcess(backup, "backup"), i + 1);
    MovePeer program(old);
    ASSERT_EQ(program.Ask(QStringLiteral("write 10")), QStringLiteral("stored 10"));
    ASSERT_EQ(program.Ask(QStringLiteral("settle")), QStringLiteral("settled"));
    ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(old).constData()), 0);
    QProcess writer;
    writer.start(QStringLiteral(DB_PEER_PROGRAM), {QStringLiteral("writehold"), old, QStringLiteral("theirs")});
    ASSERT_TRUE(writer.waitForStarted(60000));
    for (int waits = 0; !writer.canReadLine() && waits < 60; ++waits) writer.waitForReadyRead(1000);
    ASSERT_EQ(writer.readLine().trimmed(), QByteArray("4"));
    EXPECT_EQ(program.Ask(QStringLiteral("look")), QStringLiteral("looked"));
    EXPECT_EQ(CountRows(old), 4);
    EXPECT_EQ(Peer(QStringLiteral("check"), old), QStringLiteral("ok"));
    const QString answer = program.Ask(QStringLiteral("close"));
    program.WaitForEnd();
    EXPECT_TRUE(answer.contains(QLatin1String("|problem=another program has written"))) << answer.toStdString();
    EXPECT_EQ(CountRows(old), 4);
    EXPECT_EQ(Peer(QStringLiteral("check"), old), QStringLiteral("ok"));
    writer.write("\n");
    EXPECT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(Peer(QStringLiteral("write"), old, QStringLiteral("theirs")).toLongLong(), 5);
    EXPECT_EQ(Peer(QStringLiteral("check"), old), QStringLiteral("ok"));
}

// The name goes between the commit hook's look and the log hook's (a move to another drive that
// lands just then): the commit stands, so the program reports it stored, the next write is refused,
// and the copy of what it held has exactly the rows it reported stored, for each kind of commit.
TEST(DatabaseMoveBetweenTheCommitLooks, TheCopyHoldsExactlyWhatWasReportedStored) {
    enum class Commit { Statement, Transaction, DurableInBackground };
    for (const Commit kind : {Commit::Statement, Commit::Transaction, Commit::DurableInBackground}) {
        SCOPED_TRACE(static_cast<int>(kind));
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/SMSVantor.db");
        dbtest::CreateSchemaDatabase(path);
        std::vector<db::Database::FileNameChange> told;
        db::Database::SetFileNameObserver([&](const db::Database::FileNameChange& change) { told.push_back(change); });
        struct Reset {
            ~Reset() {
                db::Connection::SetBetweenCommitLooksHook({});
                db::Database::SetFileNameObserver({});
            }
        } reset;
        long long stored = 0;
        {
            db::Database cur = db::Database::Open(path);
            const auto insert = [&] { cur.Execute(QStringLiteral("insert into Templates (Message) values ('row')")); };
            for (; stored < 10; ++stored) insert();
            bool moved = false;
            db::Connection::SetBetweenCommitLooksHook([&] {
                if (!moved) moved = ::unlink(QFile::encodeName(path).constData()) == 0;
            });
            EXPECT_NO_THROW({
                if (kind == Commit::Statement) {
                    insert();
                } else {
                    db::Transaction tx(
                        cur, kind == Commit::Transaction ? db::Durability::Normal : db::Durability::FullInBackground);
                    insert();
                    tx.Commit();
                }
                ++stored;
            });
            ASSERT_TRUE(moved);
            try {
                insert();
                ADD_FAILURE() << "a write to a deleted file was taken";
            } catch (const db::DbError& e) {
                EXPECT_TRUE(e.Description().contains(QLatin1String("deleted or moved to another drive")))
                    << e.Description().toStdString();
            }
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, db::Database::FileNameChange::Kind::Deleted);
        ASSERT_FALSE(told[0].savedPath.isEmpty()) << told[0].problem.toStdString();
        EXPECT_EQ(CountRows(told[0].savedPath), stored);
        EXPECT_EQ(Peer(QStringLiteral("check"), told[0].savedPath), QStringLiteral("ok"));
    }
}

// The copy of a deleted file is as readable as the database was: it has the database's own mode.
TEST(DatabaseDeletedWhileOpen, TheCopyHasTheDatabasesOwnMode) {
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/SMSVantor.db");
        dbtest::CreateSchemaDatabase(path);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        QString saved;
        db::Database::SetFileNameObserver(
            [&](const db::Database::FileNameChange& change) { saved = change.savedPath; });
        {
            db::Database cur = db::Database::Open(path);
            cur.Execute(QStringLiteral("insert into Templates (Message) values ('row')"));
            ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
            EXPECT_THROW(cur.Execute(QStringLiteral("insert into Templates (Message) values ('refused')")),
                         db::DbError);
        }
        db::Database::SetFileNameObserver({});
        ASSERT_FALSE(saved.isEmpty());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(CountRows(saved), 1);
    }
}

// mv to a slow drive (a USB stick): the file is copied in pieces while the program goes on
// committing into it as a Send does (each commit durable and checkpointed), then its name goes.
// The moved file may mix pages of before and after; the copy the program makes of what it held is
// whole and current: every row it reported stored, and sound.
TEST(DatabaseSlowMoveToAnotherDrive, TheSavedCopyIsWholeAndCurrent) {
    QTemporaryDir dir;
    const QString old = dir.path() + QStringLiteral("/SMSVantor.db");
    const QString moved = dir.path() + QStringLiteral("/stick/SMSVantor.db");
    dbtest::CreateSchemaDatabase(old);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("stick")));
    MovePeer program(old);
    ASSERT_EQ(program.Ask(QStringLiteral("fill 1000")), QStringLiteral("stored 1000"));
    ASSERT_EQ(program.Ask(QStringLiteral("settle")), QStringLiteral("settled"));
    program.Tell(QStringLiteral("send"));  // until a commit is refused
    {
        QFile in(old), out(moved);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (QByteArray piece = in.read(64 * 1024); !piece.isEmpty(); piece = in.read(64 * 1024)) {
            ASSERT_EQ(out.write(piece), piece.size());
            ASSERT_TRUE(out.flush());
            QThread::msleep(10);
        }
    }
    ASSERT_EQ(::unlink(QFile::encodeName(old).constData()), 0);
    const QString answer = program.Answer();
    ASSERT_TRUE(answer.startsWith(QLatin1String("failed "))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QLatin1String("deleted or moved to another drive"))) << answer.toStdString();
    const long long stored = StoredIn(answer);
    const QString saved = SavedCopyIn(program.Ask(QStringLiteral("notices")),
                                      QStringLiteral("notices deleted:") + QFileInfo(dir.path()).canonicalFilePath() +
                                          QStringLiteral("/SMSVantor.db>|saved="));
    program.Ask(QStringLiteral("close"));
    program.WaitForEnd();
    EXPECT_EQ(CountRows(saved), stored);
    EXPECT_EQ(Peer(QStringLiteral("check"), saved), QStringLiteral("ok"));
}

// A file not yet in WAL mode that another program keeps locked longer than an opening waits: the
// opening says that another program holds the database (a code of its own), not SQLite's bare
// "database is locked".
TEST(DatabaseOpenWhileAnotherProgramHoldsIt, ItSaysSoWithACodeOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/SMSVantor.db");
    dbtest::CreateSchemaDatabase(path);
    Reader reader(path);  // its read transaction keeps the file's shared lock
    ASSERT_EQ(reader.Seen(), 0);
    try {
        db::Database::Open(path);
        ADD_FAILURE() << "opened";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.Number(), db::err::FileInUse);
        EXPECT_TRUE(e.Description().contains(QLatin1String("is in use by another program")))
            << e.Description().toStdString();
        EXPECT_FALSE(e.Description().contains(QLatin1String("database is locked"))) << e.Description().toStdString();
    }
    reader.Release();
    EXPECT_NO_THROW(db::Database::Open(path));
}

// A bind mount of the file gives it a second name with one link: opened by both names in one
// process, the second is refused as a second hard link is, not left to SQLite's I/O error.
TEST(DatabaseSecondName, BindMountOfTheFileIsRefusedAsHardLinksAre) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.path() + QStringLiteral("/SMSVantor.db");
    const QString second = dir.path() + QStringLiteral("/Other.db");
    dbtest::CreateSchemaDatabase(first);
    dbtest::CreateSchemaDatabase(second);
    QProcess peer;
    // A mount namespace of its own, so that the mount goes with the process.
    peer.start(QStringLiteral("unshare"),
               {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                QStringLiteral(DB_MOVE_PEER), QStringLiteral("bind"), first, second});
    if (!peer.waitForStarted(60000)) GTEST_SKIP() << "unshare cannot be run here";
    ASSERT_TRUE(peer.waitForFinished(60000));
    const QString answer = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    if (answer.isEmpty() || answer.startsWith(QLatin1String("skip")))
        GTEST_SKIP() << "no mount here: " << answer.toStdString() << peer.readAllStandardError().toStdString();
    EXPECT_TRUE(answer.startsWith(QLatin1String("refused "))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QLatin1String("it has two names"))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QLatin1String("Keep one name of the file"))) << answer.toStdString();
    EXPECT_FALSE(answer.contains(QLatin1String("disk I/O error"))) << answer.toStdString();
}

}  // namespace
