#pragma once
// A grid backing that shows the query of a data control: row 0 holds the column titles, rows 1
// onward the rows of the query. It reads them from the data control's own recordset, which holds
// the row keys (one query per refresh); a row's values are read when the row is shown, without
// moving the recordset's cursor, and only the rows shown recently are kept. A grid over a million
// journal rows therefore opens and scrolls at once. Every Refreshed() of the data control reloads
// the rows (the grid keeps its column widths when the columns stay the same); once the data
// control is closed, the rows show empty until the next refresh.
//
//   auto* model = new ui::BoundGridModel(&dtaSendLog);
//   grdSendLog->SetBacking(model);
//   model->SetColumnTitles({"ID", GetLanguageText(lang, 615), ...});
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

#include "db/DataControl.h"
#include "db/Recordset.h"
#include "ui/GridModel.h"

namespace ui {

class BoundGridModel : public GridModel {
    Q_OBJECT
public:
    // How a field value becomes the text of a cell.
    using ValueFormatter = std::function<QString(const QVariant& value, db::FieldKind kind)>;

    explicit BoundGridModel(db::DataControl* dataControl, QObject* parent = nullptr);
    ~BoundGridModel() override;

    int Rows() const override { return 1 + rowCount_; }
    int Cols() const override { return static_cast<int>(fieldNames_.size()); }
    int FixedRows() const override { return 1; }
    // Row 0: the column title (the model's title, else the field name).
    QString TextMatrix(int row, int col) const override;
    // Row 0 sets the column title (kept across refreshes); a data cell shows the text until the
    // next refresh (the database is not written).
    void SetTextMatrix(int row, int col, const QString& text) override;
    bool IsBound() const override { return true; }
    // A data row whose record the recordset did not hold when the row was read (deleted since the
    // last refresh, here or by another program, or not readable): it shows as an empty line. A
    // row read before its record was deleted keeps its texts while they are kept (until the next
    // refresh, or until many other rows have been read) and is not gone meanwhile. While a query
    // of the connection is in the middle of a step nothing is read, and no row is taken as gone.
    bool RowIsGone(int row) const override;
    // The row's texts as one reading gives them, with the cells set by SetTextMatrix; none for a
    // row that is gone, and none while a query of the connection is in the middle of a step (the
    // row cannot be read then, and is not taken as a row of empty texts).
    std::optional<QStringList> RowCells(int row, int firstCol, int lastCol, RowRead read) const override;

    void SetColumnTitles(const QStringList& titles);
    QStringList FieldNames() const { return fieldNames_; }
    // The kind of the query's column (Other for a column that does not exist).
    db::FieldKind ColumnKind(int col) const {
        return col >= 0 && col < static_cast<int>(fieldKinds_.size()) ? fieldKinds_[col] : db::FieldKind::Other;
    }
    void SetValueFormatter(ValueFormatter formatter);
    // Null as the empty text, dates as vb::FormatDisplayDate shows them, Booleans as
    // "True"/"False".
    static QString DefaultFormat(const QVariant& value, db::FieldKind kind);

    // Shows the data control's current recordset (its row count and columns).
    void Reload();
    db::DataControl* DataControl() const { return dataControl_; }
    // Rows read and kept at present (for tests and measurements).
    int CachedRowCount() const { return static_cast<int>(cache_.size()); }

private:
    // True while a query of the connection is in the middle of a step: no row can be read now.
    bool MidStep() const;
    // The texts of the data row (read now unless kept); readable false while it cannot be read
    // (a query of the connection is in the middle of a step).
    const QStringList& RowTexts(int dataRow, bool* readable = nullptr) const;

    QPointer<db::DataControl> dataControl_;
    std::weak_ptr<db::Recordset> recordset_;
    int rowCount_ = 0;
    QStringList fieldNames_;
    std::vector<db::FieldKind> fieldKinds_;
    QStringList titles_;
    ValueFormatter formatter_;
    mutable QHash<int, QStringList> cache_;
    mutable QSet<int> gone_;     // data rows of the cache that hold no record
    mutable QStringList blank_;  // the empty cells of a row that cannot be read now
    QHash<qint64, QString> overrides_;
};

}  // namespace ui
