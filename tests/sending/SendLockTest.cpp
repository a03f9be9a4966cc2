// The Send lock between program instances, each a holder of the program's own code in a process of
// its own, reaching one database file by different names; a file with a second name; and the last
// second of the references as the database records it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <memory>
#include <optional>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "sending/SendLock.h"

using client::SendLock;

namespace {

// A second program instance that opens the database by a name and tries to take the Send lock;
// holding it, it keeps it until it is told to go.
class Instance {
public:
    explicit Instance(const QString& name, const QString& workingFolder = QString()) {
        if (!workingFolder.isEmpty()) process_.setWorkingDirectory(workingFolder);
        process_.start(QStringLiteral(SEND_LOCK_PEER), {name});
        if (!process_.waitForStarted(30000) || !process_.waitForReadyRead(30000)) {
            ADD_FAILURE() << "the second instance did not answer";
            return;
        }
        outcome_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Instance() { Go(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    // "Held", "Busy", "Failed <problem>" or "NotOpened <error>".
    const QString& Outcome() const { return outcome_; }
    // Lets the lock go and ends.
    void Go() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000)) process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
    QString outcome_;
};

qint64 UtcSecond(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

}  // namespace

TEST(SendLock, TwoInstancesNeverHoldItAtOnceWhateverNameReachesTheFile) {
    dbtest::TempDatabase tmp;
    const QString folder = tmp.Folder();
    ASSERT_TRUE(QFile::link(tmp.Path(), folder + "/shortcut.db"));
    ASSERT_TRUE(QFile::link(folder, folder + "/folder-link"));
    struct Name {
        const char* what;
        QString path;
        QString workingFolder;  // for a relative path
    };
    const Name names[] = {
        {"the same path", tmp.Path(), {}},
        {"a symbolic link to the file", folder + "/shortcut.db", {}},
        {"a path through a linked folder", folder + "/folder-link/SMSVantor.db", {}},
        {"a relative path", "SMSVantor.db", folder},
        {"a relative path with a detour", "../" + QFileInfo(folder).fileName() + "/./SMSVantor.db", folder},
    };
    for (const Name& name : names) {
        SCOPED_TRACE(name.what);
        {
            // The other instance holds it: this one, by the other name, finds it busy.
            Instance other(tmp.Path());
            ASSERT_EQ(other.Outcome(), "Held");
            // Whatever happens to files beside it (a user tidying the folder) changes nothing.
            for (const QString& side : QDir(folder).entryList({"SMSVantor.db?*"}, QDir::Files | QDir::Hidden)) {
                if (!side.endsWith("-wal") && !side.endsWith("-shm")) QFile::remove(folder + "/" + side);
            }
            const QString started = QDir::currentPath();
            if (!name.workingFolder.isEmpty()) QDir::setCurrent(name.workingFolder);
            db::Database database = db::Database::Open(name.path);
            QDir::setCurrent(started);
            EXPECT_EQ(SendLock::TryAcquire(database).Outcome(), SendLock::Result::Busy);
            other.Go();
            // Once the other has let it go (or ended), it is this one's, and the other instance
            // by that name finds it busy in turn; so does a second Send of this instance.
            SendLock mine = SendLock::TryAcquire(database);
            ASSERT_EQ(mine.Outcome(), SendLock::Result::Held);
            EXPECT_EQ(SendLock::TryAcquire(db::Database::Open(tmp.Path())).Outcome(), SendLock::Result::Busy);
            Instance again(name.path, name.workingFolder);
            EXPECT_EQ(again.Outcome(), "Busy");
        }
        // Nothing holds it now.
        Instance free(name.path, name.workingFolder);
        EXPECT_EQ(free.Outcome(), "Held");
    }
    // No file beside the database is needed for it.
    EXPECT_EQ(QDir(folder).entryList({"*.sendlock"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST(SendLock, AFileThatGotASecondNameSendsNothing) {
    dbtest::TempDatabase tmp;
    db::Database database = tmp.Open();
    const QString link = tmp.Folder() + "/copy-by-link.db";
    ASSERT_EQ(::link(QFile::encodeName(tmp.Path()).constData(), QFile::encodeName(link).constData()), 0);
    const SendLock lock = SendLock::TryAcquire(database);
    EXPECT_EQ(lock.Outcome(), SendLock::Result::Failed);
    EXPECT_TRUE(lock.Problem().contains("2 names (hard links)")) << lock.Problem().toStdString();
    // Another instance opens neither name.
    for (const QString& name : {link, tmp.Path()}) {
        Instance other(name);
        EXPECT_TRUE(other.Outcome().startsWith("NotOpened ") && other.Outcome().contains("hard links"))
            << other.Outcome().toStdString();
    }
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(SendLock::TryAcquire(database).Outcome(), SendLock::Result::Held);
}

TEST(SendLock, TheLastSecondIsTheDatabasesOwn) {
    dbtest::TempDatabase tmp;
    db::Database database = tmp.Open();
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(database), 0);

    // A file of an earlier build records none: its journal's newest reference tells, whatever
    // order the rows have; texts of another form are passed over.
    const char* references[] = {"31122029235959_7", "01012030000000_1", "15012030092030_12", "15012030092031",
                                "99999999999999_1", "3112203023595_1",  "garbage",           ""};
    for (const char* reference : references) {
        database.Execute("insert into SendJournal (sTransactionReferenceNumber) values (?)", {QString(reference)});
    }
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(database), UtcSecond(2030, 1, 15, 9, 20, 30));

    // What is stored counts, and only a later second replaces it; a second row with the key (a
    // file written by hand) does not hide the greatest.
    const qint64 stored = UtcSecond(2030, 1, 14, 0, 0, 0);
    {
        db::Transaction tx(database);
        SendLock::StoreUsedSecond(database, stored);
        tx.Commit();
    }
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(database), stored);
    SendLock::StoreUsedSecond(database, stored - 5);
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(database), stored);
    database.Execute("insert into Settings (SettingType, SettingValue) values ('lasttransactionreferencesecond', ?)",
                     {QString::number(stored + 100)});
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(database), stored + 100);
    SendLock::StoreUsedSecond(database, stored + 200);
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(database), stored + 200);
    // Rolled back with the rows of its transaction.
    {
        db::Transaction tx(database);
        SendLock::StoreUsedSecond(database, stored + 300);
    }
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(database), stored + 200);
    // The lock gives what the database records when it is taken.
    EXPECT_EQ(SendLock::TryAcquire(database).LastUsedSecond(), stored + 200);

    // A database that cannot tell it gives no lock (and leaves none held).
    database.Execute("alter table Settings rename to KeptSettings");
    database.Execute(
        "create view Settings as select 'LastTransactionReferenceSecond' as SettingType, "
        "abs(-9223372036854775807 - 1) as SettingValue");
    const SendLock refused = SendLock::TryAcquire(database);
    EXPECT_EQ(refused.Outcome(), SendLock::Result::Failed);
    EXPECT_TRUE(refused.Problem().contains("integer overflow")) << refused.Problem().toStdString();
    database.Execute("drop view Settings");
    database.Execute("alter table KeptSettings rename to Settings");
    EXPECT_EQ(SendLock::TryAcquire(database).Outcome(), SendLock::Result::Held);
}
