/*
 * Checks how the user key and password are read from an account file: which lines count, how the
 * text is decoded, and what comes back when there is no usable file. Each case is written to disk
 * and read through ReadAccountFile, so the rules are tested on raw bytes.
 */
#include <gtest/gtest.h>

#include "AccountFile.h"
#include "support/BoosterTestSupport.h"

using namespace telvio112;
using boostertest::ComponentFolder;

TEST(AccountFile, LineRules) {
    struct Case {
        const char* name;
        QByteArray content;
        QString userKey;
        QString password;
    };
    // Bytes that are not valid UTF-8, such as a lone FC, are read as Windows-1252. For the size
    // limit, the two lines "USER=a" and "PASS=b" with their line ends take 14 bytes, so limit - 14
    // filler bytes make a file of exactly the limit, and limit - 13 one byte more.
    const Case cases[] = {
        {"last line wins, any letter case", "USER=a\r\nPASS=b\r\nuser = c\r\n", "c", "b"},
        {"two equals signs are ignored", "PASS=x=y\nUSER=k", "k", ""},
        {"a leading blank is ignored", " USER=a\nPASS=p", "", "p"},
        {"only the first four letters count", "USERKEY = abc \nPassword=  pw  ", "abc", "pw"},
        {"an empty value counts as not set", "USER=a\nUSER=\nPASS=b", "", "b"},
        {"comments and other lines", "; USER=x\n# PASS=y\nfoo=bar\n\n", "", ""},
        {"CR alone ends a line", "USER=a\rPASS=b\r", "a", "b"},
        {"a trailing CR is no part of the value", "USER=a\r\nPASS=b\r", "a", "b"},
        {"mixed line ends, no final one", "USER=a\nPASS=b\r\nUSER=c", "c", "b"},
        {"tabs are kept", "USER=\ta\t", "\ta\t", ""},
        {"UTF-8 text", "USER=M\xc3\xbcller\nPASS=\xe2\x82\xac", QStringLiteral(u"M\u00fcller"),
         QStringLiteral(u"\u20ac")},
        {"Windows-1252 text", "USER=M\xfcller\nPASS=\x80", QStringLiteral(u"M\u00fcller"), QStringLiteral(u"\u20ac")},
        {"UTF-8 byte order mark", "\xef\xbb\xbfUSER=a", "a", ""},
        {"empty file", "", "", ""},
        {"the longest file read", "USER=a\nPASS=b\n" + QByteArray(kAccountFileReadLimit - 14, '#'), "a", "b"},
        {"one byte longer is no account file", "USER=a\nPASS=b\n" + QByteArray(kAccountFileReadLimit - 13, '#'), "",
         ""},
    };
    ComponentFolder folder;
    for (const Case& c : cases) {
        const AccountCredentials got = ReadAccountFile(folder.Write(QStringLiteral("account.lic"), c.content));
        EXPECT_EQ(got.userKey, c.userKey) << c.name;
        EXPECT_EQ(got.password, c.password) << c.name;
    }
    // A missing file and a folder in place of a file both give empty credentials, not an
    // exception.
    const AccountCredentials missing = ReadAccountFile(folder.Path() + QStringLiteral("/none.lic"));
    EXPECT_TRUE(missing.userKey.isEmpty() && missing.password.isEmpty());
    const AccountCredentials folderItself = ReadAccountFile(folder.Path());
    EXPECT_TRUE(folderItself.userKey.isEmpty() && folderItself.password.isEmpty());
}

// The folder object must exist before the default path is asked for.
TEST(AccountFile, DefaultFileLivesInTheComponentFolder) {
    ComponentFolder folder;
    EXPECT_EQ(DefaultAccountFilePath(), folder.Path() + QStringLiteral("/telvio.lic"));
}
