#pragma once
// The program's mouse pointer: the hourglass while a long operation runs, the default pointer
// afterwards. It is one switch, not a stack: setting it twice and clearing it once shows the
// default pointer again, as the original's MousePointer property did.
//
//   {
//       ui::HourglassGuard busy;   // hourglass on
//       ... work that may throw ...
//   }                              // default pointer again, also after a failure
namespace ui {

void SetHourglass();
void ClearHourglass();
bool HourglassShown();

class HourglassGuard {
public:
    HourglassGuard() { SetHourglass(); }
    ~HourglassGuard() { ClearHourglass(); }
    HourglassGuard(const HourglassGuard&) = delete;
    HourglassGuard& operator=(const HourglassGuard&) = delete;
};

}  // namespace ui
