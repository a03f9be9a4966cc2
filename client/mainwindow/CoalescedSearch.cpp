#include "mainwindow/CoalescedSearch.h"

#include <QCoreApplication>

#include "db/StatementYield.h"

namespace client {

namespace {

std::chrono::milliseconds yieldInterval{30};

// What a running search lets through: paint and other window events, not the user's input,
// timers or sockets (their handlers would use the database that the search holds in a step).
void RepaintPendingWindows() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

}  // namespace

void CoalescedSearch::SetYieldInterval(std::chrono::milliseconds interval) {
    yieldInterval = interval;
}

bool CoalescedSearch::TakeCloseWanted() {
    const bool wanted = closeWanted_;
    closeWanted_ = false;
    return wanted;
}

void CoalescedSearch::Run(const db::Database& database, const std::function<void()>& query,
                          const std::function<void()>& afterwards) {
    if (running_) {
        again_ = true;
        return;
    }
    running_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{running_};
    do {
        again_ = false;
        ++searches_;
        {
            const db::StatementYield yield(database, &RepaintPendingWindows, yieldInterval);
            if (query) query();
        }
        if (afterwards) afterwards();
        // The input that waited reaches the window now: typed keys change the box and only ask
        // for one more search.
        QCoreApplication::processEvents();
    } while (again_ && !closeWanted_);
}

}  // namespace client
