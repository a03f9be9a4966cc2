/*
 * Checks the helpers that create folders, build file names, take paths apart, read dropped files
 * and look up values in key and value text, plus a recordset field test and the opening of web
 * addresses. File cases work in a temporary folder that is removed with its object, and the
 * recordset case opens a temporary database. Messages and opened addresses go to recorders instead
 * of the desktop. The address opener is a hook outside the test's own objects, so its test has to
 * reset it.
 */
#include "foundation/FileHelpers.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "FilePermissions.h"

#include "DbFixtures.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/ShellHelpers.h"
#include "support/FoundationFakes.h"
#include "vb/VbError.h"

namespace {

using namespace client;

// Leaves an empty file, closed when the QFile goes out of scope. A failed ASSERT in here ends only
// this helper; the calling test is marked as failed but runs on.
void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(FileHelpers, CreateDirectoryPathMakesOnlyMissingFolders) {
    QTemporaryDir tmp;
    const QString images = tmp.path() + QStringLiteral("/Program/Images");
    CreateDirectoryPath(images);
    EXPECT_TRUE(QDir(images).exists());
    CreateDirectoryPath(images + QLatin1Char('/'));  // again, with a trailing "/": nothing to do
    CreateDirectoryPath(tmp.path() + QStringLiteral("//Program//More"));
    EXPECT_TRUE(QDir(tmp.path() + QStringLiteral("/Program/More")).exists());

    Touch(tmp.path() + QStringLiteral("/file"));
    // A plain file stands where a folder is needed, so the folder below it can't be made and the
    // helper has to throw.
    EXPECT_THROW(CreateDirectoryPath(tmp.path() + QStringLiteral("/file/sub")), vb::VbError);
    // Mode bits do not hold back every user, root for one, so this part runs only where they
    // apply. Mode 0500 allows entering but not writing, and 0700 is set again so that the
    // temporary folder can be removed.
    if (testperm::FilePermissionsApply()) {
        const QString locked = tmp.path() + QStringLiteral("/locked");
        QDir().mkdir(locked);
        ::chmod(QFile::encodeName(locked).constData(), 0500);
        EXPECT_THROW(CreateDirectoryPath(locked + QStringLiteral("/sub")), vb::VbError);
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

TEST(FileHelpers, TimestampedNames) {
    const QDateTime at(QDate(2006, 3, 4), QTime(4, 3, 46));
    // The outer spaces go and the 14 digits of year to second come first: 4 March 2006, 4:03:46
    // gives 20060304040346. The next case shows that a space inside the name stays.
    EXPECT_EQ(GetTimestampedFileName(QStringLiteral("  logo.bmp "), at), QStringLiteral("20060304040346logo.bmp"));
    EXPECT_EQ(GetTimestampedFileName(QStringLiteral("a b"), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 9))),
              QStringLiteral("20241231235909a b"));
    // Without a time the digits can't be foretold, so only the length is checked: 14 digits and
    // one letter.
    EXPECT_EQ(GetTimestampedFileName(QStringLiteral("x")).size(), 15);
}

// The name is what follows the last "/", and the title ends at the first dot of it. "my.logo.bmp"
// therefore gives "my", not "my.logo", and ".hidden" gives an empty title.
TEST(FileHelpers, NamesAndTitlesOfPaths) {
    const struct {
        const char* path;
        const char* name;
        const char* title;
    } cases[] = {
        {"/home/u/Pictures/my.logo.bmp", "my.logo.bmp", "my"},
        {"logo.bmp", "logo.bmp", "logo"},
        {"/home/u/README", "README", "README"},
        {"/home/u/Pictures/", "", ""},
        {"/home/u/.hidden", ".hidden", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileNameFromPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.name)) << c.path;
        EXPECT_EQ(GetFileTitleFromPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.title)) << c.path;
    }
}

