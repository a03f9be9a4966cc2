#include "db/Connection.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <map>
#include <mutex>
#include <vector>

#include "db/Database.h"
#include "db/DatabaseFile.h"
#include "db/DbError.h"
#include "db/IndexesSetAside.h"
#include "db/JetFunctions.h"
#include "db/KeySet.h"
#include "db/Statement.h"
#include "db/StatementYield.h"
#include "vb/Strings.h"

namespace db {

namespace {

// Recursive: an index work observer may let events run that open the file again (Acquire finds
// the connection being prepared and gives it as it is).
std::recursive_mutex registryMutex;
std::map<QString, std::weak_ptr<Connection>>& Registry() {
    static std::map<QString, std::weak_ptr<Connection>> registry;
    return registry;
}

void Exec(sqlite3* handle, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &message);
    if (message) sqlite3_free(message);
    if (rc != SQLITE_OK) ThrowSqlite(handle, rc, QString::fromUtf8(sql));
}

// A new SQLite handle on the file (name or URI); path is the name the caller gave, for messages.
sqlite3* OpenHandle(const QByteArray& name, int flags, const QString& path) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
        sqlite3_close_v2(handle);
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. " + message);
    }
    return handle;
}

// Time-out, result codes and SQL functions of a new connection; then the schema is read, the
// first access to the file: a file of another format fails here.
void PrepareHandle(sqlite3* handle, const QString& path) {
    sqlite3_busy_timeout(handle, Connection::kBusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 1);
    RegisterJetFunctions(handle);
    KeySet::Register(handle);
    try {
        Statement probe(handle, "select count(*) from sqlite_master");
        probe.Step();
    } catch (const DbError& e) {
        if (e.Number() == err::NotADatabase) {
            Throw(err::NotADatabase, "Unrecognized database format '" + path + "'.");
        }
        throw;
    }
}

// The checks before a file is opened at all: it exists, is a file and is not empty (an empty
// file would be taken for an empty database).
QFileInfo ExistingDatabaseFile(const QString& path) {
    QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) Throw(err::FileNotFound, "Could not find file '" + path + "'.");
    if (!info.isFile()) {
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. It is not a file.");
    }
    return info;
}

// True when the file's header says it is in WAL mode (read and write versions 2). Read through
// the descriptor the process keeps of the file: opening and closing one of its own would drop
// the locks of every connection of the process on the file.
bool HeaderSaysWal(const DatabaseFile& file) {
    const QByteArray header = file.ReadHeader(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && header.at(18) == 2 && header.at(19) == 2;
}

// True when the file system holding the folder is mounted read-only.
bool OnReadOnlyMedium(const QString& folder) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::shared_ptr<Connection> Connection::OpenReadOnly(const QString& path) {
    const QFileInfo info = ExistingDatabaseFile(path);
    if (info.size() == 0) Throw(err::NotADatabase, "Unrecognized database format '" + path + "'.");
    const QString canonical = info.canonicalFilePath();
    std::shared_ptr<DatabaseFile> file = DatabaseFile::Of(canonical);

    // A read-only connection still makes the -wal and -shm files of a file in WAL mode, and leaves
    // them behind, unless the file is opened as immutable. That is sound when no -wal or -journal
    // file lies beside it: then the file itself holds every committed page. Files on read-only
    // media are opened immutable too: nothing can change them there, and a file in WAL mode can
    // be read there no other way. Beside an existing -wal (a program has the file open, or ended
    // without closing it) the file is read through the -wal, which holds the newest pages.
    const bool sidecars = QFileInfo::exists(canonical + QStringLiteral("-wal")) ||
                          QFileInfo::exists(canonical + QStringLiteral("-journal"));
    const bool immutable = !sidecars && (HeaderSaysWal(*file) || OnReadOnlyMedium(QFileInfo(canonical).absolutePath()));
    QByteArray uri = "file:" + QUrl::toPercentEncoding(canonical, "/") + "?mode=ro";
    if (immutable) uri += "&immutable=1";

    sqlite3* handle = OpenHandle(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE, path);
    std::shared_ptr<Connection> connection(new Connection(handle, canonical, std::move(file)));
    // No journal mode and no other setting that would write to the file.
    PrepareHandle(handle, path);
    return connection;
}

std::shared_ptr<Connection> Connection::Acquire(const QString& path, bool requireTables) {
    const QFileInfo info = ExistingDatabaseFile(path);
    const QString canonical = info.canonicalFilePath();
    // Taken before SQLite opens the file (see DatabaseFile.h); the file's identity is the one of
    // the descriptor kept.
    std::shared_ptr<DatabaseFile> file = DatabaseFile::Of(canonical);
    const unsigned long long device = file->Device(), inode = file->Inode();

    std::lock_guard lock(registryMutex);
    auto& registry = Registry();
    if (auto it = registry.find(canonical); it != registry.end()) {
        // A file replaced under the same name (deleted and created anew) gets a connection of its own.
        if (auto shared = it->second.lock(); shared && shared->device_ == device && shared->inode_ == inode) {
            if (requireTables && !shared->tablesChecked_) {
                shared->CheckTables();
                shared->tablesChecked_ = true;
                shared->AddMissingIndexes();
            } else if (requireTables && shared->indexesOwed_) {
                shared->AddMissingIndexes();
            }
            return shared;
        }
        registry.erase(it);
    }

    // An empty file would be taken for an empty database, and switching it to WAL would write to
    // it: it is not a database of ours, so it is refused before anything touches it.
    if (info.size() == 0) Throw(err::NotADatabase, "Unrecognized database format '" + path + "'.");
    // SQLite keeps the work in progress of a file beside the name it was opened by (its -wal and
    // -shm files): two names of one file would give two of them, and a commit made through one
    // name would be lost or would damage the file for a program using the other.
    if (const unsigned long long links = file->Links(); links > 1) {
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "': it has " +
                                       QString::number(links) +
                                       " names (hard links), and changes made through one name could be lost "
                                       "through another. Keep one name of the file (remove the other links, or "
                                       "copy the file) and open it again.");
    }

    sqlite3* handle = OpenHandle(canonical.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, path);
    std::shared_ptr<Connection> connection(new Connection(handle, canonical, std::move(file)));
    if (sqlite3_db_readonly(handle, "main") == 1) {
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path +
                                       "' for writing. Check that you have permission to change it.");
    }
    PrepareHandle(handle, path);
    if (requireTables) {
        connection->CheckTables();
        connection->tablesChecked_ = true;
    }
    Exec(handle, "PRAGMA journal_mode=WAL");
    Exec(handle, "PRAGMA synchronous=NORMAL");
    Exec(handle, "PRAGMA foreign_keys=OFF");
    registry[canonical] = connection;
    if (requireTables) connection->AddMissingIndexes();
    return connection;
}

