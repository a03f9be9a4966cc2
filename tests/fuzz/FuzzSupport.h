#pragma once
// Shared parts of the libFuzzer targets: the component folder of the run, the bytes of an input,
// and the report of a mismatch (which aborts, so that libFuzzer keeps the input as a crash).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Every target starts (LLVMFuzzerInitialize, defined here) with a component folder of its own
// ($TELVIO112_HOME, where error.log goes): a fresh folder under the temporary folder ($TMPDIR),
// whatever the environment names.

// Reads and removes error.log of the component folder (empty when there is none), so that every
// input starts without one and the log never grows over a run.
QByteArray TakeErrorLog();

QByteArray Bytes(const uint8_t* data, size_t size);

// Prints what differs, with the input in hex, and aborts.
[[noreturn]] void Mismatch(const char* what, const QByteArray& input, const QByteArray& detail = {});

}  // namespace fuzz
