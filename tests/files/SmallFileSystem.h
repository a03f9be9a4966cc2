#pragma once
// A nearly full file system for the tests of writers: a test of this program runs again, alone, in
// a private mount namespace of its own with a small tmpfs mounted at a folder, and its outcome is
// the outcome of the test that started it. Where no such namespace can be made (no privilege to
// mount), the starting test is skipped with a message. CI runs as root, where it can.
//
//   TEST(Writers, OnAFullDisk) { testfs::RunAlone("Writers.DISABLED_OnAFullDiskInside"); }
//   TEST(Writers, DISABLED_OnAFullDiskInside) {
//       const QString folder = testfs::Folder();   // the small file system
//       testfs::FillLeaving(folder, 4096);         // 4 KiB left
//       ...
//   }
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testfs {

inline constexpr const char* kFolderVariable = "SMSVANTOR_TEST_SMALL_FS";

// A file's bytes, "<unreadable>" when it cannot be read (so that a missing file never passes for an
// empty one).
inline QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes bytes to a file as a test's fixture.
inline void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The small file system's folder inside such a run; empty elsewhere.
inline QString Folder() {
    return qEnvironmentVariable(kFolderVariable);
}

// Runs the (disabled) test of this program named filter in a private mount namespace with a tmpfs
// of bytes at a fresh folder; the calling test fails when that run fails and is skipped when the
// namespace or the mount cannot be made.
inline void RunAlone(const QString& filter, qint64 bytes = 512 * 1024) {
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=4096"), QStringLiteral("tmpfs"), mountPoint.path()});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no private mount namespace with a tmpfs can be made here (unshare --mount, mount -t tmpfs): "
                     << probe.readAllStandardError().toStdString();

    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=%1,mode=0777 tmpfs \"$1\" && shift && exec \"$@\"").arg(bytes);
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFolderVariable), mountPoint.path());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
               QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), mountPoint.path(), self,
               QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(run.waitForFinished(10 * 60 * 1000)) << "the run on the small file system did not end";
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // A filter that matches nothing runs nothing: that is no pass.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Free bytes of the file system holding folder.
inline qint64 FreeBytes(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return -1;
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

// Fills the file system holding folder until about left bytes (whole pages) remain free, with a
// file ".filler" there.
inline void FillLeaving(const QString& folder, qint64 left) {
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/.filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray page(4096, 'f');
    while (::write(fd, page.constData(), static_cast<size_t>(page.size())) == page.size()) {
    }
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    const qint64 pages = (left + 4095) / 4096;
    ASSERT_EQ(::ftruncate(fd, std::max<qint64>(0, st.st_size / 4096 * 4096 - pages * 4096)), 0);
    ::close(fd);
}

// What the folder holds, without the filler.
inline QStringList Entries(const QString& folder) {
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(QStringLiteral(".filler"));
    return entries;
}

}  // namespace testfs
