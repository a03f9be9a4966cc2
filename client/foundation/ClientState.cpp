#include "foundation/ClientState.h"
