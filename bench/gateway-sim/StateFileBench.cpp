// A Send of 20,000 recipients in batches of 100 (the program's default step), the component
// against the gateway-sim program on loopback: once with --state (the state file that
// scripts/run keeps) and once without, in turns, in the same run. Target: with the state file
// within 1.1 times the same Send without it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "telvio112/Booster.h"

namespace {

constexpr int kRecipients = 20000;
constexpr int kStep = 100;

// The simulator program in a process of its own, its output in a file of the folder.
class SimulatorProcess {
public:
    SimulatorProcess(const QString& folder, bool keepState) {
        QFile accounts(folder + "/accounts.txt");
        if (accounts.open(QIODevice::WriteOnly)) accounts.write("bench secret 1000000000\n");
        accounts.close();
        std::vector<std::string> args{GATEWAY_SIM_PROGRAM, "--hosts-dir", folder.toStdString(), "--accounts",
                                      (folder + "/accounts.txt").toStdString()};
        if (keepState) {
            args.push_back("--state");
            args.push_back((folder + "/gateway-sim-state.json").toStdString());
        }
        output_ = folder + "/output.txt";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(QFile::encodeName(output_).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~SimulatorProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // True once the program says it serves (at most a minute).
    bool WaitServing() const {
        for (int i = 0; i < 600; ++i) {
            QFile out(output_);
            if (out.open(QIODevice::ReadOnly) && out.readAll().contains("Ctrl+C")) return true;
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
            ::usleep(100000);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    QString output_;
};

// The milliseconds of the whole Send; negative when a transaction failed.
double SendMs(bool keepState) {
    QTemporaryDir dir;
    SimulatorProcess sim(dir.path(), keepState);
    if (!sim.WaitServing()) return -1;
    const QString hosts = dir.filePath("smshosts01.txt");
    const auto start = std::chrono::steady_clock::now();
    for (int batch = 0; batch < kRecipients / kStep; ++batch) {
        telvio112::Booster booster;
        booster.SetHosts(hosts);
        booster.SetUserKey("bench");
        booster.SetPassword("secret");
        booster.SetOriginator("Bench");
        booster.SetMessageData("A message of a usual length for a bulk send, with a name and a date in it.");
        for (int i = 0; i < kStep; ++i) {
            const int n = batch * kStep + i;
            booster.AddRecipient(QStringLiteral("+4917%1").arg(1000000 + n),
                                 QStringLiteral("17122026000000_%1").arg(n));
        }
        booster.SendTextSMS();
        if (booster.ErrorCode() != 1) return -1;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SendWithStateFile(benchmark::State& state) {
    double with = 0, without = 0;
    for (auto _ : state) {
        // In turns, so that a change in the machine's load falls on both.
        for (int round = 0; round < 2; ++round) {
            const double a = SendMs(true);
            const double b = SendMs(false);
            if (a < 0 || b < 0) {
                state.SkipWithError("transaction failed");
                return;
            }
            with += a;
            without += b;
        }
    }
    const double ratio = with / without;
    state.counters["ms_with_state"] = with / 2;
    state.counters["ms_without_state"] = without / 2;
    state.counters["ratio"] = ratio;
    std::printf("Send of %d recipients: %.0f ms with --state, %.0f ms without, ratio %.3f (target 1.1)\n", kRecipients,
                with / 2, without / 2, ratio);
    bench::ReportResult(bench::Format("Send of %d recipients through gateway-sim with --state", kRecipients),
                        bench::Format("%.0f ms (%.3fx)", with / 2, ratio), "<= 1.1x",
                        bench::Format("without --state %.0f ms", without / 2), ratio <= 1.1);
}

BENCHMARK(BM_SendWithStateFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
