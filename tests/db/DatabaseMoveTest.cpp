// A database file renamed, moved, given a second name and stripped of the first, or deleted while
// a program has it open. The program is another process (db_move_peer, the database layer with a
// recordset kept open as the windows keep theirs); the file is changed under it here, and then it
// closes normally, is killed right after its next commit, or first opens the file by its new name.
// Afterwards plain SQLite in a third process counts the rows in the file where it is now: every
// row the program reported as stored is there, the log beside the old name holds nothing, and a
// new database made at the old name takes nothing of them.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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

// Plain SQLite in another process: the Templates rows of the file; -1 when it cannot count them.
long long CountRows(const QString& path) {
    QProcess counter;
    counter.start(QStringLiteral(DB_PEER_PROGRAM), {QStringLiteral("count"), path});
    if (!counter.waitForFinished(60000) || counter.exitCode() != 0) return -1;
    return counter.readAllStandardOutput().trimmed().toLongLong();
}

long long StoredIn(const QString& answer) {
    return answer.section(QLatin1Char(' '), 1, 1).toLongLong();
}

enum class Change { Rename, MoveToFolder, LinkThenUnlink, Unlink };
enum class Then { Close, KillAfterCommit, OpenNewNameFirst };

struct Case {
    Change change;
    Then then;
    const char* name;
};

class DatabaseMove : public ::testing::TestWithParam<Case> {};

TEST_P(DatabaseMove, EveryStoredRowIsInTheFileWhereItIsNow) {
    const Case c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.path() + QStringLiteral("/SMSVantor.db");
    dbtest::CreateSchemaDatabase(old);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString now = c.change == Change::MoveToFolder ? dir.path() + QStringLiteral("/elsewhere/Moved.db")
                                                         : dir.path() + QStringLiteral("/Renamed.db");
    const bool deleted = c.change == Change::Unlink;

    MovePeer program(old);
    // More rows than one page of the file, and commits of both kinds.
    QString answer = program.Ask(QStringLiteral("write 50"));
    ASSERT_EQ(answer, QStringLiteral("stored 50"));
    long long stored = 50;

    switch (c.change) {
        case Change::Rename:
        case Change::MoveToFolder:
            ASSERT_EQ(::rename(QFile::encodeName(old).constData(), QFile::encodeName(now).constData()), 0);
            break;
        case Change::LinkThenUnlink:
            ASSERT_EQ(::link(QFile::encodeName(old).constData(), QFile::encodeName(now).constData()), 0);
            ASSERT_EQ(::unlink(QFile::encodeName(old).constData()), 0);
            break;
        case Change::Unlink:
            ASSERT_EQ(::unlink(QFile::encodeName(old).constData()), 0);
            break;
    }

    QString notices;
    switch (c.then) {
        case Then::Close:
            answer = program.Ask(QStringLiteral("close"));
            program.WaitForEnd();
            notices = answer;
            break;
        case Then::KillAfterCommit:
            answer = program.Ask(QStringLiteral("write 1"));
            if (deleted) {
                // Not stored, and not reported so.
                EXPECT_TRUE(answer.startsWith(QLatin1String("failed 50 "))) << answer.toStdString();
                EXPECT_TRUE(answer.contains(QLatin1String("deleted"))) << answer.toStdString();
            } else {
                ASSERT_EQ(answer, QStringLiteral("stored 51"));
            }
            stored = StoredIn(answer);
            notices = program.Ask(QStringLiteral("notices"));
            program.Kill();
            break;
        case Then::OpenNewNameFirst: {
            answer = program.Ask(QStringLiteral("open ") + (deleted ? old : now));
            if (deleted) {
                EXPECT_TRUE(answer.startsWith(QLatin1String("failed Could not find file"))) << answer.toStdString();
            } else {
                EXPECT_EQ(answer, QStringLiteral("opened ") + QFileInfo(now).canonicalFilePath());
            }
            answer = program.Ask(QStringLiteral("write 5"));
            EXPECT_TRUE(answer.startsWith(deleted ? QLatin1String("failed 50 ") : QLatin1String("stored 55")))
                << answer.toStdString();
            stored = StoredIn(answer);
            // Nothing is prepared on the connection any longer: from the next write on it works on
            // the file by its new name, with its log beside that name.
            EXPECT_EQ(program.Ask(QStringLiteral("release")), QStringLiteral("released"));
            // (A single statement this time, for a deleted file: refused at its commit.)
            answer = program.Ask(QStringLiteral("write 5"));
            stored = StoredIn(answer);
            if (deleted) {
                EXPECT_TRUE(answer.startsWith(QLatin1String("failed 50 "))) << answer.toStdString();
                EXPECT_TRUE(answer.contains(QLatin1String("deleted"))) << answer.toStdString();
            } else {
                EXPECT_EQ(answer, QStringLiteral("stored 60"));
                EXPECT_TRUE(QFileInfo::exists(now + QStringLiteral("-wal")));
            }
            answer = program.Ask(QStringLiteral("close"));
            program.WaitForEnd();
            notices = answer;
            break;
        }
    }

    // The user's notice: once, naming the old path, and the new one when there is one.
    const QString canonicalNow = deleted ? QString() : QFileInfo(now).canonicalFilePath();
    const QString expected = (deleted ? QStringLiteral("deleted:") : QStringLiteral("moved:")) +
                             QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/SMSVantor.db>") +
                             canonicalNow;
    EXPECT_TRUE(notices.endsWith(QLatin1Char(' ') + expected)) << notices.toStdString();

    // The log beside the old name holds nothing that a new file there could take.
    const QFileInfo oldLog(old + QStringLiteral("-wal"));
    EXPECT_TRUE(!oldLog.exists() || oldLog.size() == 0) << oldLog.size();
    if (!deleted) {
        EXPECT_EQ(CountRows(now), stored);
    }

    // A new database at the old name is a database of its own, and the moved one loses nothing.
    ASSERT_FALSE(QFileInfo::exists(old));
    dbtest::CreateSchemaDatabase(old);
    EXPECT_EQ(dbtest::CommitFromAnotherProcess(old, QStringLiteral("new file")), 1);
    EXPECT_EQ(CountRows(old), 1);
    if (!deleted) {
        EXPECT_EQ(CountRows(now), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseMove,
                         ::testing::Values(Case{Change::Rename, Then::Close, "RenameThenClose"},
                                           Case{Change::Rename, Then::KillAfterCommit, "RenameThenKill"},
                                           Case{Change::Rename, Then::OpenNewNameFirst, "RenameThenOpenNewName"},
                                           Case{Change::MoveToFolder, Then::Close, "MoveThenClose"},
                                           Case{Change::MoveToFolder, Then::KillAfterCommit, "MoveThenKill"},
                                           Case{Change::MoveToFolder, Then::OpenNewNameFirst, "MoveThenOpenNewName"},
                                           Case{Change::LinkThenUnlink, Then::Close, "LinkUnlinkThenClose"},
                                           Case{Change::LinkThenUnlink, Then::KillAfterCommit, "LinkUnlinkThenKill"},
                                           Case{Change::LinkThenUnlink, Then::OpenNewNameFirst,
                                                "LinkUnlinkThenOpenNewName"},
                                           Case{Change::Unlink, Then::Close, "UnlinkThenClose"},
                                           Case{Change::Unlink, Then::KillAfterCommit, "UnlinkThenKill"},
                                           Case{Change::Unlink, Then::OpenNewNameFirst, "UnlinkThenOpenOldName"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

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
