#pragma once
// A scripted stand-in for the TCP client library: records every call, answers connection
// attempts from a list of refusing hosts, hands out queued chunks one per read and lets a script
// react to what is written.
#include <QByteArray>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tcp/TcpLibrary.h"

namespace telvio112::testing {

class SessionFakeTcp : public tcp::TcpLibrary {
public:
    // Script.
    std::set<std::string> refusedHosts;                               // attempts to these names fail
    std::function<void(const std::string& host)> onConnect;           // runs at every attempt
    std::function<bool()> writable;                                   // empty: always writable
    std::deque<QByteArray> incoming;                                  // chunks waiting, one per read
    std::function<void(SessionFakeTcp&, const QByteArray&)> onWrite;  // the peer's reaction
    std::deque<int32_t> flushResults;                                 // then flushAfterwards
    int32_t flushAfterwards = 0;
    bool readGivesNothing = false;                      // InetRead returns 0
    std::string physicalAddress = "02-00-00-00-00-01";  // empty: InetGetPhysicalAddressA fails

    // Record.
    std::vector<std::string> calls;     // "connect host:port/timeout", "write 25", "read 700", "flush", ...
    std::vector<std::string> attempts;  // "host:port" of every connection attempt
    std::vector<QByteArray> writes;
    std::vector<int32_t> aborted;
    int32_t lastHandle = -1;

    std::vector<int> WriteSizes() const;
    int Count(const std::string& call) const;  // calls equal to call, or starting with call + " "
    // Position of the first call equal to or starting with call, or -1.
    int IndexOf(const std::string& call) const;

    int32_t InetConnectExA(const char* hostName, int32_t port, int32_t protocol, int32_t timeOutSeconds,
                           int32_t reserved1, int32_t reserved2, int32_t reserved3, int32_t reserved4) override;
    int32_t InetIsConnected(int32_t handle) override;
    int32_t InetIsWritable(int32_t handle, int32_t waitMilliseconds) override;
    int32_t InetIsReadable(int32_t handle, int32_t waitMilliseconds, int32_t& count) override;
    int32_t InetRead(int32_t handle, char* buffer, int32_t size) override;
    int32_t InetWrite(int32_t handle, const char* bytes, int32_t count) override;
    int32_t InetFlush(int32_t handle) override;
    int32_t InetAbortConnection(int32_t handle) override;
    int32_t InetUninitialize() override;
    int32_t InetGetPhysicalAddressA(char* buffer, int32_t size) override;

private:
    int32_t nextHandle_ = 10;
    std::set<int32_t> open_;
};

// The gateway's side of the protocol on top of the fake: collects the written frames by their
// length header and answers each with its scripted reply, cut into the given chunk sizes.
struct SessionScriptedGateway {
    QByteArray challenge;                      // payload of the challenge frame (default: 1024 bytes)
    std::optional<QByteArray> challengeFrame;  // sent instead of the frame of challenge
    std::vector<int> challengeChunks;
    QByteArray loginReply = "Feedback OK";
    std::optional<QByteArray> loginReplyFrame;  // sent instead of the frame of loginReply
    std::vector<int> loginReplyChunks;
    QByteArray finalReply = "Feedback OK";
    std::optional<QByteArray> finalReplyFrame;  // sent instead of the frame of finalReply
    std::vector<int> finalReplyChunks;
    bool answerUserKey = true;
    bool answerRequest = true;

    // What arrived.
    std::vector<QByteArray> tags;
    QByteArray userKey;
    QByteArray loginResponse;
    QByteArray request;

    SessionScriptedGateway();
    void Attach(SessionFakeTcp& tcp);

private:
    QByteArray pending_;
};

// Cuts bytes into pieces of the given sizes, the rest as a last piece.
std::vector<QByteArray> SplitChunks(const QByteArray& bytes, const std::vector<int>& sizes);

}  // namespace telvio112::testing