Connection::Connection(sqlite3* handle, QString path, std::shared_ptr<DatabaseFile> file)
    : file_(std::move(file)),
      handle_(handle),
      path_(std::move(path)),
      device_(file_->Device()),
      inode_(file_->Inode()) {}

Connection::~Connection() {
    if (handle_) sqlite3_close_v2(handle_);
}

void Connection::CheckTables() const {
    Statement st(handle_, "select name from sqlite_master where type = 'table'");
    QStringList present;
    while (st.Step()) present << vb::UCaseAscii(st.Column(0).toString());
    for (const QString& table : Database::RequiredTables()) {
        if (!present.contains(vb::UCaseAscii(table))) {
            Throw(err::TableNotFound, "The database engine cannot find the input table or query '" + table + "' in '" +
                                          path_ +
                                          "'. Make sure it exists and that its name is spelled "
                                          "correctly.");
        }
    }
}

namespace {

struct IndexToMake {
    QString name;
    QString sql;
    bool marked = false;  // made from its mark, which goes when it is made
};

// What an opening makes: the indexes an import set aside and nobody holds any longer, and the
// program's own indexes that the file lacks, but not those a running import holds.
std::vector<IndexToMake> IndexesToMake(sqlite3* handle, const IndexesSetAside::FileKey& file) {
    QSet<QString> present;
    {
        Statement st(handle, "select name from sqlite_master where type = 'index'");
        while (st.Step()) present.insert(vb::UCaseAscii(st.Column(0).toString()));
    }
    std::vector<IndexToMake> work;
    QSet<QString> setAside;
    for (const IndexesSetAside::Mark& mark : IndexesSetAside::Read(handle)) {
        setAside.insert(vb::UCaseAscii(mark.index));
        if (!IndexesSetAside::Held(mark, file))
            work.push_back({mark.index, IndexesSetAside::StatementIfNotExists(mark.sql), true});
    }
    for (const Database::IndexDefinition& index : Database::ProgramIndexes()) {
        const QString key = vb::UCaseAscii(index.name);
        if (present.contains(key) || setAside.contains(key)) continue;
        work.push_back(
            {index.name,
             "CREATE INDEX IF NOT EXISTS \"" + index.name + "\" ON \"" + index.table + "\" (\"" + index.column + "\")",
             false});
    }
    return work;
}

void Notify(const Database::IndexWorkObserver& observer, const Database::IndexWork& work) {
    if (!observer) return;
    try {
        observer(work);
    } catch (...) {
        // A notice that fails leaves the work as it is.
    }
}

}  // namespace

