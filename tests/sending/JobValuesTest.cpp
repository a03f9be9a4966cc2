#include <gtest/gtest.h>

#include "db/Database.h"
#include "foundation/SettingsStore.h"
#include "sending/JobValues.h"
#include "DbFixtures.h"

using namespace client;

TEST(JobValues, SMSTypeNamesAndSelection) {
    EXPECT_EQ(GetSMSTypeName(1, 1), "Text SMS");
    EXPECT_EQ(GetSMSTypeName(7, 2), QString::fromUtf8("Arabisch, Asiatisch, Griechisch... (Unicode Text SMS)"));
    EXPECT_EQ(GetSMSTypeName(1001, 1), "Use Port 80 on server (recommended)");
    EXPECT_EQ(GetSMSTypeName(10, 1), "");
    bool none[9] = {};
    EXPECT_EQ(GetSelectedSMSType(none), 0);
    EXPECT_EQ(GetSelectedSMSTypeName(none, 1), "");
    bool some[9] = {false, false, true, false, true};
    EXPECT_EQ(GetSelectedSMSType(some), 3);
    EXPECT_EQ(GetSelectedSMSTypeName(some, 1), "Grouplogo");
}

TEST(JobValues, RemarkFieldCaptionFollowsLanguageOnlyForDefault) {
    dbtest::TempDatabase tmp;
    SettingsStore store(tmp.Open());
    EXPECT_EQ(GetJobRemarksFieldCaption(store, 2, 3), "Kostenstelle");
    store.PutText("JobRemarksField03", "default");
    EXPECT_EQ(GetJobRemarksFieldCaption(store, 2, 3), "default");
    store.PutText("JobRemarksField03", "Projekt");
    EXPECT_EQ(GetJobRemarksFieldCaption(store, 1, 3), "Projekt");
}
