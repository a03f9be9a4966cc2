/*
 * Exercises os::KeyFileDataProtection: the texts it protects, the key file it makes on demand, and
 * what it does when that file is missing, damaged, renewed or cannot be written. Protect needs a
 * usable key or makes a missing one, Unprotect gives nothing when a value cannot be opened, and
 * RenewKey replaces whatever stands in the key's place. The fixture's tests work in folders of
 * their own under a temporary directory. The last two tests form a pair, where the first starts
 * the second by name on a file system small enough to fill.
 */
#include "os/DataProtection.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "../files/NotRegularFiles.h"
#include "../files/SmallFileSystem.h"
#include "vb/VbError.h"

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Builds the path and creates nothing, so a test can see whether the code under test makes the
    // folder.
    QString Folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(DataProtectionTest, RoundTripsTextsAndNeverShowsTheClearText) {
    os::KeyFileDataProtection protection(Folder("user"));
    for (const QString& clear :
         {QString(), QStringLiteral("secret"), QStringLiteral("Pässwörd ünd €"), QString(300, QLatin1Char('x'))}) {
        const QString stored = protection.Protect(clear);
        EXPECT_TRUE(stored.startsWith(QLatin1String("PROT1:"))) << stored.toStdString();
        EXPECT_TRUE(os::DataProtection::IsProtected(stored));
        // Every string contains the empty one, so the check makes sense for the other texts only.
        if (!clear.isEmpty()) {
            EXPECT_FALSE(stored.contains(clear));
        }
        const auto back = protection.Unprotect(stored);
        // Fatal, because the next line dereferences the value.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, clear);
    }
}

TEST_F(DataProtectionTest, EachProtectionUsesAFreshNonce) {
    os::KeyFileDataProtection protection(Folder("user"));
    // Both calls use the same key, so the difference comes from the nonce. Without it, equal
    // stored values would show that two texts are equal.
    EXPECT_NE(protection.Protect(QStringLiteral("same")), protection.Protect(QStringLiteral("same")));
}

