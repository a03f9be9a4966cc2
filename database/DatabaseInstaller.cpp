#include "DatabaseInstaller.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "SchemaSql.h"
#include "db/Database.h"
#include "db/OrphanedLog.h"
#include "db/Transaction.h"
#include "os/FileSystem.h"

namespace install {

namespace {

// The provider file is read only up to this (Debian's holds about 1 MB).
constexpr qint64 kProvidersFileReadLimit = 64LL * 1024 * 1024;

[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

struct NetworkRow {
    QString country;
    QString provider;
    int mcc = 0;
    int mnc = 0;
};

// The provider's name: the <name> without a language, else the first one.
QString ReadName(QXmlStreamReader& xml, QString& current, bool& haveUnqualified) {
    const bool qualified = xml.attributes().hasAttribute("xml:lang");
    const QString name = xml.readElementText().trimmed();
    if (current.isEmpty() || (!qualified && !haveUnqualified)) {
        if (!qualified) haveUnqualified = true;
        return name;
    }
    return current;
}

std::vector<NetworkRow> ReadProviders(const QString& path) {
    // A regular file only (a pipe would hold the tool for good), read in pieces by the XML reader
    // and never past the bound (Debian's file is about 1 MB).
    QFile file;
    int error = 0;
    if (const os::FileReadFailure failure = os::OpenRegularFile(file, path, kProvidersFileReadLimit, &error);
        failure != os::FileReadFailure::None) {
        Fail("Cannot read the provider file '" + path +
             "': " + os::FileReadFailureDescription(failure, kProvidersFileReadLimit, error));
    }
    QXmlStreamReader xml(&file);
    std::vector<NetworkRow> rows;
    QString countryCode, countryName, providerName;
    bool providerNameUnqualified = false;
    std::vector<std::pair<int, int>> networkIds;
    int depthProvider = -1;
    int depth = 0;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const auto name = xml.name();
            if (depth == 1) {
                if (name != QLatin1String("serviceproviders")) Fail("'" + path + "' is not a serviceproviders file.");
                sawRoot = true;
            } else if (name == QLatin1String("country") && depth == 2) {
                countryCode = xml.attributes().value("code").toString();
                const QLocale::Territory t = QLocale::codeToTerritory(countryCode);
                countryName = t == QLocale::AnyTerritory ? countryCode.toUpper() : QLocale::territoryToString(t);
            } else if (name == QLatin1String("name") && depth == 3) {
                const QString n = xml.readElementText().trimmed();
                if (!n.isEmpty()) countryName = n;
                --depth;
            } else if (name == QLatin1String("provider") && depth == 3) {
                depthProvider = depth;
                providerName.clear();
                providerNameUnqualified = false;
                networkIds.clear();
            } else if (name == QLatin1String("name") && depth == depthProvider + 1) {
                providerName = ReadName(xml, providerName, providerNameUnqualified);
                --depth;
            } else if (name == QLatin1String("network-id") && depthProvider > 0) {
                bool okMcc = false, okMnc = false;
                const int mcc = xml.attributes().value("mcc").toString().toInt(&okMcc);
                const int mnc = xml.attributes().value("mnc").toString().toInt(&okMnc);
                if (okMcc && okMnc) networkIds.emplace_back(mcc, mnc);
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("provider") && depth == depthProvider) {
                for (const auto& [mcc, mnc] : networkIds) rows.push_back({countryName, providerName, mcc, mnc});
                depthProvider = -1;
            }
            --depth;
        }
    }
    if (xml.hasError()) Fail("The provider file '" + path + "' is not valid XML: " + xml.errorString());
    if (!sawRoot) Fail("'" + path + "' is not a serviceproviders file.");
    return rows;
}

}  // namespace

QString SchemaSql() {
    return QString::fromUtf8(kSchemaSqlText);
}