void Connection::AddMissingIndexes() {
    // A file of this program made by an earlier build gets the indexes of the queries it runs now,
    // and an index that an import set aside and left (it crashed, or gave up making it again) is
    // made again from the statement recorded for it. An index that a running import has set aside
    // is left to that import: making it now would hold up every row the import writes. Indexes
    // only make queries faster, so the opening waits no more than a moment for another program's
    // write lock: a file that cannot take them now is used without them, and the connection tries
    // again at its next Acquire.
    if (indexWork_) return;
    if (sqlite3_get_autocommit(handle_) == 0) {
        indexesOwed_ = true;  // not inside a transaction of the caller's
        return;
    }
    indexWork_ = true;
    struct Done {
        Connection& connection;
        ~Done() { connection.indexWork_ = false; }
    } done{*this};
    const IndexesSetAside::FileKey file{device_, inode_};
    IndexesSetAside::MomentaryLockWait wait(handle_);
    std::vector<IndexToMake> work;
    try {
        work = IndexesToMake(handle_, file);
    } catch (const DbError&) {
        indexesOwed_ = true;
        return;
    }
    indexesOwed_ = false;
    if (work.empty()) return;

    const Database::IndexWorkObserver observer = Database::GetIndexWorkObserver();
    Database::IndexWork progress{path_, 0, static_cast<int>(work.size()), false, work.front().name};
    bool announced = false;  // the observer is told once the first index has the write lock
    for (size_t i = 0; i < work.size(); ++i) {
        const IndexToMake& index = work[i];
        int failure = SQLITE_OK;  // of a statement inside the section; none when it could not begin
        try {
            IndexesSetAside::WriteSection section(handle_);
            if (!announced) Notify(observer, progress);
            announced = true;
            // Told again while the index is made, so that its notice (and the windows) repaint.
            std::function<void()> repaint;
            if (observer) repaint = [&] { Notify(observer, progress); };
            StatementYield yield(handle_, std::move(repaint), Database::IndexWorkRepaintInterval());
            try {
                // Looked at again with the write lock held: another instance may have set the
                // index aside or made it meanwhile.
                for (const IndexToMake& now : IndexesToMake(handle_, file)) {
                    if (now.name.compare(index.name, Qt::CaseInsensitive) != 0) continue;
                    Statement(handle_, now.sql).Run();
                    if (now.marked) IndexesSetAside::Forget(handle_, now.name);
                    break;
                }
                section.Commit();
            } catch (const DbError&) {
                failure = sqlite3_errcode(handle_) & 0xff;
                throw;
            }
        } catch (const DbError&) {
            if (failure == SQLITE_OK || failure == SQLITE_BUSY || failure == SQLITE_LOCKED) {
                indexesOwed_ = true;
                break;
            }
            // A statement that fails otherwise (the table or column has gone, in a file of another
            // layout) never makes its index: the others are made all the same, and a mark of it goes.
            if (index.marked) {
                try {
                    IndexesSetAside::WriteSection section(handle_);
                    IndexesSetAside::Forget(handle_, index.name);
                    section.Commit();
                } catch (const DbError&) {
                }
            }
        }
        ++progress.made;
        progress.index = i + 1 < work.size() ? work[i + 1].name : QString();
        Notify(observer, progress);
    }
    progress.finished = true;
    progress.index.clear();
    if (announced) Notify(observer, progress);
}

int Connection::TextWidth(const QString& table, const QString& column) {
    Statement st(handle_, "select type from pragma_table_info(?) where name = ? collate nocase");
    st.BindAll({table, column});
    int width = 0;
    if (st.Step()) {
        const QByteArray type = st.Column(0).toString().toUtf8();
        if (KindFromDeclaredType(type.constData(), &width) != FieldKind::Text) width = 0;
    }
    st.Reset();
    return width;
}

QString Connection::RowidColumn(const QString& table) {
    const QString key = vb::UCaseAscii(table);
    if (auto it = rowidColumns_.constFind(key); it != rowidColumns_.constEnd()) return *it;
    Statement st(handle_, "select name, type, pk from pragma_table_info(?)");
    st.BindAll({table});
    QString name;
    int pkColumns = 0;
    while (st.Step()) {
        if (st.Column(2).toInt() > 0) {
            ++pkColumns;
            if (st.Column(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
                name = st.Column(0).toString();
            }
        }
    }
    if (pkColumns != 1) name.clear();
    rowidColumns_.insert(key, name);
    return name;
}

}  // namespace db
