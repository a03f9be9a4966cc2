#include "mainwindow/SavedCopyRecord.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QUrl>
#include <limits>
#include <utility>
#include <vector>

#include "os/DataProtection.h"
#include "os/FileSystem.h"
#include "os/WholeFile.h"

namespace client {
namespace {

// A record of a few lines: the newest ones are kept.
constexpr qint64 kRecordBytes = 64 * 1024;
constexpr size_t kRecordLines = 32;
// A database file may be as large as SQLite makes one.
constexpr qint64 kAnyDatabaseSize = std::numeric_limits<qint64>::max();

QString RecordFile() {
    return QDir(os::KeyFileDataProtection::DefaultKeyFolder()).filePath(QStringLiteral("saved-copies"));
}

// The name as the program has it open: its folder without links, and the file's own name.
QString FileName(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

bool IsRegularFile(const QString& path) {
    // By the name alone: SQLite opens it later (a descriptor closed here would drop its locks).
    return os::CheckRegularFileByName(path, kAnyDatabaseSize) == os::FileReadFailure::None;
}

struct Entry {
    QString database;
    SavedCopy saved;
};
using Entries = std::vector<Entry>;

// One line a copy: the database, the copy and where the database went (empty for a deletion),
// percent-encoded (a name may hold any character but "/" and NUL).
Entries ReadRecord() {
    Entries entries;
    const os::FileRead read = os::ReadRegularFile(RecordFile(), kRecordBytes);
    if (!read.Ok()) return entries;
    for (const QByteArray& line : read.bytes.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 2 && fields.size() != 3) continue;
        entries.push_back({QUrl::fromPercentEncoding(fields[0]),
                           {QUrl::fromPercentEncoding(fields[1]),
                            fields.size() == 3 ? QUrl::fromPercentEncoding(fields[2]) : QString()}});
    }
    return entries;
}

void WriteRecord(const Entries& entries) {
    QByteArray bytes;
    const size_t first = entries.size() > kRecordLines ? entries.size() - kRecordLines : 0;
    for (size_t i = first; i < entries.size(); ++i)
        bytes += QUrl::toPercentEncoding(entries[i].database) + '\t' + QUrl::toPercentEncoding(entries[i].saved.copy) +
                 '\t' + QUrl::toPercentEncoding(entries[i].saved.movedTo) + '\n';
    if (!QDir().mkpath(os::KeyFileDataProtection::DefaultKeyFolder())) return;
    os::WriteFileWhole(RecordFile(), bytes);
}

// The newest "<base>.saved-<date>-<time>[-n].<suffix>" beside the name (the names sort by time).
std::optional<QString> NewestCopyBeside(const QString& database) {
    const QFileInfo info(database);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QStringList names = info.dir().entryList({info.completeBaseName() + QStringLiteral(".saved-*") + suffix},
                                             QDir::Files | QDir::Hidden, QDir::Name);
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        const QString path = info.dir().filePath(*name);
        if (IsRegularFile(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

void RememberSavedCopy(const QString& database, const QString& copy, const QString& movedTo) {
    Entries entries = ReadRecord();
    const QString name = FileName(database);
    std::erase_if(entries, [&](const Entry& entry) { return entry.database == name; });
    entries.push_back({name, {copy, movedTo}});
    WriteRecord(entries);
}

std::optional<SavedCopy> SavedCopyFor(const QString& database) {
    const QString name = FileName(database);
    for (const Entry& entry : ReadRecord()) {
        if (entry.database == name && IsRegularFile(entry.saved.copy)) return entry.saved;
    }
    const QFileInfo info(name);
    if (info.exists() || info.isSymLink()) return std::nullopt;
    if (std::optional<QString> copy = NewestCopyBeside(name)) return SavedCopy{*copy, QString()};
    return std::nullopt;
}

void ForgetSavedCopy(const QString& database) {
    Entries entries = ReadRecord();
    const QString name = FileName(database);
    if (std::erase_if(entries, [&](const Entry& entry) { return entry.database == name; }) > 0) WriteRecord(entries);
}

}  // namespace client
