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
#include <unistd.h>

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "../files/SmallFileSystem.h"
#include "DbFixtures.h"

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
        process_.write((command + QLatin1Char('\n')).toUtf8());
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
    // More rows than one page of the file, and commits of both kinds.
    QString answer = program.Ask(QStringLiteral("write 50"));
    ASSERT_EQ(answer, QStringLiteral("stored 50"));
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
    static std::vector<std::string> names;
    std::vector<Case> cases;
    names.reserve(std::size(changes) * std::size(thens));
    for (const auto& [change, changeName] : changes)
        for (const auto& [then, thenName] : thens) {
            names.push_back(std::string(changeName) + thenName);
            cases.push_back({change, then, names.back().c_str()});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseMove, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// mv to another file system: a tmpfs mounted in a private mount namespace, mv itself.
TEST(DatabaseMoveToAnotherFileSystem, EveryStoredRowIsInTheMovedFile) {
    testfs::RunAlone(QStringLiteral("DatabaseMoveToAnotherFileSystem.DISABLED_Inside"), 64 * 1024 * 1024);
}

TEST(DatabaseMoveToAnotherFileSystem, DISABLED_Inside) {
    const QString other = testfs::Folder();
    ASSERT_FALSE(other.isEmpty());
    for (const Then then : {Then::Close, Then::KillAfterCommit, Then::OpenNewNameFirst, Then::Restart}) {
        SCOPED_TRACE(static_cast<int>(then));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        RunCase({Change::CopyThenUnlink, then, "mv"}, dir.path(), [&](const QString& from, const QString& to) {
            // The moved file lands on the other file system, at the name the table expects a copy.
            const QString target = other + QStringLiteral("/Moved.db");
            QFile::remove(target);
            ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {from, target}), 0);
            ASSERT_TRUE(QFile::link(target, to));
        });
    }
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

// A reader of another program kept some commits from the file (their checkpoint could not take
// them); the file moved afterwards: the program, closing, takes them to the file where it is now.
TEST(DatabaseMoveAfterAReader, RowsAReaderKeptInTheLogReachTheMovedFile) {
    QTemporaryDir dir;
    const QString old = dir.path() + QStringLiteral("/SMSVantor.db"), now = dir.path() + QStringLiteral("/New.db");
    dbtest::CreateSchemaDatabase(old);
    MovePeer program(old);
    ASSERT_EQ(program.Ask(QStringLiteral("write 10")), QStringLiteral("stored 10"));
    QProcess reader;
    reader.start(QStringLiteral(DB_PEER_PROGRAM), {QStringLiteral("hold"), old});
    ASSERT_TRUE(reader.waitForReadyRead(60000));
    ASSERT_EQ(reader.readLine().trimmed(), "10");
    ASSERT_EQ(program.Ask(QStringLiteral("write 50")), QStringLiteral("stored 60"));
    reader.write("\n");
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_LT(CountRows(QStringLiteral("file:") + old + QStringLiteral("?immutable=1")), 60)
        << "the reader kept them from the file";
    ASSERT_EQ(::rename(QFile::encodeName(old).constData(), QFile::encodeName(now).constData()), 0);
    EXPECT_EQ(program.Ask(QStringLiteral("close")).left(6), QStringLiteral("closed"));
    program.WaitForEnd();
    EXPECT_EQ(CountRows(now), 60);
    EXPECT_EQ(Peer(QStringLiteral("check"), now), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("-wal")));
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
