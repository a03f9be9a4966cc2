/*
 * Checks existence queries against a real temporary folder, and the program and component folders
 * against environment variables. The second test changes the environment of the whole process step
 * by step, so each expectation depends on the settings made just before it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "os/FileSystem.h"
#include "os/Folders.h"

namespace {

// Makes an empty file. A failed ASSERT in here returns from this helper alone, and the calling
// test goes on.
void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(FileSystem, FileAndDirectoryExistence) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    Touch(dir + "/file.txt");
    Touch(dir + "/.hidden");
    QDir(dir).mkdir("sub");
    QDir(dir).mkdir(".hiddendir");

    // Names that begin with a dot answer false to both questions; a trailing slash is accepted
    // after a folder but not after a file.
    struct Case {
        QString path;
        bool file;
        bool directory;
    } cases[] = {
        {dir + "/file.txt", true, true},      // a file also answers DirectoryExists
        {dir + "/sub", false, true},
        {dir + "/sub/", false, true},
        {dir + "/file.txt/", false, false},
        {dir + "/.hidden", false, false},
        {dir + "/.hiddendir", false, false},
        {dir + "/missing", false, false},
        {dir + "/missing/deeper", false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::FileExists(c.path), c.file) << c.path.toStdString();
        EXPECT_EQ(os::DirectoryExists(c.path), c.directory) << c.path.toStdString();
    }
}

TEST(Folders, FollowEnvironment) {
    QTemporaryDir tmp;
    ::setenv("SMSVANTOR_HOME", qPrintable(tmp.path() + "/prog/"), 1);
    ::setenv("TELVIO112_HOME", qPrintable(tmp.path() + "/comp"), 1);
    // The slash that ends the variable's value is dropped.
    EXPECT_EQ(os::ProgramFolder(), tmp.path() + "/prog");
    EXPECT_EQ(os::ComponentFolder(), tmp.path() + "/comp");
    ::unsetenv("SMSVANTOR_HOME");
    ::unsetenv("TELVIO112_HOME");
    ::setenv("XDG_DATA_HOME", qPrintable(tmp.path()), 1);
    // With both variables unset, each folder is a subfolder of XDG_DATA_HOME.
    EXPECT_EQ(os::ProgramFolder(), tmp.path() + "/SMSVantor");
    EXPECT_EQ(os::ComponentFolder(), tmp.path() + "/telvio112");
    EXPECT_EQ(os::EnsureTrailingSlash("/a"), "/a/");
    EXPECT_EQ(os::EnsureTrailingSlash("/a/"), "/a/");
}
