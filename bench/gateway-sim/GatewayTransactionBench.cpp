// 1000 text-message transactions of 100 recipients each, the component against the simulated
// gateway on loopback. Printed next to the protocol's floor: the sleeps the session itself makes
// (1 ms per poll turn over at least 6 turns plus one turn per 1000 bytes of the request frame,
// 10 ms after the last request piece, 20 ms after closing). Target: within 1.5 times the floor.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "BenchReport.h"
#include "GatewaySimulator.h"
#include "telvio112/Booster.h"

namespace {

constexpr int kRecipients = 100;

// The floor of one transaction, in milliseconds, for a request frame of frameBytes.
double FloorMs(qsizetype frameBytes) {
    const qsizetype writeTurns = (frameBytes + 999) / 1000;
    return static_cast<double>(6 + writeTurns) + 10 + 20;
}

void BM_SendTextSMS100Recipients(benchmark::State& state) {
    gatewaysim::GatewaySimulator sim;
    const quint16 port = sim.Start(1).front();
    sim.Model().AddAccount({"bench", "secret", 1e9, false, false, false});
    QTemporaryDir dir;
    const QString hosts = dir.filePath("smshosts01.txt");
    gatewaysim::GatewaySimulator::WriteHostsFile(hosts, {port});

    double floorTotal = 0;
    double elapsedTotal = 0;
    int64_t transactions = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        telvio112::Booster booster;
        booster.SetHosts(hosts);
        booster.SetUserKey("bench");
        booster.SetPassword("secret");
        booster.SetOriginator("Bench");
        booster.SetMessageData("A message of a usual length for a bulk send, with a name and a date in it.");
        for (int i = 0; i < kRecipients; ++i) {
            booster.AddRecipient(QStringLiteral("+4917%1").arg(1000000 + i), QStringLiteral("job1-%1").arg(i));
        }
        booster.SendTextSMS();
        elapsedTotal += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (booster.ErrorCode() != 1) {
            state.SkipWithError("transaction failed");
            break;
        }
        state.PauseTiming();
        sim.WaitForRecords(1, 2000);
        const gatewaysim::TransactionRecord record = sim.LastRecord();
        if (record.received.size() == 3) floorTotal += FloorMs(record.received[2].payload.size() + 13);
        sim.ClearRecords();
        ++transactions;
        state.ResumeTiming();
    }
    if (transactions == 0) return;
    const double perTransaction = elapsedTotal / static_cast<double>(transactions);
    const double floor = floorTotal / static_cast<double>(transactions);
    state.counters["ms_per_transaction"] = perTransaction;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = perTransaction / floor;
    std::printf("%lld transactions of %d recipients: %.2f ms each, floor %.2f ms, ratio %.2f (target 1.5)\n",
                static_cast<long long>(transactions), kRecipients, perTransaction, floor, perTransaction / floor);
    bench::ReportResult(
        bench::Format("component transaction of %d recipients against the session's sleeps", kRecipients),
        bench::Format("%.2f ms (%.2fx)", perTransaction, perTransaction / floor), "<= 1.5x",
        bench::Format("session sleeps %.2f ms", floor), perTransaction / floor <= 1.5);
}

BENCHMARK(BM_SendTextSMS100Recipients)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
