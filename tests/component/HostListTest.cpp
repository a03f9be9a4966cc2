// The host list: hosts files over temporary files, the built-in list, the random order.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "HostList.h"
#include "telvio112/GatewayConstants.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

// Each test gets its own temporary folder, which is deleted with its files when the fixture is
// destroyed.
class HostListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Writing again under the same name replaces the earlier content, which lets loops reuse one
    // file. The QFile closes on return, so the data is flushed before a reader opens the path.
    QString Write(const QByteArray& content, const QString& name = QStringLiteral("hosts.txt")) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    // Numbers 0.1, 0.2, ... in turn.
    RandomNumber Counting() {
        auto next = std::make_shared<int>(0);
        return [next] { return 0.1 * ++*next; };
    }

    // A missing result becomes an empty vector, so size checks fail cleanly. Tests that must tell
    // "no list" apart call ReadHostsFile directly.
    std::vector<HostEntry> Read(const QByteArray& content) {
        auto list = ReadHostsFile(Write(content), Counting());
        return list ? *list : std::vector<HostEntry>{};
    }

    // Returns 0 when the call raises nothing.
    int VbErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const vb::VbError& error) {
            return error.Number();
        }
        return 0;
    }

    QTemporaryDir folder;
};

TEST_F(HostListTest, HostLinesInFileOrderWithWeightsAndNoComments) {
    const auto list = Read("' gateways\r\nalpha:100\r\nREM spare\r\nbeta:200\r\ngamma:300\r\n");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].host, "alpha");
    EXPECT_EQ(list[1].host, "beta");
    EXPECT_EQ(list[2].host, "gamma");
    EXPECT_EQ(list[2].port, 300);
    EXPECT_EQ(list[0].reserved, 0);
    EXPECT_DOUBLE_EQ(list[0].weight, 100.0);
    // The third host gets the third draw, 0.3, scaled by 1000: the comment lines in between use up
    // no draw. The comparison tolerates rounding, since 0.1 * 3 is not exactly 0.3 in binary.
    EXPECT_DOUBLE_EQ(list[2].weight, 300.0);
}

TEST_F(HostListTest, WhichLinesAreHostLines) {
    struct Case {
        QByteArray line;
        bool host;
    };
    // A line is skipped if it is blank, starts with an apostrophe, or starts with "rem" in any
    // letter case, even inside a longer word such as "rEMark.example". The test applies to the
    // very first character, so a leading space or tab turns a comment into a host.
    const Case cases[] = {
        {"    ", false},     {"'comment", false}, {"Rem text", false}, {"rEMark.example:1", false}, {"REM", false},
        {" 'comment", true}, {" REM x", true},    {"\t'tabbed", true}, {"re.example", true},        {"host:1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The anchor line keeps the list from being empty, because a file without host lines gives
        // no list at all.
        const auto list = Read("anchor\n" + c.line + "\n");
        ASSERT_EQ(list.size(), c.host ? 2u : 1u);
        if (c.host) {
            EXPECT_EQ(list[1].host, QString::fromUtf8(c.line).section(u':', 0, 0));
        }
    }
}

TEST_F(HostListTest, PortsFromTheTextBetweenTheFirstTwoColons) {
    struct Case {
        QByteArray line;
        QString host;
        int port;
    };
    // Halves round to the even neighbour: 80.5 gives 80 and 81.5 gives 82. Spaces inside the
    // number are ignored, text that is no number gives 0, and hexadecimal "&H10" and exponent
    // "1e2" forms are accepted. Blanks before the host name are kept.
    const Case cases[] = {
        {"h:80.5", "h", 80},
        {"h:81.5", "h", 82},
        {"h: 8 0 :ignored:x", "h", 80},
        {"h:abc", "h", 0},
        {"h", "h", 0},
        {"h:", "h", 0},
        {"h:-5", "h", -5},
        {"h:32767", "h", 32767},
        {"h:-32768", "h", -32768},
        {"h:&H10", "h", 16},
        {"  spaced:7", "  spaced", 7},
        {"h:1e2", "h", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto list = Read(c.line + "\r\n");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].host, c.host);
        EXPECT_EQ(list[0].port, c.port);
    }
}

TEST_F(HostListTest, NoListForPortsOutsideSixteenBitsOrNoHostLine) {
    // One port out of range discards the whole file, including the good "ok:1" line. 32768 and
    // -32769 are the first values beyond each end of the signed 16-bit range.
    for (const QByteArray& content : {QByteArray("ok:1\nh:70000\n"), QByteArray("h:32768\n"), QByteArray("h:-32769\n"),
                                      QByteArray("' only\r\nREM comments\r\n   \r\n"), QByteArray()}) {
        SCOPED_TRACE(content.toStdString());
        EXPECT_FALSE(ReadHostsFile(Write(content), Counting()).has_value());
    }
    EXPECT_FALSE(ReadHostsFile(folder.filePath("missing.txt"), Counting()).has_value());
}

TEST_F(HostListTest, AnyLineEndAndNoneAtTheEnd) {
    // The last sample mixes all three line ends in one file, and the second leaves its final line
    // unterminated.
    for (const QByteArray& content : {QByteArray("a:1\r\nb:2\r\nc:3\r\n"), QByteArray("a:1\nb:2\nc:3"),
                                      QByteArray("a:1\rb:2\rc:3\r"), QByteArray("a:1\r\nb:2\nc:3\r")}) {
        const auto list = Read(content);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].host, "a");
        EXPECT_EQ(list[1].host, "b");
        EXPECT_EQ(list[2].host, "c");
        EXPECT_EQ(list[2].port, 3);
    }
}

