#pragma once
// The data control of a form: a database file name, a record source and the recordset they give,
// for the grids and lists that show a query.
//
//   db::DataControl dtaTemplates;
//   dtaTemplates.SetDatabaseName(databasePath);
//   dtaTemplates.SetRecordSource("select * from Templates order by ID");
//   dtaTemplates.Refresh();                            // opens the file (shared) and the query
//   QObject::connect(&dtaTemplates, &db::DataControl::Refreshed, grid, ...);
//   db::Recordset& rs = dtaTemplates.Recordset();
//
// Refresh() opens the database (Database::Open: shared connection, checked tables) and a new
// Recordset on the record source with its parameters, replaces the previous one and emits
// Refreshed(). When opening fails it throws db::DbError and keeps the previous database and
// recordset. Recordset() before the first successful Refresh throws err::ObjectClosed. A file the
// control has open that was renamed or moved since its name was given is refreshed by the name it
// has now (DatabaseName() follows it).
// A bound grid reads its rows from this recordset (SharedRecordset), one query per refresh.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

#include "db/Database.h"
#include "db/Recordset.h"

namespace db {

class DataControl : public QObject {
    Q_OBJECT
public:
    explicit DataControl(QObject* parent = nullptr);
    ~DataControl() override;

    QString DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& path) { databaseName_ = path; }
    QString RecordSource() const { return recordSource_; }
    // The SQL text and the values of its "?" parameters.
    void SetRecordSource(const QString& sql, const QVariantList& params = {});
    QVariantList RecordSourceParameters() const { return params_; }

    void Refresh();
    bool HasRecordset() const { return recordset_ != nullptr; }
    db::Recordset& Recordset();
    // The recordset for a bound grid: it lives until the next refresh or Close (a grid holding
    // it weakly then finds it gone).
    std::weak_ptr<db::Recordset> SharedRecordset() const { return recordset_; }
    db::Database Database() const { return database_; }
    // Closes the recordset and releases the database handle.
    void Close();

signals:
    void Refreshed();

private:
    QString databaseName_;
    QString recordSource_;
    QVariantList params_;
    db::Database database_;
    std::shared_ptr<db::Recordset> recordset_;
};

}  // namespace db
