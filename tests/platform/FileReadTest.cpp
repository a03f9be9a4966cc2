// The readers of a file by a fixed name or a user's choice: a regular file within the bound is
// read; a pipe, a device, a folder and a larger file are refused at once, without a byte read.
// The table holds the primitives and the readers of the program's own files by fixed name that
// read through them with a bound of their own (the record of saved copies).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "../files/NotRegularFiles.h"
#include "mainwindow/SavedCopyRecord.h"
#include "os/FileSystem.h"

namespace {

constexpr qint64 kBound = 1000;

QString Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

os::FileReadFailure Expected(testfiles::Kind kind) {
    switch (kind) {
        case testfiles::Kind::Folder:
            return os::FileReadFailure::Folder;
        case testfiles::Kind::OverLarge:
            return os::FileReadFailure::TooLarge;
        default:
            return os::FileReadFailure::NotRegular;
    }
}

struct Reader {
    const char* name;
    // The failure of the reader on the path, and the bytes it gave.
    std::function<os::FileReadFailure(const QString&, QByteArray&)> read;
    qint64 bound = kBound;
    // Where it reads in the folder (a file of the caller's choice by default), and a file of
    // exactly its bound that it reads whole (the bytes it gives back).
    std::function<QString(const QTemporaryDir&)> place = [](const QTemporaryDir& dir) {
        return dir.filePath(QStringLiteral("file.txt"));
    };
    std::function<QByteArray(qint64)> full = [](qint64 bound) { return QByteArray(bound, 'x'); };
};

// The record of saved copies at its fixed place under $XDG_CONFIG_HOME: what it gives back is each
// line it took, as "<database> TAB <copy> LF".
Reader SavedCopyRecordReader() {
    Reader reader{"the record of saved copies", [](const QString&, QByteArray& bytes) {
                      os::FileReadFailure failure = os::FileReadFailure::None;
                      for (const client::SavedCopyRecordLine& line : client::ReadSavedCopyRecord(&failure))
                          bytes += line.database.toUtf8() + '\t' + line.saved.copy.toUtf8() + '\n';
                      return failure;
                  }};
    reader.bound = client::kSavedCopyRecordBytes;
    reader.place = [](const QTemporaryDir& dir) {
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))).constData(), 1);
        const QString file = client::SavedCopyRecordFile();
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        return file;
    };
    // As many lines as the record keeps, each with names as long as the system's, filling the bound.
    reader.full = [](qint64 bound) {
        QByteArray bytes;
        const qint64 lines = client::kSavedCopyRecordLines;
        for (qint64 i = 0; i < lines; ++i) {
            const qint64 length = (bound - bytes.size()) / (lines - i);
            const QByteArray copy = "/copy" + QByteArray::number(i);
            bytes += '/' + QByteArray(length - copy.size() - 3, 'a') + '\t' + copy + '\n';
        }
        return bytes;
    };
    return reader;
}

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers{
        {"ReadRegularFile",
         [](const QString& path, QByteArray& bytes) {
             os::FileRead r = os::ReadRegularFile(path, kBound);
             bytes = r.bytes;
             return r.failure;
         }},
        {"OpenRegularFile",
         [](const QString& path, QByteArray& bytes) {
             QFile file;
             const os::FileReadFailure failure = os::OpenRegularFile(file, path, kBound);
             if (failure == os::FileReadFailure::None) bytes = file.readAll();
             return failure;
         }},
        {"CheckRegularFile", [](const QString& path, QByteArray&) { return os::CheckRegularFile(path, kBound); }},
        {"CheckRegularFileByName",
         [](const QString& path, QByteArray&) { return os::CheckRegularFileByName(path, kBound); }},
        SavedCopyRecordReader(),
    };
    return readers;
}

TEST(FileRead, EveryReaderRefusesWhatIsNoRegularFileWithinTheBound) {
    QTemporaryDir dir;
    for (const Reader& reader : Readers()) {
        const QString path = reader.place(dir);
        for (const testfiles::Case& c : testfiles::Cases()) {
            SCOPED_TRACE(std::string(reader.name) + " on " + c.name);
            testfiles::Make(c.kind, path, reader.bound + 1);
            testfiles::Watchdog watchdog(path);
            QByteArray bytes;
            EXPECT_EQ(reader.read(path, bytes), Expected(c.kind));
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_FALSE(watchdog.Fired()) << "the reader waited on the pipe";
        }
        SCOPED_TRACE(reader.name);
        testfiles::Remove(path);
        QByteArray bytes;
        EXPECT_EQ(reader.read(path, bytes), os::FileReadFailure::Missing);
        // A file of exactly the bound is read whole.
        const QByteArray full = reader.full(reader.bound);
        ASSERT_EQ(full.size(), reader.bound);
        Write(path, full);
        EXPECT_EQ(reader.read(path, bytes), os::FileReadFailure::None);
        if (std::string(reader.name).rfind("Check", 0) != 0) {
            EXPECT_EQ(bytes, full);
        }
    }
}

