// A host without a QCoreApplication: an http(s) payload cannot be downloaded, and the failure
// says why. This executable never creates an application object.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/BoosterTestSupport.h"
#include "telvio112/BoosterFactory.h"
#include "vb/VbError.h"

using namespace telvio112;
using boostertest::ComponentFolder;
using boostertest::GiveCredentials;
using boostertest::RecordingBooster;

// The scheme check has to ignore case: both spellings, http and HTTPS, must reach the download
// path and fail there for lack of an application object. A location taken for a file path would
// end with an error code instead of an exception.
TEST(PayloadWithoutApplication, AnHttpLocationFailsWithATextNamingTheMissingObject) {
    // Precondition of the whole executable: with an application object present, the expected
    // failure text could not occur.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ComponentFolder folder;
    for (const QString& location : {QStringLiteral("http://127.0.0.1:1/logo.bmp"), QStringLiteral("HTTPS://x/a.bmp")}) {
        RecordingBooster booster;
        GiveCredentials(booster);
        booster.AddRecipient(QStringLiteral("0049"), QString());
        booster.SetBinaryFileLocation(location);
        try {
            booster.SendLogo();
            ADD_FAILURE() << "no failure for " << location.toStdString();
        } catch (const vb::VbError& error) {
            EXPECT_TRUE(error.Description().contains(QStringLiteral("QCoreApplication"))) << error.what();
        }
        // The exception leaves before the session is used, so nothing is recorded and the code
        // keeps its initial 0.
        EXPECT_TRUE(booster.calls.empty());
        EXPECT_EQ(booster.ErrorCode(), 0);
    }
}

TEST(PayloadWithoutApplication, OtherTransactionsNeedNoApplicationObject) {
    ComponentFolder folder;
    const std::shared_ptr<Booster> booster = CreateBooster();
    GiveCredentials(*booster);
    booster->SetHosts(folder.Write(QStringLiteral("hosts.txt"), "127.0.0.1:1\r\n"));  // nothing listens there
    booster->AddRecipient(QStringLiteral("0049"), QString());
    booster->SetBinaryFileLocation(folder.Write(QStringLiteral("logo.bmp"), "BM"));
    booster->SendLogo();
    // A payload from a local file needs no event loop. The call gets as far as trying the one
    // listed host and ends with 2 because no connection is made.
    EXPECT_EQ(booster->ErrorCode(), 2);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}
