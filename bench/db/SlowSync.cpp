// A disk whose every sync takes a while (a spinning disk, an SD card), for the benchmarks that
// measure what syncs cost where a user feels them: preloaded into a benchmark's process
// (LD_PRELOAD, by scripts/bench only), it makes each fsync and fdatasync wait
// SMSVANTOR_SLOW_SYNC_MS milliseconds (8 unless set) before the real one.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

void Wait() {
    static const long milliseconds = [] {
        const char* set = std::getenv("SMSVANTOR_SLOW_SYNC_MS");
        return set ? std::atol(set) : 8L;
    }();
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    const int saved = errno;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

using SyncFunction = int (*)(int);

SyncFunction Next(const char* name) {
    return reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const SyncFunction real = Next("fsync");
    Wait();
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const SyncFunction real = Next("fdatasync");
    Wait();
    return real(fd);
}
