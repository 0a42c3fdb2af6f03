#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <chrono>
#include <cstring>
#include <vector>
#include <string>

#include "utils/ipc_ssl.h"

namespace {

QStringList g_critical;

void collectCritical(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg) {
        g_critical << message;
    }
}

std::string sizePrefix(std::int64_t size)
{
    const auto bytes = calls::sdk::encodeTlsBlockSize(size);
    return std::string(bytes.data(), bytes.size());
}

// Feeds `input` through a pipe that is closed afterwards, as a parent that wrote and hung up.
std::optional<QByteArray> readFrom(const std::string& input)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    auto result = Utils::readIpcSslConfig(fds[0]);
    ::close(fds[0]);
    return result;
}

struct ReadCase {
    const char* name;
    std::string input;
    const char* expectedCritical; // nullptr: success
    int expectedSize;
};

class ReadIpcSslConfigTest : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override
    {
        g_critical.clear();
        m_previous = qInstallMessageHandler(collectCritical);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }
    QtMessageHandler m_previous = nullptr;
};

TEST_P(ReadIpcSslConfigTest, FramesTheBlockOrFailsWithItsMessage)
{
    const auto& param = GetParam();
    const auto result = readFrom(param.input);
    if (param.expectedCritical == nullptr) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->size(), param.expectedSize);
        EXPECT_EQ(result->toStdString(), param.input.substr(8, param.expectedSize));
        EXPECT_TRUE(g_critical.isEmpty());
    } else {
        EXPECT_FALSE(result.has_value());
        ASSERT_EQ(g_critical.size(), 1);
        EXPECT_EQ(g_critical.front().toStdString(), param.expectedCritical);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIpcSslConfigTest,
    ::testing::Values(
        ReadCase{"nothing", "", "readIpcSslConfig(): failed to read the size, got 0 bytes instead of 8 bytes", 0},
        ReadCase{"five_bytes", "12345", "readIpcSslConfig(): failed to read the size, got 5 bytes instead of 8 bytes", 0},
        ReadCase{"zero_size", sizePrefix(0) + "abc", "readIpcSslConfig(): got a bad size = 0", 0},
        ReadCase{"negative_size", sizePrefix(-7), "readIpcSslConfig(): got a bad size = -7", 0},
        ReadCase{"absurd_size", sizePrefix(std::int64_t{1} << 40),
                 "readIpcSslConfig(): got a bad size = 1099511627776 above the limit of 1048576", 0},
        ReadCase{"ends_after_size", sizePrefix(100), "readIpcSslConfig(): empty read", 0},
        ReadCase{"partial", sizePrefix(100) + std::string(60, 'x'), "readIpcSslConfig(): partial read, actual size = 60", 0},
        ReadCase{"exact", sizePrefix(100) + std::string(100, 'y'), nullptr, 100},
        ReadCase{"more_than_size", sizePrefix(100) + std::string(100, 'a') + std::string(50, 'b'), nullptr, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadIpcSslConfig, LeavesWhatFollowsTheBlockUnread)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string input = sizePrefix(3) + "abcREST";
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    const auto result = Utils::readIpcSslConfig(fds[0]);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toStdString(), "abc");
    char rest[8] = {};
    EXPECT_EQ(::read(fds[0], rest, sizeof(rest)), 4);
    EXPECT_STREQ(rest, "REST");
    ::close(fds[0]);
}

TEST(IsRpcPlaintextMode, CommandLineWinsThenSettingThenFallback)
{
    using Settings::RpcSecurityMode;
    struct Case {
        bool forced;
        bool fallback;
        RpcSecurityMode mode;
        bool expected;
    };
    const Case cases[] = {
        {true, false, RpcSecurityMode::SSL, true},        {true, false, RpcSecurityMode::AUTO, true},
        {false, false, RpcSecurityMode::PLAINTEXT, true}, {false, true, RpcSecurityMode::SSL, false},
        {false, false, RpcSecurityMode::AUTO, false},     {false, true, RpcSecurityMode::AUTO, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::isRpcPlaintextMode(c.forced, c.fallback, c.mode), c.expected)
            << c.forced << c.fallback << static_cast<int>(c.mode);
    }
}

TEST(IsProcessRunning, LiveOwnAndForeignProcessesRunReapedOneDoesNot)
{
    EXPECT_TRUE(Utils::isProcessRunning(::getpid()));
    // pid 1 belongs to another user or to root: signalling may be refused, yet it exists.
    EXPECT_TRUE(Utils::isProcessRunning(1));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(Utils::isProcessRunning(child));
}

