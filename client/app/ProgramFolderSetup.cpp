#include "ProgramFolderSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "DatabaseInstaller.h"
#include "foundation/EditionProfile.h"
#include "os/Folders.h"

namespace client {

QString ShippedFilesFolder(const QString& programFolder) {
    return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(SMSVANTOR_SHIPPED_FILES_FROM_PROGRAM)));
}

bool PrepareProgramFolder(const QString& commandLine, const QString& shippedFolder, QString& error) {
    if (!commandLine.isEmpty() && commandLine != QLatin1String("DESIGNMODE")) return true;
    const QDir folder(os::ProgramFolder());
    const QString database = folder.filePath(QString::fromLatin1(edition::kDefaultDatabaseFile));
    // Anything at the database's place, even a broken link, is the user's: the start-up opens it.
    const QFileInfo existing(database);
    if (existing.exists() || existing.isSymLink()) return true;

    if (!folder.mkpath(QStringLiteral("Images"))) {
        error = QStringLiteral("Cannot create the program folder '%1'.").arg(folder.path());
        return false;
    }
    // The hosts files first: a database is made last, so that a failed start is tried again.
    const QDir shipped(shippedFolder);
    const QStringList hostsFiles =
        shipped.entryList({QStringLiteral("smshosts*.txt")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : hostsFiles) {
        const QString target = folder.filePath(name);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        if (!QFile::copy(shipped.filePath(name), target)) {
            error = QStringLiteral("Cannot copy the hosts file '%1' into the program folder '%2'.")
                        .arg(shipped.filePath(name), folder.path());
            return false;
        }
        // The copy keeps the installation's mode, which may be read-only; the copy is the user's.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        const QString providers = QFileInfo::exists(QString::fromLatin1(install::kDefaultProvidersFile))
                                      ? QString::fromLatin1(install::kDefaultProvidersFile)
                                      : QString();
        install::CreateInstallationDatabase(database, providers);
    } catch (const std::exception& e) {
        // A second start at the same moment may have made it first.
        if (QFileInfo::exists(database)) return true;
        error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

}  // namespace client
