// LZSS3 compression of request-like texts with the fast search and with the plain reference search
// (printed side by side with their ratio, output identity checked), LZSS3 decompression, and frame
// scrambling.
#include <benchmark/benchmark.h>

#include "BenchReport.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

#include "FrameCodec.h"
#include "Lzss3.h"
#include "support/CodecLzss3Reference.h"

namespace {

using telvio112::Lzss3Compress;
using telvio112::Lzss3Decompress;

// Numbered request items: length prefixes, codes, phone numbers, references and personal sentences.
QByteArray RequestLikeText(qsizetype size) {
    static const char* names[] = {"Anna",  "Bernd", "Carla", "Dieter", "Eva",   "Frank",
                                  "Greta", "Hans",  "Ines",  "Jonas",  "Klara", "Lukas"};
    static const char* sentences[] = {"Ihr Termin am %1. um %2 Uhr ist bestaetigt.",
                                      "Ihre Bestellung %3 wurde versandt.", "Bitte rufen Sie uns unter %4 zurueck.",
                                      "Herzlichen Glueckwunsch zum Geburtstag!"};
    // The fixed seed makes repeated calls with one size return the same text, so the separately
    // timed fast, reference and decompression runs work on equal input.
    std::mt19937 rng(42);
    // The length is four bytes, high byte first, and counts the value plus 2 for the code, so
    // codes must be two characters long. For code 01 with 61849177 it is 8 + 2 = 10, stored as 00
    // 00 00 0A, and the whole item takes 14 bytes.
    auto item = [](const char* code, const QByteArray& value) {
        QByteArray out(4, '\0');
        const quint32 n = static_cast<quint32>(value.size() + 2);
        out[0] = static_cast<char>(n >> 24);
        out[1] = static_cast<char>(n >> 16);
        out[2] = static_cast<char>(n >> 8);
        out[3] = static_cast<char>(n);
        return out + code + value;
    };
    QByteArray text = item("01", "61849177") + item("43", "0") + item("02", "1.4") + item("04", "02");
    // Each round appends three items, so the text can run past the wanted size; the truncate below
    // brings it to the exact length and may cut the last item short.
    for (int i = 1; text.size() < size; ++i) {
        const QByteArray number =
            "0049" + QByteArray::number(150 + rng() % 30) + QByteArray::number(1000000 + rng() % 9000000);
        // The replacement values are drawn even when the chosen sentence lacks their placeholder,
        // so each round takes eight numbers from the generator whichever sentence it picks.
        QString sentence = QString::fromLatin1(sentences[rng() % 4]);
        sentence.replace("%1", QString::number(1 + rng() % 28))
            .replace("%2", QString::number(8 + rng() % 10) + ":" + QString::number(10 + rng() % 50))
            .replace("%3", QString::number(100000 + rng() % 900000))
            .replace("%4", QString::fromLatin1(number));
        const QByteArray message = "Hallo " + QByteArray(names[rng() % 12]) + ", " + sentence.toLatin1();
        text += item("08", number) + item("09", "20261215112400_" + QByteArray::number(i)) + item("50", message);
    }
    text.truncate(size);
    return text;
}

// Mean wall-clock time of one run, repeated until minSeconds have passed. The time is checked
// after a run, so there is at least one and the last may overshoot: with runs of 0.2 s and a
// minimum of 0.5 s, three runs give 0.6 / 3 = 0.2 s.
double SecondsPerRun(const std::function<void()>& run, double minSeconds) {
    using Clock = std::chrono::steady_clock;
    int runs = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        run();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    return elapsed / runs;
}

// Prints fast and reference compression side by side; returns false when the outputs differ.
bool PrintSideBySide() {
    bool identical = true;
    std::printf("%-10s %14s %14s %8s %10s %8s\n", "input", "fast MB/s", "reference MB/s", "ratio", "identical",
                "size %");
    for (qsizetype size : {qsizetype{4 * 1024}, qsizetype{256 * 1024}}) {
        const QByteArray text = RequestLikeText(size);
        // Lzss3Compress replaces the contents of its argument, so it gets a copy and the original
        // stays available for the reference and the timed runs.
        QByteArray fast = text;
        Lzss3Compress(fast);
        const QByteArray reference = codec_test::Lzss3CompressReference(text);
        const bool same = fast == reference;
        identical = identical && same;
        const double fastSeconds = SecondsPerRun(
            [&] {
                // A new copy for each run; otherwise the second run would compress the output of
                // the first.
                QByteArray data = text;
                Lzss3Compress(data);
                benchmark::DoNotOptimize(data);
            },
            0.5);
        const double referenceSeconds =
            SecondsPerRun([&] { benchmark::DoNotOptimize(codec_test::Lzss3CompressReference(text)); }, 1.0);
        // Megabytes here are decimal and count the uncompressed input, while the labels count in
        // 1024s: the 256 KB text is 262144 bytes, or 0.262144 MB.
        const double mb = static_cast<double>(size) / 1e6;
        const char* label = size == 4096 ? "4 KB" : "256 KB";
        std::printf("%-10s %14.2f %14.2f %7.1fx %10s %7.1f%%\n", label, mb / fastSeconds, mb / referenceSeconds,
                    referenceSeconds / fastSeconds, same ? "yes" : "NO",
                    100.0 * static_cast<double>(fast.size()) / static_cast<double>(size));
        // The target is met only with equal output and a shorter time than the reference. The
        // function's return value depends on the equality alone, so a slow result does not make
        // the program fail.
        bench::ReportResult(bench::Format("LZSS3 compression of a %s request", label),
                            bench::Format("%.1f MB/s, %s output", mb / fastSeconds, same ? "identical" : "DIFFERENT"),
                            "identical output, faster than the plain search",
                            bench::Format("plain search %.2f MB/s", mb / referenceSeconds),
                            same && fastSeconds < referenceSeconds);
    }
    std::fflush(stdout);
    return identical;
}

void BM_Lzss3CompressFast(benchmark::State& state) {
    const QByteArray text = RequestLikeText(state.range(0));
    for (auto _ : state) {
        QByteArray data = text;
        Lzss3Compress(data);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Lzss3CompressFast)->Arg(4 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

void BM_Lzss3CompressReference(benchmark::State& state) {
    const QByteArray text = RequestLikeText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(codec_test::Lzss3CompressReference(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Lzss3CompressReference)->Arg(4 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMillisecond);

// MB/s counted on the decoded bytes.
void BM_Lzss3Decompress(benchmark::State& state) {
    const QByteArray text = RequestLikeText(state.range(0));
    QByteArray block = text;
    Lzss3Compress(block);
    // The block was compressed once before the loop, so only the copy and the decompression are
    // timed.
    for (auto _ : state) {
        QByteArray data = block;
        Lzss3Decompress(data);
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Lzss3Decompress)->Arg(4 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

void BM_ScrambleMessageEncode(benchmark::State& state) {
    const QByteArray payload = RequestLikeText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(telvio112::EncodeMessageFrame("SMSDATA ", payload));
    // The rate counts payload bytes, not the length of the resulting frame.
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_ScrambleMessageEncode)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs before the library reads its arguments, so a benchmark filter on the command line does
    // not skip the identity check.
    const bool identical = PrintSideBySide();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A mismatch is turned into the exit code only here, after the registered benchmarks have run
    // and printed their figures.
    if (!identical) {
        std::fprintf(stderr, "fast and reference compression differ\n");
        return 1;
    }
    return 0;
}
