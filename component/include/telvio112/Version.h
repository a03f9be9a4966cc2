#pragma once

namespace telvio112 {

// The component's version text.
const char* ComponentVersion();

}  // namespace telvio112
