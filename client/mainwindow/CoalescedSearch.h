#pragma once
// The search of a search box over a large table, run so that typing never waits key by key and
// the window repaints while it runs:
//  - while the search's statements run, the window's pending paint events are let through about
//    every 30 ms (db::StatementYield); keys, clicks, timers and sockets wait until it ends, so
//    that nothing else uses the database meanwhile;
//  - when it ends, the keys typed meanwhile reach the box; each change of the text only asks for
//    one more search, which then runs once, for the text as it stands. A burst of keys typed
//    during a search thus costs one more search, and the result is the one of the last text.
//
//   void frmX::txtSearch_Change() {
//       const bool outermost = !search_.Running();   // else Run only asks for one more
//       if (outermost) ui::SetHourglass();
//       search_.Run(database, [this] { QueryForTheBoxText(); });
//       if (outermost) ui::ClearHourglass();
//   }
//
// A window that asks to close while its search runs closes when it ends (CloseWanted).
#include <chrono>
#include <functional>

#include "db/Database.h"

namespace client {

class CoalescedSearch {
public:
    // Runs query() now (with the window repainting meanwhile), then afterwards() (without: for
    // messages), and both again as long as a search was asked for meanwhile; when a search runs
    // already (called from inside it), only asks for one more.
    void Run(const db::Database& database, const std::function<void()>& query,
             const std::function<void()>& afterwards = {});
    bool Running() const { return running_; }
    // Searches run so far (for tests and measurements).
    int Searches() const { return searches_; }

    // A close of the window asked for while a search runs: true once, when it has ended.
    void WantClose() { closeWanted_ = true; }
    bool TakeCloseWanted();

    // How often a running search lets the window repaint (tests make it short).
    static void SetYieldInterval(std::chrono::milliseconds interval);

private:
    bool running_ = false;
    bool again_ = false;
    bool closeWanted_ = false;
    int searches_ = 0;
};

}  // namespace client
