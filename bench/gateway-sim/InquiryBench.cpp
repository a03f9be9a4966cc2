// A notification inquiry of 100 references (the program's batch) to the gateway model, with 20,000
// and with 220,000 messages stored: an inquiry finds its messages by reference, so its cost does
// not grow with what is stored. Target: with 220,000 stored within 2.5 times the same inquiry with
// 20,000 stored (eleven times the messages; what remains is the caches, which hold more of the
// smaller store: 1.3 to 1.7 times here). Reference, measured in the same run with none of the
// simulator's code: a plain scan of the 220,000 stored references for the same 100, which is what
// finding them by a scan costs at the least.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "GatewayModel.h"

namespace {

constexpr int kFew = 20000;
constexpr int kMany = 220000;
constexpr int kAsked = 100;
constexpr int kInquiries = 300;
using Clock = std::chrono::steady_clock;

QByteArray Reference(int i) {
    return "15122026100000_" + QByteArray::number(i);
}

std::vector<gatewaysim::RequestItem> Header(const QByteArray& method) {
    return {{"01", "61849177"}, {"43", "0"}, {"02", "1.4"}, {"04", method}, {"07", "Bench"}};
}

// A model holding count messages of the account "bench", stored by sends of 1,000.
void Fill(gatewaysim::GatewayModel& model, int count) {
    model.AddAccount({"bench", "secret", 1e9, false, false, false});
    for (int first = 0; first < count; first += 1000) {
        std::vector<gatewaysim::RequestItem> items = Header("02");
        items.push_back({"11", "A message of a usual length for a bulk send, with a name and a date in it."});
        for (int i = first; i < first + 1000 && i < count; ++i) {
            items.push_back({"08", "+4917" + QByteArray::number(1000000 + i)});
            items.push_back({"09", Reference(i)});
        }
        model.HandleRequest("bench", items, nullptr);
    }
}

// The references asked about in inquiry n: spread over the stored messages.
std::vector<int> Asked(int n, int stored) {
    std::vector<int> asked;
    for (int k = 0; k < kAsked; ++k) asked.push_back(static_cast<int>((n * 7919LL + k * 104729LL) % stored));
    return asked;
}

// The median of an inquiry's milliseconds with stored messages in the model.
double InquiryMs(int stored) {
    gatewaysim::GatewayModel model;
    Fill(model, stored);
    std::vector<double> ms;
    for (int n = 0; n < kInquiries; ++n) {
        std::vector<gatewaysim::RequestItem> items = Header("08");
        for (int i : Asked(n, stored)) items.push_back({"22", Reference(i)});
        items.push_back({"24", "6"});
        const auto start = Clock::now();
        const QByteArray reply = model.HandleRequest("bench", items, nullptr);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (reply.count('\n') != kAsked - 1) return -1;
    }
    return bench::Median(ms);
}

// The median milliseconds of a plain scan of stored references for the asked ones.
double ScanMs(int stored) {
    std::vector<std::string> references;
    for (int i = 0; i < stored; ++i) references.push_back(Reference(i).toStdString());
    std::vector<double> ms;
    for (int n = 0; n < 30; ++n) {
        std::vector<std::string> asked;
        for (int i : Asked(n, stored)) asked.push_back(Reference(i).toStdString());
        const auto start = Clock::now();
        std::size_t found = 0;
        for (const std::string& wanted : asked) {
            for (const std::string& r : references) found += r == wanted ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::Median(ms);
}

void BM_InquiryAmongStoredMessages(benchmark::State& state) {
    double few = 0, many = 0, scan = 0;
    for (auto _ : state) {
        few = InquiryMs(kFew);
        many = InquiryMs(kMany);
        scan = ScanMs(kMany);
    }
    if (few <= 0 || many < 0) {
        state.SkipWithError("an inquiry did not find its messages");
        return;
    }
    const double ratio = many / few;
    state.counters["ms_few"] = few;
    state.counters["ms_many"] = many;
    state.counters["ratio"] = ratio;
    std::printf(
        "inquiry of %d references: %.3f ms with %d messages stored, %.3f ms with %d (%.2fx, target 2.5); a plain "
        "scan of %d references for them %.1f ms\n",
        kAsked, few, kFew, many, kMany, ratio, kMany, scan);
    bench::ReportResult(bench::Format("gateway-sim inquiry of %d references among %d stored messages", kAsked, kMany),
                        bench::Format("%.3f ms (%.2fx of %d stored: %.3f ms)", many, ratio, kFew, few),
                        "<= 2.5x of 20000 stored", bench::Format("plain scan of %d references %.1f ms", kMany, scan),
                        ratio <= 2.5);
}

BENCHMARK(BM_InquiryAmongStoredMessages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A host that gives all 3,000 recipients of a send one reference and names it again at each poll:
// an inquiry naming it 3,000 times. Target: within twice the inquiry naming it once (each
// reference is answered once). Reference, in the same run: the inquiry naming it once.
double SharedReferenceMs(int named) {
    constexpr int kMessages = 3000;
    gatewaysim::GatewayModel model;
    model.AddAccount({"bench", "secret", 1e9, false, false, false});
    std::vector<gatewaysim::RequestItem> send = Header("02");
    send.push_back({"11", "A message of a usual length for a bulk send, with a name and a date in it."});
    for (int i = 0; i < kMessages; ++i) {
        send.push_back({"08", "+4917" + QByteArray::number(1000000 + i)});
        send.push_back({"09", Reference(0)});
    }
    model.HandleRequest("bench", send, nullptr);
    std::vector<gatewaysim::RequestItem> items = Header("08");
    for (int i = 0; i < named; ++i) items.push_back({"22", Reference(0)});
    items.push_back({"24", "6"});
    std::vector<double> ms;
    for (int n = 0; n < 20; ++n) {
        const auto start = Clock::now();
        const QByteArray reply = model.HandleRequest("bench", items, nullptr);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (reply.count('\n') != kMessages - 1) return -1;
    }
    return bench::Median(ms);
}

void BM_InquiryNamingOneReferenceThousandsOfTimes(benchmark::State& state) {
    double once = 0, often = 0;
    for (auto _ : state) {
        once = SharedReferenceMs(1);
        often = SharedReferenceMs(3000);
    }
    if (once <= 0 || often < 0) {
        state.SkipWithError("an inquiry did not answer each message once");
        return;
    }
    const double ratio = often / once;
    state.counters["ms_once"] = once;
    state.counters["ms_often"] = often;
    std::printf("inquiry of one reference of 3000 messages: %.3f ms named once, %.3f ms named 3000 times (%.2fx)\n",
                once, often, ratio);
    bench::ReportResult("gateway-sim inquiry naming one reference of 3000 messages 3000 times",
                        bench::Format("%.3f ms (%.2fx of naming it once)", often, ratio), "<= 2x of naming it once",
                        bench::Format("named once %.3f ms", once), ratio <= 2.0);
}

BENCHMARK(BM_InquiryNamingOneReferenceThousandsOfTimes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