TEST_F(HostListTest, Utf8WithWindows1252Fallback) {
    EXPECT_EQ(Read("h\xC3\xB4st:5\r\n").at(0).host, QString::fromUtf8("h\xC3\xB4st"));
    // The byte F4 followed by "s" is not valid UTF-8, so the text is read as Windows-1252, where
    // F4 is the same letter that UTF-8 writes as C3 B4.
    EXPECT_EQ(Read("h\xF4st:5\r\n").at(0).host, QString::fromUtf8("h\xC3\xB4st"));
}

TEST_F(HostListTest, BuiltInListWhenThereIsNoFile) {
    QStringList builtIn;
    for (std::string_view host : constants::kBuiltInHosts)
        builtIn.append(QString::fromLatin1(host.data(), host.size()));
    // An empty path and a path to a missing file both lead to the built-in list. The fixed seed
    // makes the shuffled order repeatable.
    for (const QString& path : {QString(), folder.filePath("missing.txt")}) {
        std::mt19937_64 engine(7);
        const auto list = LoadHostList(path, builtIn, [&] { return std::uniform_real_distribution<>(0, 1)(engine); });
        ASSERT_EQ(list.size(), 20u);
        QStringList names;
        for (const HostEntry& entry : list) {
            EXPECT_EQ(entry.port, 100);
            EXPECT_EQ(entry.reserved, 0);
            EXPECT_GE(entry.weight, 0.0);
            EXPECT_LT(entry.weight, 1000.0);
            names.append(entry.host);
        }
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                                   [](const HostEntry& a, const HostEntry& b) { return a.weight < b.weight; }));
        EXPECT_NE(names, builtIn);  // a new order
        names.sort();
        // Sorting undoes the shuffle and shows that no host was lost or doubled. This relies on
        // the built-in constants being in sorted order themselves.
        EXPECT_EQ(names, builtIn);
    }
}

TEST_F(HostListTest, LoadHostListRaisesNineWhenNothingCanBeTried) {
    // A file that exists but yields no list raises 9; the built-in host is not used as a
    // substitute. The last call has neither a path nor built-in hosts.
    EXPECT_EQ(VbErrorOf([&] { LoadHostList(Write("gateway:70000\r\n"), {"builtin"}, Counting()); }), 9);
    EXPECT_EQ(VbErrorOf([&] { LoadHostList(Write("' nothing\r\n"), {"builtin"}, Counting()); }), 9);
    EXPECT_EQ(VbErrorOf([&] { LoadHostList({}, {}, Counting()); }), 9);
}

TEST_F(HostListTest, EachFileHostComesFirstAboutEquallyOften) {
    const QString path = Write("' three gateways\r\none:1\r\ntwo:2\r\nREM\r\nthree:3\r\n");
    std::mt19937_64 engine(12345);
    // One engine serves all 3000 loads, so each load continues the sequence; reseeding per load
    // would repeat the same order.
    const RandomNumber random = [&] { return std::uniform_real_distribution<>(0, 1)(engine); };
    std::map<QString, int> first;
    for (int i = 0; i < 3000; ++i) ++first[LoadHostList(path, {}, random).front().host];
    ASSERT_EQ(first.size(), 3u);
    // A fair shuffle puts each host first about 1000 times with a standard deviation near 26, so a
    // margin of 150 leaves ample room.
    for (const auto& [host, count] : first) EXPECT_NEAR(count, 1000, 150) << host.toStdString();
}

TEST_F(HostListTest, DefaultGeneratorGivesChangingOrders) {
    const QString path = Write("a\nb\nc\nd\ne\nf\n");
    std::set<QString> orders;
    for (int i = 0; i < 20; ++i) {
        QString order;
        // Leaving out the third argument selects the default generator. Six hosts have 720 orders,
        // so twenty identical ones are practically impossible.
        for (const HostEntry& entry : LoadHostList(path, {})) order += entry.host;
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST(SortHostsByWeight, SortsTheGivenRangeAscending) {
    std::mt19937 engine(99);
    for (int size : {0, 1, 2, 3, 7, 50, 301}) {
        std::vector<HostEntry> list(size);
        for (HostEntry& entry : list) entry.weight = std::uniform_int_distribution<>(0, 40)(engine);  // ties too
        // Both bounds are inclusive indexes, so an empty list has no valid range and is skipped.
        if (size > 0) SortHostsByWeight(list, 0, size - 1);
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                                   [](const HostEntry& a, const HostEntry& b) { return a.weight < b.weight; }));
    }
    std::vector<HostEntry> list(6);
    const double weights[] = {9, 8, 7, 3, 2, 1};
    for (int i = 0; i < 6; ++i) list[i].weight = weights[i];
    // Only indexes 1 to 4 are sorted: 8, 7, 3, 2 become 2, 3, 7, 8, while the outer 9 and 1 stay
    // put although they are out of order.
    SortHostsByWeight(list, 1, 4);
    std::vector<double> result;
    for (const HostEntry& entry : list) result.push_back(entry.weight);
    EXPECT_EQ(result, (std::vector<double>{9, 2, 3, 7, 8, 1}));
}

}  // namespace
}  // namespace telvio112
