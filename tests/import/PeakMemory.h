#pragma once
// The memory a piece of work takes at its peak, measured by the kernel: the peak resident size is
// started afresh from the current size, and what it grows by is the work's.
#include <QByteArray>
#include <QFile>

namespace import_test {

// A field of /proc/self/status ("VmRSS:", "VmHWM:", "VmSize:") in kilobytes, 0 where not read.
inline long StatusKilobytes(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLong();
    }
    return 0;
}

class PeakMemory {
public:
    PeakMemory() {
        QFile clear("/proc/self/clear_refs");
        reset_ = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        before_ = StatusKilobytes("VmRSS:");
    }
    // False where the peak could not be started afresh: GrownKilobytes() then measures nothing.
    bool Measured() const { return reset_; }
    long GrownKilobytes() const { return StatusKilobytes("VmHWM:") - before_; }

private:
    bool reset_ = false;
    long before_ = 0;
};

}  // namespace import_test
