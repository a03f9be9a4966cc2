#include "os/WholeFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "../files/SmallFileSystem.h"

namespace {

using Existing = os::WholeFileWriter::Existing;
using Failure = os::WholeFileWriter::Failure;

using testfs::Content;
using testfs::Put;

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(WholeFile, WritesANewFileAndReplacesAnOldOneKeepingItsModeAndLink) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    const QByteArray big = Pattern(300 * 1024);  // more than the writer's buffer, in pieces
    {
        os::WholeFileWriter out(path);
        ASSERT_TRUE(out.Open());
        for (qsizetype at = 0; at < big.size(); at += 1000) ASSERT_GT(out.write(big.mid(at, 1000)), 0);
        EXPECT_FALSE(QFile::exists(path)) << "the name shows the file only once it is complete";
        ASSERT_TRUE(out.Commit()) << out.ErrorText().toStdString();
    }
    EXPECT_EQ(Content(path), big);
    EXPECT_EQ(testfs::Entries(dir.path()), QStringList{"report.txt"});

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.txt")));
    ASSERT_TRUE(os::WriteFileWhole(dir.filePath("link.txt"), "second").Ok());
    EXPECT_EQ(Content(path), "second");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_TRUE(QFileInfo(dir.filePath("link.txt")).isSymLink());
    EXPECT_EQ(testfs::Entries(dir.path()), (QStringList{"link.txt", "report.txt"}));
}

TEST(WholeFile, RefusesWhatItMustNotReplaceAndLeavesItAsItWas) {
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.txt");
    Put(kept, "old");
    const os::WholeFileWriter::Result exists = os::WriteFileWhole(kept, "new", Existing::Keep);
    EXPECT_EQ(exists.failure, Failure::Exists);
    EXPECT_EQ(Content(kept), "old");

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_EQ(os::WriteFileWhole(dir.filePath("folder"), "x").failure, Failure::NotRegular);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    EXPECT_EQ(os::WriteFileWhole(dir.filePath("pipe"), "x").failure, Failure::NotRegular);
    EXPECT_EQ(os::WriteFileWhole(dir.filePath("missing/file.txt"), "x").failure, Failure::Folder);
    EXPECT_EQ(testfs::Entries(dir.path()), (QStringList{"folder", "kept.txt", "pipe"}));

    // Two writers of one name that must not replace: the first to finish has it, whole.
    os::WholeFileWriter first(dir.filePath("once.txt"), Existing::Keep),
        second(dir.filePath("once.txt"), Existing::Keep);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    first.write("first");
    second.write("second");
    EXPECT_TRUE(second.Commit());
    EXPECT_FALSE(first.Commit());
    EXPECT_EQ(first.Outcome().failure, Failure::Exists);
    EXPECT_EQ(Content(dir.filePath("once.txt")), "second");
}

TEST(WholeFile, AWriterThatEndsEarlyLeavesNothingAndStaleTemporaryFilesGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    Put(path, "whole");
    // A process killed while it writes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        os::WholeFileWriter out(path);
        if (out.Open()) out.write(Pattern(200 * 1024));
        ::_exit(0);  // no commit, no destructor
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Content(path), "whole");
    EXPECT_EQ(testfs::Entries(dir.path()), QStringList{"state.json"});

    // Named temporary files (a file system without unnamed ones): one nobody holds goes, one a
    // writer holds stays, and files of other names stay.
    const QString stale = dir.filePath(".state.json.writing-4242-0"), held = dir.filePath(".state.json.writing-4243-0");
    Put(stale, "half");
    Put(held, "half");
    Put(dir.filePath(".state.json.writing-x"), "not ours");
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(os::RemoveStaleTemporaryFiles(dir.path()), 1);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(held));
    ::close(holder);
    // The next writer of the name sweeps what is left of its own.
    ASSERT_TRUE(os::WriteFileWhole(path, "next").Ok());
    EXPECT_FALSE(QFile::exists(held));
    EXPECT_EQ(testfs::Entries(dir.path()), (QStringList{".state.json.writing-x", "state.json"}));
}

