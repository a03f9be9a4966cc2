#include "DatabaseInstaller.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <stdexcept>
#include <vector>

#include "SchemaSql.h"
#include "db/Database.h"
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

void CreateDatabaseFile(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) Fail("'" + path + "' exists already; it is not overwritten.");
    if (!info.absoluteDir().exists()) Fail("The folder of '" + path + "' does not exist.");
    const QString temp = path + ".creating";
    if (QFileInfo::exists(temp)) QFile::remove(temp);
    sqlite3* handle = nullptr;
    const QByteArray file = temp.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    QString error;
    if (rc == SQLITE_OK) {
        char* message = nullptr;
        const QByteArray schema = QByteArray("BEGIN;\n") + kSchemaSqlText + "\nCOMMIT;";
        rc = sqlite3_exec(handle, schema.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
    } else {
        error = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    }
    sqlite3_close_v2(handle);
    if (rc != SQLITE_OK) {
        QFile::remove(temp);
        Fail("Cannot create the database '" + path + "': " + error);
    }
    // Moved into place only when complete (QFile::rename never replaces an existing file).
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        Fail("Cannot create the database '" + path + "'.");
    }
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

int CreateInstallationDatabase(const QString& path, const QString& providersXmlPath) {
    // The provider file is checked before the database is made, so a bad name leaves nothing.
    if (!providersXmlPath.isEmpty() && !QFileInfo(providersXmlPath).isFile())
        Fail("The provider file '" + providersXmlPath + "' was not found.");
    CreateDatabaseFile(path);
    if (providersXmlPath.isEmpty()) return 0;
    try {
        return ImportNetworks(path, providersXmlPath);
    } catch (...) {
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        throw;
    }
}

}  // namespace install