TEST(ReadIpcSslConfig, InputThatStopsShortIsGivenUpAfterTheTimeout)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string input = sizePrefix(100) + "only part";
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    g_critical.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectCritical);
    // The writer keeps the pipe open: without the timeout the read would wait for ever.
    const auto result = Utils::readIpcSslConfig(fds[0], std::chrono::milliseconds(200));
    qInstallMessageHandler(previous);
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(g_critical.size(), 1);
    EXPECT_EQ(g_critical.front().toStdString(), "readIpcSslConfig(): partial read, actual size = 9");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ReadIpcSslConfig, ClosedSourceIsUnavailable)
{
    g_critical.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectCritical);
    EXPECT_FALSE(Utils::readIpcSslConfig(-1).has_value());
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_critical.size(), 1);
    EXPECT_EQ(g_critical.front().toStdString(), "readIpcSslConfig(): data source is unavailable");
}

QByteArray block(const std::vector<std::pair<qint64, QByteArray>>& items, qint64 marker = calls::sdk::kTlsBlockMarker,
                 std::optional<qint64> forcedLength = std::nullopt)
{
    calls::sdk::TlsBlockWriter writer(marker);
    for (const auto& [tag, value] : items) {
        writer.rawItem(tag, forcedLength.value_or(static_cast<qint64>(value.size())), value.toStdString());
    }
    return QByteArray::fromStdString(writer.bytes());
}

struct ParseCase {
    const char* name;
    QByteArray input;
    const char* expectedCritical;     // nullptr: no fault
    std::vector<const char*> present; // "root", "cert", "key", "clientCert", "clientKey"
};

class ParseIpcSslConfigTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseIpcSslConfigTest, KeepsTheItemsBeforeAFault)
{
    const auto& param = GetParam();
    g_critical.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectCritical);
    const Utils::IpcSslMaterial material = Utils::processIpcSslConfig(param.input);
    qInstallMessageHandler(previous);

    EXPECT_EQ(material.malformed, param.expectedCritical != nullptr);
    if (param.expectedCritical) {
        ASSERT_EQ(g_critical.size(), 1);
        EXPECT_EQ(g_critical.front().toStdString(), param.expectedCritical);
    } else {
        EXPECT_TRUE(g_critical.isEmpty());
    }
    std::vector<const char*> present;
    if (material.items.rootCertificate)
        present.push_back("root");
    if (material.items.serverCertificate)
        present.push_back("cert");
    if (material.items.serverKey)
        present.push_back("key");
    if (material.items.clientCertificate)
        present.push_back("clientCert");
    if (material.items.clientKey)
        present.push_back("clientKey");
    ASSERT_EQ(present.size(), param.present.size());
    for (std::size_t index = 0; index < present.size(); ++index) {
        EXPECT_STREQ(present[index], param.present[index]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIpcSslConfigTest,
    ::testing::Values(ParseCase{"empty", QByteArray(), "processIpcSslConfig(): empty data frame", {}},
                      ParseCase{"marker_only", block({}), nullptr, {}},
                      ParseCase{"wrong_marker", block({{0, "r"}}, 7), "processIpcSslConfig(): bad framing", {}},
                      ParseCase{"short_marker", QByteArray("\x7e\x7e", 2), "processIpcSslConfig(): bad framing", {}},
                      ParseCase{"all_items",
                                block({{0, "r"}, {1, "c"}, {2, "k"}, {3, "cc"}, {4, "ck"}}),
                                nullptr,
                                {"root", "cert", "key", "clientCert", "clientKey"}},
                      ParseCase{"unsupported_after_two",
                                block({{0, "r"}, {1, "c"}, {5, "x"}, {2, "k"}}),
                                "processIpcSslConfig(): unsupported frame type",
                                {"root", "cert"}},
                      ParseCase{"negative_tag_skipped", block({{-1, "x"}, {0, "r"}}), nullptr, {"root"}},
                      ParseCase{"zero_length", block({{0, ""}}), "processIpcSslConfig(): bad frame size", {}},
                      ParseCase{"length_beyond_block",
                                block({{1, "cert"}}, 0x7E7E7E7E7E7E7E7E, 64),
                                "processIpcSslConfig(): frame size is larger than actual data buffer",
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseIpcSslConfig, LaterItemOfATagWins)
{
    const auto material = Utils::processIpcSslConfig(block({{1, "first"}, {1, "second"}}));
    ASSERT_TRUE(material.items.serverCertificate.has_value());
    EXPECT_EQ(*material.items.serverCertificate, "second");
}

} // namespace
