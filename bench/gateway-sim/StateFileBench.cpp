// A Send of 20,000 recipients in batches of 100 (the program's default step), the component
// against the gateway-sim program on loopback: with --state (the state file that scripts/run
// keeps), from an empty state and from a state of 100,000 stored messages, and without --state,
// in turns, in the same run. Target: with the state file within 1.1 times the same Send without
// it. And the start of the program on a state of 100,000 messages until it serves: within 2 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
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
constexpr int kStoredMessages = 100000;
using Clock = std::chrono::steady_clock;

// A state file of count stored messages of the bench's account, written here as the simulator
// writes its state (one message per line), without any of the simulator's code.
bool WriteState(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray received = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
    QByteArray out =
        R"({"accounts":[{"balance":1000000000,"barred":false,"originatorRestrictions":false,"password":"secret",)"
        R"("restricted":false,"userKey":"bench"}],"format":1,"numbers":[],"sequence":0,"messages":[)"
        "\n";
    for (int i = 0; i < count; ++i) {
        out += R"({"credits":1,"method":"02","received":")" + received + R"(","recipient":"+4916)" +
               QByteArray::number(1000000 + i) + R"(","reference":"01012026000000_)" + QByteArray::number(i) +
               R"(","text":"An earlier message of a usual length, with a name and a date in it.","userKey":"bench"})" +
               (i + 1 < count ? ",\n" : "\n");
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size()) return false;
            out.clear();
        }
    }
    out += "]}\n";
    return file.write(out) == out.size() && file.flush();
}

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
        started_ = Clock::now();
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
    // The milliseconds from the start until the program says it serves (at most a minute);
    // negative when it ended or did not say so.
    double WaitServing() const {
        while (Clock::now() - started_ < std::chrono::minutes(1)) {
            QFile out(output_);
            if (out.open(QIODevice::ReadOnly) && out.readAll().contains("Ctrl+C"))
                return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return -1;
            ::usleep(5000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    QString output_;
    Clock::time_point started_;
};

// The milliseconds of the whole Send; negative when a transaction failed. With stored > 0 the
// program starts from a state of that many messages.
double SendMs(bool keepState, int stored = 0) {
    QTemporaryDir dir;
    if (stored > 0 && !WriteState(dir.filePath("gateway-sim-state.json"), stored)) return -1;
    SimulatorProcess sim(dir.path(), keepState);
    if (sim.WaitServing() < 0) return -1;
    const QString hosts = dir.filePath("smshosts01.txt");
    const auto start = Clock::now();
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
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void SendWithStateFile(benchmark::State& state, int stored, const char* from) {
    double with = 0, without = 0;
    for (auto _ : state) {
        // In turns, so that a change in the machine's load falls on both.
        for (int round = 0; round < 2; ++round) {
            const double a = SendMs(true, stored);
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
    std::printf("Send of %d recipients %s: %.0f ms with --state, %.0f ms without, ratio %.3f (target 1.1)\n",
                kRecipients, from, with / 2, without / 2, ratio);
    bench::ReportResult(bench::Format("Send of %d recipients through gateway-sim with --state %s", kRecipients, from),
                        bench::Format("%.0f ms (%.3fx)", with / 2, ratio), "<= 1.1x",
                        bench::Format("without --state %.0f ms", without / 2), ratio <= 1.1);
}

void BM_SendWithStateFile(benchmark::State& state) {
    SendWithStateFile(state, 0, "from an empty state");
}

void BM_SendWithStateFileOf100000Messages(benchmark::State& state) {
    SendWithStateFile(state, kStoredMessages, "from a state of 100,000 messages");
}

// The start until the program serves, on a state of 100,000 messages, next to a start without one.
void BM_StartOnAStateOf100000Messages(benchmark::State& state) {
    std::vector<double> with, without;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            QTemporaryDir dir;
            if (!WriteState(dir.filePath("gateway-sim-state.json"), kStoredMessages)) {
                state.SkipWithError("state file not written");
                return;
            }
            const double a = SimulatorProcess(dir.path(), true).WaitServing();
            QTemporaryDir other;
            const double b = SimulatorProcess(other.path(), false).WaitServing();
            if (a < 0 || b < 0) {
                state.SkipWithError("the program did not serve");
                return;
            }
            with.push_back(a);
            without.push_back(b);
        }
    }
    const double figure = bench::Median(with);
    state.counters["ms_to_serve"] = figure;
    std::printf("start on a state of %d messages: %.0f ms until it serves (median of 3), without --state %.0f ms\n",
                kStoredMessages, figure, bench::Median(without));
    bench::ReportResult("gateway-sim start on a state of 100,000 messages until it serves",
                        bench::Format("%.0f ms", figure), "<= 2000 ms",
                        bench::Format("without --state %.0f ms", bench::Median(without)), figure <= 2000);
}

BENCHMARK(BM_SendWithStateFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendWithStateFileOf100000Messages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartOnAStateOf100000Messages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