TEST(FileHelpers, DroppedFilesAndFolders) {
    QTemporaryDir tmp;
    const QString a = tmp.path() + QStringLiteral("/a.bmp");
    const QString b = tmp.path() + QStringLiteral("/b.mid");
    const QString folder = tmp.path() + QStringLiteral("/Pictures");
    Touch(a);
    Touch(b);
    Touch(tmp.path() + QStringLiteral("/.hidden"));
    QDir().mkdir(folder);
    ClientState state;
    state.Language = 1;
    state.ApplicationTitle = QStringLiteral("SMS Vantor 1.41");
    foundationtest::MessageRecorder messages;

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(tmp.path() + "/missing"),
                  QUrl::fromLocalFile(tmp.path() + "/.hidden"), QUrl(QStringLiteral("http://example.invalid/x.bmp")),
                  QUrl::fromLocalFile(b)});
    // The order of the drop is kept, every entry ends in CR LF, and a folder is marked by a
    // trailing "/". The missing file, the hidden one and the web link drop out without a message,
    // as long as something usable remains.
    EXPECT_EQ(GetDroppedFileList(state, &data, messages.Hook()),
              a + QStringLiteral("\r\n") + folder + QStringLiteral("/\r\n") + b + QStringLiteral("\r\n"));
    EXPECT_TRUE(messages.messages.empty());

    // Drops without a file list: text alone, and a picture dragged from a web page (its links).
    QMimeData text;
    text.setText(QStringLiteral("just text"));
    QMimeData links;
    links.setUrls({QUrl(QStringLiteral("http://example.invalid/x.bmp")), QUrl(QStringLiteral("https://a.invalid/y"))});
    links.setHtml(QStringLiteral("<img src=\"http://example.invalid/x.bmp\">"));
    // Web links alone count as no file list, just like plain text: the result is empty and one
    // message appears.
    for (QMimeData* none : {&text, &links}) {
        messages.messages.clear();
        EXPECT_EQ(GetDroppedFileList(state, none, messages.Hook()), QString());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, GetLanguageText(1, 741));
        EXPECT_EQ(messages.messages[0].caption, state.ApplicationTitle);
        EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
    }
}

TEST(FileHelpers, ValueFromKeyValueText) {
    // The lookup ignores case, and an empty value gives way to a later one, so "credits" finds 5.
    // In a line with two equals signs the middle part is both value and key: 262 belongs to
    // HomeOperatorkey and itself leads to x.
    const QString memo = QStringLiteral("A=1\r\nCredits=\r\nCredits=5\r\nHomeOperatorkey=262=x\r\nB==7");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"credits", "5"}, {"A", "1"}, {"a", "1"}, {"HOMEOPERATORKEY", "262"}, {"262", "x"}, {"missing", ""},
                 {"B", ""},        {"", "7"},  {"x", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetValueFromKeyValueText(memo, QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.key;
    }
    EXPECT_EQ(GetValueFromKeyValueText(QString(), QStringLiteral("A")), QString());
    // Lines end only at CR LF.
    EXPECT_EQ(GetValueFromKeyValueText(QStringLiteral("A=1\nB=2"), QStringLiteral("A")), QStringLiteral("1\nB"));
}

TEST(FileHelpers, RecordsetFieldExists) {
    dbtest::TempDatabase database;
    db::Recordset rs(database.Open(), QStringLiteral("select * from Phonebook"));
    EXPECT_TRUE(RecordsetFieldExists(rs, QStringLiteral("sNumber")));
    EXPECT_TRUE(RecordsetFieldExists(rs, QStringLiteral("SNUMBER")));
    EXPECT_FALSE(RecordsetFieldExists(rs, QStringLiteral("Number")));
    rs.Close();
    // A closed recordset answers false and does not throw, even for a field it had before.
    EXPECT_FALSE(RecordsetFieldExists(rs, QStringLiteral("sNumber")));
}

TEST(ShellHelpers, OpenURLInDefaultBrowserOpensWebAddressesOnly) {
    QList<QUrl> opened;
    // The opener captures the local list by reference, so it must not stay installed once this
    // test ends.
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(OpenURLInDefaultBrowser(QStringLiteral("http://www.example.invalid/home.asp?REF=39")));
    EXPECT_TRUE(OpenURLInDefaultBrowser(QStringLiteral("HTTPS://www.example.invalid/a")));
    EXPECT_TRUE(OpenURLInDefaultBrowser(QStringLiteral("www.example.invalid/b")));
    for (const char* refused : {"", "   ", "file:///etc/passwd", "ftp://example.invalid/", "javascript:alert(1)",
                                "http://", "/usr/bin/xterm"}) {
        EXPECT_FALSE(OpenURLInDefaultBrowser(QString::fromLatin1(refused))) << refused;
    }
    // Reset before the ASSERT below, which would leave the test early on a wrong count.
    SetUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://www.example.invalid/home.asp?REF=39"));
    // QUrl turns the scheme into lower case, so the address given as HTTPS reads https. The third
    // had no scheme and got http in front.
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened[2].toString(), QStringLiteral("http://www.example.invalid/b"));
}

}  // namespace