TEST(FileRead, ALinkToARegularFileIsReadAndAHiddenNameCountsAsAName) {
    QTemporaryDir dir;
    const QString target = Write(dir.filePath(QStringLiteral(".target")), "abc");
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const os::FileRead read = os::ReadRegularFile(link, kBound);
    EXPECT_TRUE(read.Ok());
    EXPECT_EQ(read.bytes, "abc");
    EXPECT_EQ(os::ReadRegularFile(dir.filePath(QStringLiteral("none/file")), kBound).failure,
              os::FileReadFailure::Missing);
}

TEST(FileRead, TheStartOfALongerFileIsReadUpToTheCountAndOtherEntriesAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload.bin"));
    const QByteArray bytes = QByteArray(3000, 'a') + QByteArray(3000, 'b');
    Write(path, bytes);
    const os::FileRead start = os::ReadRegularFileStart(path, kBound);
    EXPECT_TRUE(start.Ok());
    EXPECT_EQ(start.bytes, bytes.left(kBound));
    EXPECT_EQ(os::ReadRegularFileStart(path, 10000).bytes, bytes);
    for (const testfiles::Case& c : testfiles::Cases()) {
        if (c.kind == testfiles::Kind::OverLarge) continue;  // a longer file is no failure here
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, 0);
        testfiles::Watchdog watchdog(path);
        const os::FileRead read = os::ReadRegularFileStart(path, kBound);
        EXPECT_EQ(read.failure, Expected(c.kind));
        EXPECT_TRUE(read.bytes.isEmpty());
        EXPECT_FALSE(watchdog.Fired());
    }
}

// What the size said when the file was opened does not bound the read: a file that has grown past
// the bound meanwhile is too large, not cut. The kernel's own files stand for one: regular files
// whose size reads 0 and that hold more. A read the system refuses is no "too large" either.
TEST(FileRead, AFileGrownPastTheBoundIsTooLargeAndAFailedReadIsUnreadable) {
    const QString grown = QStringLiteral("/proc/self/maps");
    ASSERT_EQ(QFileInfo(grown).size(), 0);
    ASSERT_TRUE(QFileInfo(grown).isFile());
    const os::FileRead all = os::ReadRegularFile(grown, 100);
    EXPECT_EQ(all.failure, os::FileReadFailure::TooLarge);
    EXPECT_TRUE(all.bytes.isEmpty());
    const os::FileRead start = os::ReadRegularFileStart(grown, 100);
    EXPECT_TRUE(start.Ok());
    EXPECT_EQ(start.bytes.size(), 100);

    // Reading a process's memory where nothing is mapped (its first bytes) fails with EIO.
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "ReadRegularFile" : "ReadRegularFileStart");
        const os::FileRead read = whole ? os::ReadRegularFile(QStringLiteral("/proc/self/mem"), kBound)
                                        : os::ReadRegularFileStart(QStringLiteral("/proc/self/mem"), kBound);
        EXPECT_EQ(read.failure, os::FileReadFailure::Unreadable);
        EXPECT_EQ(read.error, EIO);
        EXPECT_TRUE(read.bytes.isEmpty());
        EXPECT_TRUE(os::FileReadFailureDescription(read.failure, kBound, read.error).startsWith("it cannot be read ("));
    }
}

TEST(FileRead, FailuresAreDescribedWithTheBound) {
    EXPECT_TRUE(os::FileReadFailureDescription(os::FileReadFailure::None, kBound).isEmpty());
    EXPECT_TRUE(os::FileReadFailureDescription(os::FileReadFailure::TooLarge, kBound).contains(QStringLiteral("1000")));
    EXPECT_TRUE(
        os::FileReadFailureDescription(os::FileReadFailure::NotRegular, kBound).contains(QStringLiteral("regular")));
    EXPECT_TRUE(os::FileReadFailureDescription(os::FileReadFailure::Folder, kBound).contains(QStringLiteral("folder")));
}

}  // namespace
