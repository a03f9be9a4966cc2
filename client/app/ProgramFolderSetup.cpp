#include "ProgramFolderSetup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "DatabaseInstaller.h"
#include "db/OrphanedLog.h"
#include "foundation/EditionProfile.h"
#include "os/FileSystem.h"
#include "os/Folders.h"
#include "os/WholeFile.h"

namespace client {

QString ShippedFilesFolder(const QString& programFolder) {
    return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(SMSVANTOR_SHIPPED_FILES_FROM_PROGRAM)));
}

namespace {

// The record of the builds whose shipped hosts files the program folder has had, one identity a
// line: a build adds them once, so that a hosts file the user removed later stays removed.
constexpr char kShippedHostsRecord[] = ".shipped-hosts";
// A hosts file and the record each hold a few short lines.
constexpr qint64 kShippedFileReadLimit = 1024 * 1024;

// A build's identity as far as its hosts files go: where its shipped files lie and what they hold.
QByteArray ShippedHostsIdentity(const QDir& shipped, const QStringList& hostsFiles) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFileInfo(shipped.path()).canonicalFilePath().toUtf8());
    for (const QString& name : hostsFiles) {
        hash.addData(name.toUtf8() + '\0');
        // A regular file of a hosts file's size only (the component reads no other).
        const os::FileRead read = os::ReadRegularFile(shipped.filePath(name), kShippedFileReadLimit);
        if (read.Ok()) hash.addData(read.bytes);
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result().toHex();
}

// Puts a copy of the shipped file at target unless something has that name: the copy is
// written whole as a file without a name (os::WholeFileWriter), which takes the target's name
// only once it is complete and never replaces anything, so that a start at the same moment never
// sees half a file and never fails on the other's copy, and a start that ends on the way (killed,
// a full disk) leaves nothing behind. False with the reason in why when the copy cannot be made;
// true also when another start (or the user) was first.
bool CopyWhole(const QString& source, const QString& target, QString& why) {
    const os::FileRead in = os::ReadRegularFile(source, kShippedFileReadLimit);
    if (!in.Ok()) {
        why = os::FileReadFailureDescription(in.failure, kShippedFileReadLimit, in.error);
        return false;
    }
    struct stat st {};
    const mode_t shippedMode = ::stat(QFile::encodeName(source).constData(), &st) == 0 ? st.st_mode & 0777 : 0644;
    os::WholeFileWriter out(target, os::WholeFileWriter::Existing::Keep);
    // The copy is the user's: readable and writable by the owner whatever the installation's mode.
    out.SetMode(shippedMode | S_IRUSR | S_IWUSR);
    if (out.Open()) {
        out.write(in.bytes);
        install::WaitForStartsTogether(target);
        if (out.Commit()) return true;
    }
    if (out.Outcome().failure == os::WholeFileWriter::Failure::Exists) return true;
    why = out.ErrorText();
    return false;
}

// True for the name of a copy that an earlier build made under "<name>.copying-<pid>" before it
// took its name; pid is set to the process's number.
bool IsEarlierCopyName(const QString& name, pid_t& pid) {
    static const QLatin1String mark(".copying-");
    const qsizetype at = name.lastIndexOf(mark);
    if (at <= 0) return false;
    const QString digits = name.mid(at + mark.size());
    if (digits.isEmpty() || digits.size() > 9) return false;
    for (const QChar c : digits)
        if (!c.isDigit()) return false;
    pid = static_cast<pid_t>(digits.toLong());
    return pid > 0;
}

// Removes what starts that ended on the way left in the folder: the writer's temporary files that
// no running writer holds, and the copies of hosts files that an earlier build made under
// "<name>.copying-<pid>" whose process is no longer running.
void RemoveLeftOvers(const QDir& folder) {
    if (!folder.exists()) return;
    os::RemoveStaleTemporaryFiles(folder.path());
    for (const QString& name : folder.entryList({QStringLiteral("*.copying-*")}, QDir::Files | QDir::Hidden)) {
        pid_t pid = 0;
        if (!IsEarlierCopyName(name, pid)) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // its process (or one of that number) runs
        const QString path = folder.filePath(name);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(QFile::encodeName(path).constData());
    }
}

// Copies the shipped hosts files that the folder lacks; a file there (or a link, even a broken
// one) is the user's and stays. False with the reason in error when a copy fails.
bool CopyMissingHostsFiles(const QDir& shipped, const QStringList& hostsFiles, const QDir& folder, QString& error) {
    for (const QString& name : hostsFiles) {
        const QString target = folder.filePath(name);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        QString why;
        if (!CopyWhole(shipped.filePath(name), target, why)) {
            error = QStringLiteral("Cannot copy the hosts file '%1' into the program folder '%2': %3")
                        .arg(shipped.filePath(name), folder.path(), why);
            return false;
        }
    }
    return true;
}

