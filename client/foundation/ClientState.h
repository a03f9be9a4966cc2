#pragma once
// The module-level state of the desktop client, in one object owned by the application (tests
// make and reset their own).

namespace client {

struct ClientState {
    void Reset() { *this = ClientState{}; }
};

}  // namespace client