TEST_F(DataProtectionTest, KeyFileIsMadeOnFirstProtectWithOwnerOnlyAccess) {
    // Neither a nor b exists yet, so Protect has to make the whole path.
    os::KeyFileDataProtection protection(Folder("a/b"));
    EXPECT_FALSE(QFile::exists(protection.KeyFilePath()));
    EXPECT_FALSE(protection.Unprotect(QStringLiteral("PROT1:AAAA")).has_value());
    EXPECT_FALSE(QFile::exists(protection.KeyFilePath()));  // reading never makes a key
    protection.Protect(QStringLiteral("x"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(protection.KeyFilePath()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // Read in a lambda so that the file is closed again before the second Protect.
    const QByteArray key = [&] {
        QFile f(protection.KeyFilePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    protection.Protect(QStringLiteral("y"));  // the key stays the same
    QFile f(protection.KeyFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), key);
}

TEST_F(DataProtectionTest, ValuesThatCannotBeOpenedGiveNothing) {
    os::KeyFileDataProtection mine(Folder("mine"));
    os::KeyFileDataProtection other(Folder("other"));
    const QString stored = mine.Protect(QStringLiteral("secret"));
    // Without a key of its own, other would fail for the missing key and not for the wrong one.
    other.Protect(QStringLiteral("make its key"));
    EXPECT_FALSE(other.Unprotect(stored).has_value()) << "another user's key";

    // Flip a bit in the decoded box: changing a base64 character could touch only padding bits.
    const QString mark = QStringLiteral("PROT1:");
    ASSERT_TRUE(stored.startsWith(mark));
    QByteArray box = QByteArray::fromBase64(stored.mid(mark.size()).toLatin1());
    ASSERT_FALSE(box.isEmpty());
    // The smallest change to the last byte must already be noticed. The check for an empty box
    // above keeps the index in range.
    box[box.size() - 1] = static_cast<char>(box[box.size() - 1] ^ 0x01);
    const QString tampered = mark + QString::fromLatin1(box.toBase64());
    const struct {
        const char* what;
        QString value;
    } cases[] = {
        {"tampered box", tampered},
        {"no mark", QStringLiteral("secret")},
        {"mark only", QStringLiteral("PROT1:")},
        {"not base64", QStringLiteral("PROT1:***")},
        {"too short", QStringLiteral("PROT1:") + QString::fromLatin1(QByteArray(20, 'k').toBase64())},
    };
    for (const auto& c : cases) EXPECT_FALSE(mine.Unprotect(c.value).has_value()) << c.what;

    // Comes last, because the cases above need the key in place to fail for their own reasons.
    QFile::remove(mine.KeyFilePath());
    EXPECT_FALSE(mine.Unprotect(stored).has_value()) << "key lost";
}

// What a crash or a user can leave in the key file's place. "Cannot be read" is a link to itself:
// file permissions do not stop a test that runs as root.
enum class Damage { WrongSize, CannotBeRead, Folder };

// Puts the damage at the key's path. The parent folder is made first, since the key folder need
// not exist before the first Protect.
void Damaged(const QString& path, Damage damage) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (damage) {
        case Damage::WrongSize: {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("short");
            break;
        }
        case Damage::CannotBeRead:
            // The target is the link's own bare name, taken relative to its folder, so opening it
            // runs in a circle and fails for root too.
            ASSERT_TRUE(QFile::link(QFileInfo(path).fileName(), path));
            break;
        case Damage::Folder:
            // The folder is given contents so that it cannot simply be removed as an empty one,
            // and so that a test can check that they survive.
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
            break;
    }
}

TEST_F(DataProtectionTest, AKeyFileThatCannotBeUsedIsReportedAndOnlyReplacedOnRequest) {
    for (Damage damage : {Damage::WrongSize, Damage::CannotBeRead, Damage::Folder}) {
        SCOPED_TRACE(static_cast<int>(damage));
        // A folder for each damage, k0 to k2, so no case meets what the one before left.
        const QString folder = Folder("k") + QString::number(static_cast<int>(damage));
        os::KeyFileDataProtection protection(folder);
        EXPECT_EQ(protection.CheckKey(), os::DataProtection::KeyState::Missing);
        Damaged(protection.KeyFilePath(), damage);
        EXPECT_EQ(protection.CheckKey(), os::DataProtection::KeyState::Unusable);
        EXPECT_EQ(protection.KeyLocation(), protection.KeyFilePath());
        // QDir::System is needed to list the link that leads nowhere; without it that case would
        // compare empty lists.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        try {
            protection.Protect(QStringLiteral("secret"));
            // Reached when Protect returns normally, which would mean a damaged key was used or
            // replaced unasked.
            ADD_FAILURE() << "no error";
        } catch (const os::KeyFileError& e) {
            EXPECT_EQ(e.Number(), vb::err::PathFileAccessError);
            EXPECT_EQ(e.KeyProblem(), os::KeyFileError::Problem::Unusable);
            EXPECT_EQ(e.Path(), protection.KeyFilePath());
        }
        EXPECT_FALSE(protection.Unprotect(QStringLiteral("PROT1:AAAA")).has_value());
        // Left as it was: nothing made, nothing replaced.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);

        protection.RenewKey();
        EXPECT_EQ(protection.CheckKey(), os::DataProtection::KeyState::Usable);
        const QFileInfo key(protection.KeyFilePath());
        // isFile follows links, so isSymLink is asked as well: the new key must stand in the
        // link's place and not behind it.
        EXPECT_TRUE(key.isFile() && !key.isSymLink());
        EXPECT_EQ(key.size(), 32);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(key.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const QString stored = protection.Protect(QStringLiteral("secret"));
        // A failed Unprotect turns into an empty string here, which fails the comparison without
        // dereferencing nothing.
        EXPECT_EQ(protection.Unprotect(stored).value_or(QString()), QStringLiteral("secret"));
        // No temporary file stays behind; a folder went aside with what it held.
        QStringList expected = {QStringLiteral("protection.key")};
        if (damage == Damage::Folder) {
            // entryList sorts by name, so the shorter name comes first in the expected list too.
            expected << QStringLiteral("protection.key.damaged");
            EXPECT_TRUE(QDir(folder + QStringLiteral("/protection.key.damaged/inside")).exists());
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), expected);
    }
}

TEST_F(DataProtectionTest, AKeyFileThatIsAPipeDeviceFolderOrTooLargeIsUnusableAtOnce) {
    os::KeyFileDataProtection protection(Folder("n"));
    // Protect is not called in this test, so the folder must be made by hand.
    ASSERT_TRUE(QDir().mkpath(Folder("n")));
    const QString path = protection.KeyFilePath();
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        // 33 is one byte more than the 32 of a key, the smallest size that is too large.
        testfiles::Make(c.kind, path, 33);
        // Set up before the key is read, since opening a pipe that has no writer can block.
        testfiles::Watchdog watchdog(path);
        EXPECT_EQ(protection.CheckKey(), os::DataProtection::KeyState::Unusable);
        EXPECT_FALSE(protection.Unprotect(QStringLiteral("PROT1:AAAA")).has_value());
        EXPECT_FALSE(watchdog.Fired()) << "the key's reader waited on the pipe";
        testfiles::Remove(path);
    }
}

TEST_F(DataProtectionTest, ANewKeyReplacesTheOneBeforeAndFoldersGoAsideUnderFreeNames) {
    os::KeyFileDataProtection protection(Folder("r"));
    const QString stored = protection.Protect(QStringLiteral("secret"));
    // A key that works is replaced as well, and values protected with it can no longer be opened.
    protection.RenewKey();
    EXPECT_FALSE(protection.Unprotect(stored).has_value()) << "the earlier key is gone";
    QFile::remove(protection.KeyFilePath());
    Damaged(protection.KeyFilePath(), Damage::Folder);
    // Takes the first name for a folder moved aside, so the renewal must go on to .damaged.1 and
    // leave this one alone.
    QDir().mkpath(protection.KeyFilePath() + QStringLiteral(".damaged"));
    protection.RenewKey();
    EXPECT_TRUE(QDir(protection.KeyFilePath() + QStringLiteral(".damaged.1/inside")).exists());
    EXPECT_EQ(QFileInfo(protection.KeyFilePath()).size(), 32);
}

TEST_F(DataProtectionTest, AKeyFolderThatCannotBeMadeIsReported) {
    // A regular file where the parent folder should be: no folder can be made below it, not even
    // by root.
    QFile file(Folder("plain-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    os::KeyFileDataProtection protection(Folder("plain-file/SMSVantor"));
    // Protect and RenewKey both have to write a key here, and both must report the failure in the
    // same way.
    for (const auto& attempt : std::initializer_list<std::function<void()>>{
             [&] { protection.Protect(QStringLiteral("secret")); }, [&] { protection.RenewKey(); }}) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const os::KeyFileError& e) {
            EXPECT_EQ(e.KeyProblem(), os::KeyFileError::Problem::CannotWrite);
            EXPECT_EQ(e.Path(), protection.KeyFilePath());
        }
    }
}

TEST_F(DataProtectionTest, DefaultKeyFolderFollowsXdgConfigHome) {
    // The environment belongs to the whole process, so the value is kept and put back at the end
    // for the tests that follow.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(os::KeyFileDataProtection::DefaultKeyFolder(), dir.path() + QStringLiteral("/SMSVantor"));
    qunsetenv("XDG_CONFIG_HOME");
    // With the variable unset, the folder falls back to .config in the home directory.
    EXPECT_EQ(os::KeyFileDataProtection::DefaultKeyFolder(), QDir::homePath() + QStringLiteral("/.config/SMSVantor"));
    if (!saved.isEmpty()) qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace

// A key that cannot be written whole (a full disk) is reported and leaves nothing behind; the
// temporary file of a writer that ended on the way goes at the next write.
TEST(DataProtectionOnAFullDisk, AKeyIsWrittenWholeOrNotAtAll) {
    // The string must stay equal to the suite and name of the test below.
    testfs::RunAlone(QStringLiteral("DataProtectionOnAFullDisk.DISABLED_Inside"));
}

// The DISABLED_ prefix keeps it out of ordinary runs, where there is no small file system to fill.
TEST(DataProtectionOnAFullDisk, DISABLED_Inside) {
    const QString folder = testfs::Folder();
    ASSERT_FALSE(folder.isEmpty());
    os::KeyFileDataProtection protection(folder);
    // With no space left, the write of the key must fail.
    testfs::FillLeaving(folder, 0);
    try {
        protection.Protect(QStringLiteral("secret"));
        ADD_FAILURE() << "no error";
    } catch (const os::KeyFileError& e) {
        EXPECT_EQ(e.KeyProblem(), os::KeyFileError::Problem::CannotWrite);
    }
    // No empty or partial key may remain, as a later start would find it unusable.
    EXPECT_EQ(testfs::Entries(folder), QStringList());

    // Gives back 64 KiB, far more than a key of 32 bytes needs.
    testfs::FillLeaving(folder, 64 * 1024);
    {
        // The block closes the file, so its contents are on disk before Protect runs.
        QFile stale(folder + QStringLiteral("/.protection.key.writing-999999-1"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("half a key");
    }
    const QString stored = protection.Protect(QStringLiteral("secret"));
    EXPECT_EQ(protection.Unprotect(stored).value_or(QString()), QStringLiteral("secret"));
    // The key alone is left, so the write also removed the stale temporary file.
    EXPECT_EQ(testfs::Entries(folder), QStringList{QStringLiteral("protection.key")});
}
