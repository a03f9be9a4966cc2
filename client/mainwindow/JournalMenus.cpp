// The Job log and Send journal menus.
#include <QAction>

#include "journals/frmJoblog.h"
#include "journals/frmSendLog.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FormRegistry.h"

namespace client {

void frmSMSVantor::ConnectJournalCommands() {
    connect(mnuSendlog, &QAction::triggered, this, Handler([this] { mnuSendlog_Click(); }));
    connect(mnuJoblog, &QAction::triggered, this, Handler([this] { mnuJoblog_Click(); }));
}

void frmSMSVantor::mnuSendlog_Click() {
    if (RunActive()) return;
    // All jobs again; the other filters stay as they were last set. Each opening is a fresh
    // window (an open one was unloaded when it closed).
    state_.SendLogFilter.JobIDFilterActive = false;
    state_.SendLogFilter.JobIDFilterValue = 0;
    frmSendLog sendLog(state_, *this);
    ui::ShowModal(&sendLog, this);
}

void frmSMSVantor::mnuJoblog_Click() {
    if (RunActive()) return;
    // Each opening is a fresh window.
    frmJoblog jobLog(state_, *this);
    ui::ShowModal(&jobLog, this);
}

}  // namespace client
