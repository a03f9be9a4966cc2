/*
 * Returns the version as a string literal, which callers must not free.
 */
#include "telvio112/Version.h"

namespace telvio112 {

const char* ComponentVersion() { return "1.0.0"; }

}  // namespace telvio112
