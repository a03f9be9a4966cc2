/*
 * Points environment variables at a temporary folder, creates databases there from the schema, and
 * makes the application object once per process.
 */
#include "MainWindowTestSupport.h"

#include <QApplication>
#include <cstdlib>

#include "DbFixtures.h"

namespace mwtest {

void EnsureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "mainwindow_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

ProgramFolder::ProgramFolder() {
    ::setenv("SMSVANTOR_HOME", qPrintable(dir_.path()), 1);
    ::setenv("TELVIO112_HOME", qPrintable(dir_.path() + "/component"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(dir_.path() + "/config"), 1);
    dbtest::CreateSchemaDatabase(DatabasePath());
}

ProgramFolder::~ProgramFolder() {
    ::unsetenv("SMSVANTOR_HOME");
    ::unsetenv("TELVIO112_HOME");
}

QString ProgramFolder::MakeDatabase(const QString& fileName) const {
    const QString path = dir_.path() + QLatin1Char('/') + fileName;
    dbtest::CreateSchemaDatabase(path);
    return path;
}

// Opens its own connection to the main database and always inserts, so a second call with the same
// key does not update the earlier row.
void ProgramFolder::PutSetting(const QString& key, const QString& value) const {
    db::Database d = Open();
    d.Execute(QStringLiteral("INSERT INTO Settings (SettingType, SettingValue) VALUES (?, ?)"), {key, value});
}

}  // namespace mwtest
