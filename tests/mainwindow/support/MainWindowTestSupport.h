#pragma once
// A program folder with a fixture database for the main window's tests, and the application
// object the widgets need.
#include <QAction>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <variant>

#include "db/Database.h"

namespace mwtest {

// Makes the QApplication once (offscreen platform).
void EnsureApplication();

// A temporary program folder ($SMSVANTOR_HOME, $TELVIO112_HOME, $XDG_CONFIG_HOME point into it)
// holding "SMSVantor.db" made from the schema.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    QString Path() const { return dir_.path(); }
    QString DatabasePath() const { return dir_.path() + QStringLiteral("/SMSVantor.db"); }
    // Another fixture database in the folder.
    QString MakeDatabase(const QString& fileName) const;
    db::Database Open() const { return db::Database::Open(DatabasePath()); }
    void PutSetting(const QString& key, const QString& value) const;

private:
    QTemporaryDir dir_;
};

// A control that a run greys out while it goes: a widget or a menu item.
using RunControl = std::variant<QWidget*, QAction*>;
inline bool IsEnabled(const RunControl& control) {
    return std::visit([](auto* c) { return c->isEnabled(); }, control);
}

}  // namespace mwtest