namespace {

// The name a database is built at before it takes its own: in the same folder, so that the
// rename is atomic, and after the process, so that starts at the same moment build apart.
QString BuildName(const QString& path, qint64 pid) {
    return path + QStringLiteral(".creating-") + QString::number(pid);
}

// The files SQLite keeps beside a database while it is written.
constexpr const char* kBuildCompanions[] = {"-journal", "-wal", "-shm"};

void RemoveBuild(const QString& temp) {
    QFile::remove(temp);
    for (const char* companion : kBuildCompanions) QFile::remove(temp + QLatin1String(companion));
}

// Removes what builds of processes that have ended left behind (they were killed, or the power
// went), and this process's own earlier one: the file and its journal or log.
void RemoveStaleBuilds(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".creating-");
    const QDir folder = info.absoluteDir();
    for (QString name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        for (const char* companion : kBuildCompanions) {
            if (name.endsWith(QLatin1String(companion))) name.chop(qsizetype(std::strlen(companion)));
        }
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        if (pid == QCoreApplication::applicationPid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            RemoveBuild(folder.filePath(name));
    }
}

// Makes sure what was written to the file is on the disk.
bool Sync(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void Exec(sqlite3* handle, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &message);
    const QString error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    if (rc != SQLITE_OK) Fail(error);
}

void InsertNetworks(sqlite3* handle, const std::vector<NetworkRow>& rows) {
    sqlite3_stmt* insert = nullptr;
    int rc = sqlite3_prepare_v2(handle, "insert into Networks (ID, Country, Operator, MCC, MNC) values (?, ?, ?, ?, ?)",
                                -1, &insert, nullptr);
    int id = 0;
    for (const NetworkRow& r : rows) {
        if (rc != SQLITE_OK) break;
        const QByteArray country = r.country.left(255).toUtf8(), provider = r.provider.left(255).toUtf8();
        sqlite3_bind_int(insert, 1, ++id);
        sqlite3_bind_text(insert, 2, country.constData(), static_cast<int>(country.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, provider.constData(), static_cast<int>(provider.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, r.mcc);
        sqlite3_bind_int(insert, 5, r.mnc);
        rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(handle);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (rc != SQLITE_OK) Fail(QString::fromUtf8(sqlite3_errmsg(handle)));
}

// Builds the whole database at temp: the schema and the networks in one transaction, in the
// rollback journal mode, so that the file holds all of it once the handle is closed. Marked in WAL
// mode (NewDatabaseMode::Wal) it is switched before the handle closes, which empties its log into
// the file and removes it.
void Build(const QString& temp, const std::vector<NetworkRow>* networks, NewDatabaseMode mode) {
    sqlite3* handle = nullptr;
    const QByteArray file = QFile::encodeName(temp);
    const int rc = sqlite3_open_v2(file.constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    try {
        if (rc != SQLITE_OK) Fail(QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc)));
        Exec(handle, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN");
        Exec(handle, kSchemaSqlText);
        if (networks) InsertNetworks(handle, *networks);
        Exec(handle, "COMMIT");
        if (mode == NewDatabaseMode::Wal) Exec(handle, "PRAGMA journal_mode=WAL");
    } catch (...) {
        sqlite3_close_v2(handle);
        throw;
    }
    if (sqlite3_close(handle) != SQLITE_OK) Fail(QStringLiteral("the database could not be closed"));
    if (QFileInfo::exists(temp + QStringLiteral("-wal")))
        Fail(QStringLiteral("its log could not be emptied into the file"));
}

}  // namespace

// The lock is a file of its own in the folder, not the folder itself: another program (the gateway
// simulator serving the folder's hosts files) may hold a lock on the folder for as long as it runs.
// A holder removes the file before it lets the lock go, so that nothing is left in the folder; a
// waiter that then holds the lock of a file no longer named so tries again.
FolderNamingLock::FolderNamingLock(const QString& folder)
    : name_(QFile::encodeName(QDir(folder).filePath(QStringLiteral(".smsvantor-naming.lock")))) {
    const QString note = qEnvironmentVariable("SMSVANTOR_TEST_LOCK_WAIT_NOTE");
    for (int waited = 0; waited < 60000; waited += 10) {
        const int fd = ::open(name_.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // a folder that takes no file takes no database either: its rename says so
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat held {
            }, named{};
            if (::fstat(fd, &held) == 0 && ::lstat(name_.constData(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                fd_ = fd;
                return;
            }
            ::close(fd);  // its holder removed it meanwhile: the next one is the lock
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR) return;
        if (!note.isEmpty() && waited == 0) {
            QFile noted(note);
            noted.open(QIODevice::WriteOnly);
        }
        ::usleep(10000);
    }
}

FolderNamingLock::~FolderNamingLock() {
    if (fd_ < 0) return;
    ::unlink(name_.constData());
    ::close(fd_);
}

namespace {

bool NameTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// For tests of a slow step: with the variable set to the name of a file, makes "<file>.waiting"
// and waits (at most a minute) until that file exists.
void WaitForTestMark(const char* variable) {
    const QString mark = qEnvironmentVariable(variable);
    if (mark.isEmpty()) return;
    QFile waiting(mark + QStringLiteral(".waiting"));
    waiting.open(QIODevice::WriteOnly);
    waiting.close();
    for (int i = 0; i < 6000 && !QFileInfo::exists(mark); ++i) ::usleep(10000);
}

void CreateDatabase(const QString& path, const std::vector<NetworkRow>* networks, NewDatabaseMode mode) {
    const QFileInfo info(path);
    if (NameTaken(path)) throw DatabaseExists(path);
    if (!info.absoluteDir().exists()) Fail("The folder of '" + path + "' does not exist.");
    RemoveStaleBuilds(path);
    const QString temp = BuildName(path, QCoreApplication::applicationPid());
    try {
        Build(temp, networks, mode);
        if (!Sync(temp)) Fail(QStringLiteral("it cannot be written to the disk"));
    } catch (const std::runtime_error& e) {
        RemoveBuild(temp);
        Fail("Cannot create the database '" + path + "': " + QString::fromUtf8(e.what()));
    }
    WaitForTestMark("SMSVANTOR_TEST_AFTER_BUILD_WAIT_FOR");
    // Starts at the same moment (in tests) come this far together, then name their databases one
    // at a time.
    WaitForStartsTogether(path);
    const FolderNamingLock lock(info.absolutePath());
    // Looked at again: while the file was built another start (or program) may have named its
    // database here, and the log beside the name is then that database's.
    if (NameTaken(path)) {
        RemoveBuild(temp);
        throw DatabaseExists(path);
    }
    WaitForTestMark("SMSVANTOR_TEST_BEFORE_NAMING_WAIT_FOR");
    // A log left at the name by a database that had it before is not the new one's (a live
    // connection's log stays where it is, see db/OrphanedLog.h).
    std::vector<db::OrphanedLogSetAside> setAside;
    try {
        setAside = db::PutOrphanedLogsAside(path, false);
    } catch (const std::exception&) {
        RemoveBuild(temp);
        // The log of a database that another maker named meanwhile (one that went on without
        // the lock): that database is used.
        if (NameTaken(path)) throw DatabaseExists(path);
        throw;
    }
    // The complete file takes its name, never replacing anything there: a start at the same
    // moment that named its database first keeps it.
    const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(path);
    int renamed = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system that cannot rename so: a second name, then the first goes.
        renamed = ::link(from.constData(), to.constData());
        if (renamed == 0) ::unlink(from.constData());
    }
    if (renamed != 0) {
        const int error = errno;
        RemoveBuild(temp);
        db::TellOrphanedLogs(setAside);  // nobody used them: they were no database's
        if (error == EEXIST) throw DatabaseExists(path);
        Fail("Cannot create the database '" + path + "': " + QString::fromLocal8Bit(std::strerror(error)));
    }
    os::SyncFolder(info.absolutePath());
    db::TellOrphanedLogs(setAside);
    // Tests stop the process here, the moment the database has its name.
    if (qEnvironmentVariableIsSet("SMSVANTOR_TEST_KILL_WHEN_NAMED")) ::raise(SIGKILL);
}

}  // namespace

void WaitForStartsTogether(const QString& path) {
    const QString setting = qEnvironmentVariable("SMSVANTOR_TEST_STARTS_TOGETHER");
    const qsizetype colon = setting.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return;
    const QDir folder(setting.left(colon));
    const int count = setting.mid(colon + 1).toInt();
    const QString name = QFileInfo(path).fileName();
    QFile mark(folder.filePath(name + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())));
    if (!mark.open(QIODevice::WriteOnly)) return;
    mark.close();
    for (int i = 0; i < 60000 && folder.entryList({name + QStringLiteral(".*")}, QDir::Files).size() < count; ++i)
        ::usleep(1000);
}

DatabaseExists::DatabaseExists(const QString& path)
    : std::runtime_error(("'" + path + "' exists already; it is not overwritten.").toStdString()) {}

void CreateDatabaseFile(const QString& path) {
    CreateDatabase(path, nullptr, NewDatabaseMode::Rollback);
}

int ImportNetworks(const QString& databasePath, const QString& providersXmlPath) {
    const std::vector<NetworkRow> rows = ReadProviders(providersXmlPath);
    db::Database database = db::Database::Open(databasePath);
    db::Transaction tx(database);
    database.Execute("delete from Networks");
    int id = 0;
    for (const NetworkRow& r : rows) {
        database.Execute("insert into Networks (ID, Country, Operator, MCC, MNC) values (?, ?, ?, ?, ?)",
                         {++id, r.country.left(255), r.provider.left(255), r.mcc, r.mnc});
    }
    tx.Commit();
    return id;
}

int CreateInstallationDatabase(const QString& path, const QString& providersXmlPath, NewDatabaseMode mode) {
    // The provider file is read before the database is made, so a bad one leaves nothing.
    if (providersXmlPath.isEmpty()) {
        CreateDatabase(path, nullptr, mode);
        return 0;
    }
    if (!QFileInfo(providersXmlPath).isFile()) Fail("The provider file '" + providersXmlPath + "' was not found.");
    const std::vector<NetworkRow> rows = ReadProviders(providersXmlPath);
    CreateDatabase(path, &rows, mode);
    return static_cast<int>(rows.size());
}

}  // namespace install
