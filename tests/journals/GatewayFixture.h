#pragma once
// Send journal tests against the gateway simulator on loopback: one listener with the account
// "user" / "secret" (1000 credits), the program folder's hosts file and settings pointing at it,
// and a component set up to hand messages to it the way a Send would have.
#include <QByteArray>
#include <QDir>
#include <vector>

#include "GatewaySimulator.h"
#include "ParsedRequest.h"
#include "SendLogFixture.h"
#include "telvio112/Booster.h"

namespace sendlogtest {

class GatewayTestBase : public SendLogTestBase {
protected:
    void SetUp() override {
        SendLogTestBase::SetUp();
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 1000, false, false, false});
        gatewaysim::GatewaySimulator::WriteHostsFile(HostsFile(), {port});
        folder.PutSetting("IPConfiguration", "1");
        folder.PutSetting("Userkey", "user");
        folder.PutSetting("Password", "secret");
    }

    QString HostsFile() const { return QDir(folder.Path()).filePath("smshosts01.txt"); }

    // The account's text message "Hello" from "Sender", its recipients still to be added.
    void PrepareSubmission(telvio112::Booster& b) const {
        b.SetHosts(HostsFile());
        b.SetUserKey("user");
        b.SetPassword("secret");
        b.SetOriginator("Sender");
        b.SetMessageData("Hello");
    }

    // From here on the gateway notices the end of a connection only long after the client has
    // gone on (not before the test ends): nothing the test checks may hang on that moment.
    void NoticeConnectionEndsLate() {
        gatewaysim::Behaviour behaviour = sim.GetBehaviour();
        behaviour.closeDelayMs = 60000;
        sim.SetBehaviour(behaviour);
    }

    // The account is barred while the gateway works on the next request: that transaction is still
    // answered, every later login is refused. Tied to the request itself, not to the end of a
    // connection, which the gateway may notice long after the client has gone on (a login of the
    // next transaction may come first, or an earlier transaction's end may come after this call).
    void BarTheAccountDuringTheNextRequest() {
        gatewaysim::Behaviour behaviour = sim.GetBehaviour();
        behaviour.beforeRequest = [this] { sim.Model().AddAccount({"user", "secret", 1000, true, false, false}); };
        sim.SetBehaviour(behaviour);
    }

    // The requests of one method ("08": inquiries) the gateway saw since the last ClearRecords.
    std::vector<gatewaysim::ParsedRequest> Requests(const char* method) {
        std::vector<gatewaysim::ParsedRequest> found;
        for (const auto& record : sim.Records()) {
            QByteArray note;
            const auto parsed = gatewaysim::InterpretRequestItems(record.items, &note);
            if (parsed && parsed->method == method) found.push_back(*parsed);
        }
        return found;
    }

    gatewaysim::GatewaySimulator sim;
    quint16 port = 0;
};

}  // namespace sendlogtest
