#include "db/DataControl.h"

#include <QFileInfo>

#include "db/DbError.h"

namespace db {

DataControl::DataControl(QObject* parent) : QObject(parent) {}

DataControl::~DataControl() = default;

void DataControl::SetRecordSource(const QString& sql, const QVariantList& params) {
    recordSource_ = sql;
    params_ = params;
}

void DataControl::Refresh() {
    // The file this control has open may have been renamed or moved since its name was given: the
    // control follows the file.
    if (database_.IsOpen() && !QFileInfo::exists(databaseName_)) {
        try {
            database_.CheckFileName();
            if (database_.WasNamed(databaseName_)) databaseName_ = database_.Path();
        } catch (const DbError&) {
        }
    }
    // Both are opened before anything is replaced, so a failure keeps what was shown.
    db::Database database = db::Database::Open(databaseName_);
    auto recordset = std::make_shared<db::Recordset>(database, recordSource_, params_);
    recordset_ = std::move(recordset);
    database_ = database;
    emit Refreshed();
}

db::Recordset& DataControl::Recordset() {
    if (!recordset_) Throw(err::ObjectClosed, "Object invalid or no longer set (the data control is not refreshed).");
    return *recordset_;
}

void DataControl::Close() {
    recordset_.reset();
    database_.Close();
}

}  // namespace db
