#pragma once
// Test helpers for the job log and its dialogs: rows of Jobs and SendJournal in the fixture
// database, and a main window loaded on it.
#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "MainWindowTestSupport.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"

namespace joblogtest {

// Inserts one row (column -> value) and returns its lID.
inline qint64 AddRow(db::Database& d, const QString& table, const QVariantMap& values) {
    QStringList columns;
    QStringList marks;
    QVariantList params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    d.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(','), marks.join(',')), params);
    return d.LastInsertKey();
}
inline qint64 AddJob(db::Database& d, const QVariantMap& values) {
    return AddRow(d, QStringLiteral("Jobs"), values);
}
inline qint64 AddMessage(db::Database& d, qint64 jobId, QVariantMap values) {
    values.insert(QStringLiteral("lJobID"), jobId);
    return AddRow(d, QStringLiteral("SendJournal"), values);
}
inline qint64 Count(db::Database& d, const QString& sql, const QVariantList& params = {}) {
    return d.Scalar(sql, params).toLongLong();
}

// A main window on the fixture database, with every prompt scripted.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        window = client::LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        database = state.CurrentDatabase;
    }
    void TearDown() override {
        ui::SetModalHook({});
        prompts.VerifyAllShown();
    }
    // Plays the user in the modal windows: the handler gets each one as it is shown.
    void OnModal(std::function<void(QWidget*)> handler) { ui::SetModalHook(std::move(handler)); }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window;
    db::Database database;
};

}  // namespace joblogtest
