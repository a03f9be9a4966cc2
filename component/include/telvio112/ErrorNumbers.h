#pragma once
// The numbers of the run-time errors (vb::VbError) that the component's own objects raise, beside
// the runtime's standard numbers (vb/VbError.h). Errors the component defines itself are numbered
// from the object error base, -2147221504, as the platform's convention is.
namespace telvio112 {

inline constexpr int kObjectErrorBase = -2147221504;

// The identifier given to CreateBooster names no class of the component ("Can't create object").
inline constexpr int kCannotCreateObjectError = 429;

// A transaction member was called on a Booster whose transaction is still running (from one of
// the host's event handlers while the first one yields): -2147221503.
inline constexpr int kTransactionRunningError = kObjectErrorBase + 1;

// The binary payload named by an HTTP(S) address could not be downloaded (unreachable host,
// malformed address, an HTTP error status, time-out, or no application object to wait in):
// -2147221502.
inline constexpr int kDownloadFailedError = kObjectErrorBase + 2;

}  // namespace telvio112
