#pragma once
// The file's own record of the indexes that DeferredIndexes has set aside for a large import:
// table IndexesSetAside, one row per index dropped. A row is written in the transaction that drops
// its index and deleted in the one that makes the index again, so every connection of the file,
// in any process, sees which indexes are set aside now and by whom.
//
//   sIndex   the index's name                  sOwner  the process that set it aside,
//   sTable   its table                                 "<pid> <start time> <boot id>"; empty when
//   sSql     its CREATE INDEX statement                that process has given it up
//   sSince   when it was set aside, UTC ("2024-05-01T12:00:00Z")
//
// A row is held while the process that wrote it runs and, within that process, while the
// DeferredIndexes object that set the index aside lives. An opening of the file (Connection)
// leaves a held index alone, and makes again, from sSql, an index that nobody holds: one left by
// an import that crashed, or by one that could not make its indexes again and gave them up. A
// process is told apart from a later one with the same number by its start time, and from one of
// an earlier boot by the boot id (a database in WAL mode is shared only between the processes of
// one machine).
#include <QString>
#include <vector>

struct sqlite3;

namespace db {

class IndexesSetAside {
public:
    struct Mark {
        QString index;
        QString table;
        QString sql;
        QString owner;
    };
    // The file a mark belongs to, by its identity (two names of one file are one file).
    struct FileKey {
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };

    // The marks of the file; none when it has no such table.
    static std::vector<Mark> Read(sqlite3* handle);
    // Records the index as set aside now by this process (the table is made when the file has
    // none). Within a write transaction of the caller's.
    static void Record(sqlite3* handle, const QString& index, const QString& table, const QString& sql);
    static void Forget(sqlite3* handle, const QString& index);
    // Gives this process's marks of those indexes up: any later opening makes them.
    static void GiveUp(sqlite3* handle, const std::vector<QString>& indexes);

    // True while the mark's index is held (see above).
    static bool Held(const Mark& mark, const FileKey& file);
    // The holders of this process: a DeferredIndexes object holds its indexes while it lives.
    static void Hold(const FileKey& file, const QString& index);
    static void Release(const FileKey& file, const QString& index);

    // This process as the owner column names it.
    static const QString& ThisProcess();
    // The statement that makes the index, made to leave an index that exists as it is; empty when
    // createIndexSql is not a statement that makes an index (a mark of a file made elsewhere may
    // hold any SQL: it is never run).
    static QString StatementIfNotExists(const QString& createIndexSql);

    // A write transaction for index work: BEGIN IMMEDIATE, so that what is read in it cannot
    // change before it ends, or a savepoint inside a transaction the connection has open. Rolled
    // back when it is left without Commit(). Throws DbError when the write lock cannot be had.
    class WriteSection {
    public:
        explicit WriteSection(sqlite3* handle);
        ~WriteSection();
        WriteSection(const WriteSection&) = delete;
        WriteSection& operator=(const WriteSection&) = delete;
        void Commit();

    private:
        sqlite3* handle_;
        bool savepoint_ = false;
        bool open_ = false;
    };

    // The connection waits only a moment for another program's write lock while it lives (index
    // work is never worth holding up the program for); the usual wait again afterwards.
    class MomentaryLockWait {
    public:
        static constexpr int kMilliseconds = 200;
        explicit MomentaryLockWait(sqlite3* handle);
        ~MomentaryLockWait();
        MomentaryLockWait(const MomentaryLockWait&) = delete;
        MomentaryLockWait& operator=(const MomentaryLockWait&) = delete;

    private:
        sqlite3* handle_;
    };
};

}  // namespace db