// The name taken by a folder between the opening and the commit: the rename fails (EISDIR), is
// reported as such, and the temporary file goes.
TEST(WholeFile, ARenameThatFailsIsReportedAndLeavesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    os::WholeFileWriter out(path);
    ASSERT_TRUE(out.Open());
    out.write(Pattern(3000));
    ASSERT_TRUE(QDir(dir.path()).mkdir("report.txt"));
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.Outcome().failure, Failure::Rename);
    EXPECT_EQ(out.Outcome().error, EISDIR);
    EXPECT_TRUE(out.ErrorText().contains("could not take its name")) << out.ErrorText().toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(testfs::Entries(dir.path()), QStringList{"report.txt"});
}

// A sync of the file or of its folder, or a rename, that the system refuses (an I/O error), made to
// fail in a process of its own by the power-cut test library; also where the file system has no
// unnamed files. Each is reported; the earlier file stays, except after a failed sync of the
// folder, which comes once the new file has the name; no temporary file is left.
TEST(WholeFile, ASyncOrARenameThatFailsIsReported) {
    for (const char* fail : {"file-sync", "folder-sync", "rename", "tmpfile,file-sync", "tmpfile,rename"}) {
        SCOPED_TRACE(fail);
        QTemporaryDir dir;
        const QString folder = QFileInfo(dir.filePath("disk")).absoluteFilePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        Put(folder + "/report.txt", "earlier");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", POWERCUT_SHIM);
        env.insert("POWERCUT_ROOT", QFileInfo(folder).canonicalFilePath());
        env.insert("POWERCUT_LOG", dir.filePath("log"));
        env.insert("POWERCUT_FAIL", fail);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(
            QFile::symLinkTarget("/proc/self/exe"),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=WholeFile.DISABLED_ASyncOrARenameThatFailsInside"});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QByteArray output = run.readAll();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

TEST(WholeFile, DISABLED_ASyncOrARenameThatFailsInside) {
    const QString folder = qEnvironmentVariable("POWERCUT_ROOT"), fail = qEnvironmentVariable("POWERCUT_FAIL");
    ASSERT_FALSE(folder.isEmpty());
    const QString path = folder + "/report.txt", fresh = folder + "/fresh.txt";
    const os::WholeFileWriter::Result replaced = os::WriteFileWhole(path, Pattern(3000));
    const os::WholeFileWriter::Result made = os::WriteFileWhole(fresh, Pattern(3000), Existing::Keep);
    const bool sync = fail.endsWith("file-sync") || fail == "folder-sync";
    EXPECT_EQ(replaced.failure, sync ? Failure::Write : Failure::Rename);
    EXPECT_EQ(replaced.error, EIO);
    if (fail == "folder-sync") {
        EXPECT_EQ(Content(path), Pattern(3000));
        EXPECT_EQ(made.failure, Failure::Write);
        EXPECT_EQ(testfs::Entries(folder), (QStringList{"fresh.txt", "report.txt"}));
        return;
    }
    EXPECT_EQ(Content(path), "earlier");
    // A new name: taken by a link, not a rename (with unnamed files); a failed sync stops it too.
    if (sync) {
        EXPECT_EQ(made.failure, Failure::Write);
    }
    EXPECT_EQ(testfs::Entries(folder),
              made.Ok() ? QStringList({"fresh.txt", "report.txt"}) : QStringList{"report.txt"});
}

TEST(WholeFile, OnAFullDiskFailsAndKeepsTheEarlierFile) {
    testfs::RunAlone(QStringLiteral("WholeFile.DISABLED_OnAFullDiskInside"));
}

TEST(WholeFile, DISABLED_OnAFullDiskInside) {
    const QString folder = testfs::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const QString path = folder + "/report.txt";
    const QByteArray earlier = Pattern(6000);
    Put(path, earlier);
    testfs::FillLeaving(folder, 0);
    // 3,000 bytes fit the writer's buffer and fail only when it is written out; 300,000 fail on
    // the way; a replacement that fits writes whole.
    for (const qsizetype size : {qsizetype(3000), qsizetype(20000), qsizetype(300000)}) {
        SCOPED_TRACE(size);
        os::WholeFileWriter out(path);
        if (out.Open()) {
            out.write(Pattern(size));
            EXPECT_FALSE(out.Commit());
        }
        EXPECT_EQ(out.Outcome().failure, Failure::Write);
        EXPECT_EQ(out.Outcome().error, ENOSPC);
        EXPECT_EQ(Content(path), earlier);
        EXPECT_EQ(testfs::Entries(folder), QStringList{"report.txt"});
    }
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(os::WriteFileWhole(path, Pattern(4000)).Ok());
    EXPECT_EQ(Content(path), Pattern(4000));
}

}  // namespace
