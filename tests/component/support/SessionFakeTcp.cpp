/*
 * Stands in for the TCP library and for the gateway behind it, without a network. The fake library
 * logs its calls as text, keeps the set of open handles and serves reads from a queue of incoming
 * chunks. The scripted gateway hooks into writes: it joins the written bytes into frames, stores
 * what the client sent and queues its answers as chunks, which the next reads then find. All of it
 * runs inside the caller's own calls.
 */
#include "support/SessionFakeTcp.h"

#include <algorithm>
#include <cstring>

#include "FrameCodec.h"
#include "RequestRecord.h"

namespace telvio112::testing {

std::vector<int> SessionFakeTcp::WriteSizes() const {
    std::vector<int> sizes;
    for (const QByteArray& write : writes) sizes.push_back(static_cast<int>(write.size()));
    return sizes;
}

// Matches the bare name or the name followed by a space, so "read" counts "read 0" and "read 12"
// but not "isReadable".
int SessionFakeTcp::Count(const std::string& call) const {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c == call || c.rfind(call + " ", 0) == 0; }));
}

int SessionFakeTcp::IndexOf(const std::string& call) const {
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == call || calls[i].rfind(call + " ", 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

int32_t SessionFakeTcp::InetConnectExA(const char* hostName, int32_t port, int32_t protocol, int32_t timeOutSeconds,
                                       int32_t, int32_t, int32_t, int32_t) {
    const std::string host = hostName == nullptr ? std::string() : std::string(hostName);
    const std::string target = host + ":" + std::to_string(port);
    attempts.push_back(target);
    calls.push_back("connect " + target + "/" + std::to_string(protocol) + "/" + std::to_string(timeOutSeconds));
    // Runs before the refusal test, so the hook can still change refusedHosts for this very
    // attempt. The attempt is logged either way.
    if (onConnect) onConnect(host);
    if (refusedHosts.count(host) != 0) return -1;
    lastHandle = nextHandle_++;
    open_.insert(lastHandle);
    return lastHandle;
}

int32_t SessionFakeTcp::InetIsConnected(int32_t handle) {
    calls.push_back("isConnected");
    return open_.count(handle) != 0 ? 1 : 0;
}

int32_t SessionFakeTcp::InetIsWritable(int32_t handle, int32_t) {
    calls.push_back("isWritable");
    if (open_.count(handle) == 0) return 0;
    // Without a writable hook an open connection counts as writable.
    return !writable || writable() ? 1 : 0;
}

int32_t SessionFakeTcp::InetIsReadable(int32_t handle, int32_t, int32_t& count) {
    calls.push_back("isReadable");
    count = 0;
    if (open_.count(handle) == 0 || incoming.empty()) return 0;
    // Reports the front chunk alone, even when more are queued, so each chunk looks like a
    // separate arrival.
    count = static_cast<int32_t>(incoming.front().size());
    return 1;
}

int32_t SessionFakeTcp::InetRead(int32_t handle, char* buffer, int32_t size) {
    if (open_.count(handle) == 0) return -1;
    // With readGivesNothing set, InetIsReadable can still announce bytes that this read does not
    // deliver; the queue stays as it is.
    if (readGivesNothing || incoming.empty()) {
        calls.push_back("read 0");
        return 0;
    }
    QByteArray& front = incoming.front();
    const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(front.size()));
    std::memcpy(buffer, front.constData(), static_cast<size_t>(n));
    // A read smaller than the chunk leaves the rest in front: 4 of 10 bytes taken leave 6 for the
    // next read.
    front.remove(0, n);
    if (front.isEmpty()) incoming.pop_front();
    calls.push_back("read " + std::to_string(n));
    return n;
}

int32_t SessionFakeTcp::InetWrite(int32_t handle, const char* bytes, int32_t count) {
    // Logged before the handle is tested, so a write on a closed handle shows up in calls but not
    // in writes.
    calls.push_back("write " + std::to_string(count));
    if (open_.count(handle) == 0) return -1;
    const QByteArray data(bytes, count);
    writes.push_back(data);
    // The hook runs before the write returns, so an answer it queues is readable right afterwards.
    if (onWrite) onWrite(*this, data);
    return count;
}

int32_t SessionFakeTcp::InetFlush(int32_t) {
    calls.push_back("flush");
    // The scripted results are used up one per flush; after them flushAfterwards is the standing
    // answer.
    if (flushResults.empty()) return flushAfterwards;
    const int32_t result = flushResults.front();
    flushResults.pop_front();
    return result;
}

int32_t SessionFakeTcp::InetAbortConnection(int32_t handle) {
    calls.push_back("abort");
    aborted.push_back(handle);
    // Only the first abort of an open handle gives 0; a repeated one finds it gone and gives -1.
    return open_.erase(handle) != 0 ? 0 : -1;
}

int32_t SessionFakeTcp::InetUninitialize() {
    calls.push_back("uninitialize");
    return 0;
}

int32_t SessionFakeTcp::InetGetPhysicalAddressA(char* buffer, int32_t size) {
    calls.push_back("physicalAddress");
    if (physicalAddress.empty() || size < static_cast<int32_t>(physicalAddress.size() + 1)) return 0;
    std::memcpy(buffer, physicalAddress.c_str(), physicalAddress.size() + 1);
    return 1;
}

// Sizes beyond the data are ignored and bytes beyond the sizes form one last chunk: 10 bytes with
// sizes 3 and 4 give chunks of 3, 4 and 3.
std::vector<QByteArray> SplitChunks(const QByteArray& bytes, const std::vector<int>& sizes) {
    std::vector<QByteArray> chunks;
    qsizetype at = 0;
    for (int size : sizes) {
        if (at >= bytes.size()) break;
        chunks.push_back(bytes.mid(at, size));
        at += size;
    }
    if (at < bytes.size()) chunks.push_back(bytes.mid(at));
    return chunks;
}

SessionScriptedGateway::SessionScriptedGateway() {
    challenge.resize(1024);
    // A fixed pattern starting 11, 48, 85; as 37 is odd, each run of 256 bytes holds every byte
    // value once.
    for (int i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<char>((i * 37 + 11) & 0xFF);
}

// Takes over the onWrite hook of tcp and captures this object, which must live as long as tcp may
// write.
void SessionScriptedGateway::Attach(SessionFakeTcp& tcp) {
    tcp.onWrite = [this](SessionFakeTcp& fake, const QByteArray& bytes) {
        pending_.append(bytes);
        while (pending_.size() >= 4) {
            const qsizetype length = static_cast<qsizetype>(DecodeLength4(pending_.left(4)));
            // The length covers the whole frame. An incomplete frame stays in pending_ until later
            // writes complete it, and several frames in one write are handled in turn.
            if (length < kFrameOverhead || pending_.size() < length) return;
            const MessageFrame frame = DecodeMessageFrame(pending_.left(length));
            pending_.remove(0, length);
            tags.push_back(frame.Tag);
            auto queue = [&fake](const QByteArray& frameBytes, const std::vector<int>& sizes) {
                for (const QByteArray& chunk : SplitChunks(frameBytes, sizes)) fake.incoming.push_back(chunk);
            };
            if (frame.Tag == "USERKEY ") {
                userKey = frame.Payload;
                // The key is stored even when the answer is held back, so a test can check it
                // while the client waits. A preset challengeFrame is sent as it stands in place of
                // an encoded one.
                if (answerUserKey)
                    queue(challengeFrame ? *challengeFrame : EncodeMessageFrame("RANDOM  ", challenge),
                          challengeChunks);
            } else if (frame.Tag == "RANDOM  ") {
                loginResponse = frame.Payload;
                queue(loginReplyFrame ? *loginReplyFrame : EncodeMessageFrame("FEEDBACK", loginReply),
                      loginReplyChunks);
            } else if (frame.Tag == "SMSDATA ") {
                request = frame.Payload;
                if (answerRequest) {
                    queue(finalReplyFrame ? *finalReplyFrame : EncodeMessageFrame("FEEDBACK", finalReply),
                          finalReplyChunks);
                }
            }
        }
    };
}

}  // namespace telvio112::testing