// The record as it is: read only when it is a regular file (a pipe of that name would hold the
// start for good); one that cannot be read records nothing, and the files missing are added again.
os::FileRead ReadShippedHostsRecord(const QDir& folder) {
    return os::ReadRegularFile(folder.filePath(QString::fromLatin1(kShippedHostsRecord)), kShippedFileReadLimit);
}

bool Records(const QByteArray& record, const QByteArray& identity) {
    for (const QByteArray& line : record.split('\n')) {
        if (line.trimmed() == identity) return true;
    }
    return false;
}

bool ShippedHostsRecorded(const QDir& folder, const QByteArray& identity) {
    const os::FileRead read = ReadShippedHostsRecord(folder);
    return read.Ok() && Records(read.bytes, identity);
}

// Notes in the folder that this build's hosts files were added, once (best effort: without the
// note the next start adds what is missing again). Starts at the same moment take their turns, so
// that none adds a line another one has just added, nor writes over another build's new line.
void RecordShippedHosts(const QDir& folder, const QByteArray& identity) {
    const install::FolderNamingLock turn(folder.path());
    // Only onto a regular file (or a new one); written whole with the new line added, so that a
    // full disk leaves it as it was.
    const os::FileRead read = ReadShippedHostsRecord(folder);
    if (!read.Ok() && read.failure != os::FileReadFailure::Missing) return;
    if (Records(read.bytes, identity)) return;
    QByteArray record = read.bytes;
    if (!record.isEmpty() && !record.endsWith('\n')) record += '\n';
    os::WriteFileWhole(folder.filePath(QString::fromLatin1(kShippedHostsRecord)), record + identity + '\n');
}

}  // namespace

bool PrepareProgramFolder(const QString& commandLine, const QString& shippedFolder, QString& error) {
    const QDir folder(os::ProgramFolder());
    RemoveLeftOvers(folder);
    RemoveLeftOvers(QDir(folder.filePath(QStringLiteral("Images"))));
    const QDir shipped(shippedFolder);
    const QStringList hostsFiles =
        shipped.entryList({QStringLiteral("smshosts*.txt")}, QDir::Files | QDir::Readable, QDir::Name);
    const QByteArray identity = ShippedHostsIdentity(shipped, hostsFiles);

    const QString database = folder.filePath(QString::fromLatin1(edition::kDefaultDatabaseFile));
    // Anything at the database's place, even a broken link, is the user's: the start-up opens it.
    const QFileInfo existing(database);
    const bool makeDatabase = (commandLine.isEmpty() || commandLine == QLatin1String("DESIGNMODE")) &&
                              !existing.exists() && !existing.isSymLink();
    if (!makeDatabase) {
        // A folder made before this build (by an earlier one, the build tree's program or by
        // hand) gets the hosts files of this build that it lacks, once. A folder that cannot take
        // them stays as it is and the program starts all the same: they are tried again next time.
        if (hostsFiles.isEmpty() || !folder.exists() || ShippedHostsRecorded(folder, identity)) return true;
        QString ignored;
        if (CopyMissingHostsFiles(shipped, hostsFiles, folder, ignored)) RecordShippedHosts(folder, identity);
        return true;
    }

    // Made so that it survives a power cut: the database is made in it.
    if (!os::MakeFolderDurably(folder.filePath(QStringLiteral("Images")))) {
        error = QStringLiteral("Cannot create the program folder '%1'.").arg(folder.path());
        return false;
    }
    // The hosts files first: a database is made last, so that a failed start is tried again.
    if (!CopyMissingHostsFiles(shipped, hostsFiles, folder, error)) return false;
    if (!hostsFiles.isEmpty()) RecordShippedHosts(folder, identity);
    try {
        const QString providers = QFileInfo::exists(QString::fromLatin1(install::kDefaultProvidersFile))
                                      ? QString::fromLatin1(install::kDefaultProvidersFile)
                                      : QString();
        // In WAL mode already: the starts open it at once, and none may have to switch it.
        install::CreateInstallationDatabase(database, providers, install::NewDatabaseMode::Wal);
    } catch (const install::DatabaseExists&) {
        // A start at the same moment named its database first: that one is whole, and it is used.
        return true;
    } catch (const db::LogInUseError&) {
        throw;  // the caller words it in the user's language
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

}  // namespace client
