// The fast hang-up: the calls SDK ends a call through the messenger with one notification that
// carries a reason the messenger knows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/fast_call_hanguper_impl.h"
#include "contracts_test_support.h"
#include "ipc_link_fixture.h"

namespace {

using calls::signaling::HangupReason;
using SDK::FastCallHanguperImpl;

struct Hangup {
    QString requestId;
    QString callId;
    std::string reason;
    std::string internalParams;
};

class FastHangupTest : public QtAppTest {
protected:
    void SetUp() override
    {
        QtAppTest::SetUp();
        QObject::connect(&adapter, &IpcServerAdapter::notifyFastHangup,
                         [this](const QString& requestId, const QString& callId, const std::string& reason,
                                const std::string& internalParams) {
                             hangups.push_back({requestId, callId, reason, internalParams});
                         });
    }

    SignalOnlyAdapter adapter;
    std::vector<Hangup> hangups;
};

qulonglong numberOf(const QString& requestId)
{
    EXPECT_TRUE(requestId.startsWith(QStringLiteral("rvfh_"))) << requestId.toStdString();
    return requestId.mid(5).toULongLong();
}

TEST_F(FastHangupTest, EachReasonIsSentAsTheMessengersWord)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "FAILED"},  {1, "CANCELED"}, {2, "REJECTED"},     {3, "HUNGUP"},  {4, "MISSED"},  {5, "TIMEOUT"}, {6, "BUSY"},
        {7, "FAILED"},  {8, "FAILED"},   {9, "CALL_TIMEOUT"}, {10, "FAILED"}, {11, "FAILED"}, {12, "FAILED"}, {13, "FAILED"},
        {14, "FAILED"}, {15, "FAILED"},  {16, "FAILED"},      {17, "FAILED"}, {-1, "FAILED"},
    };
    FastCallHanguperImpl hanguper(sharedView(adapter));
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        hangups.clear();
        hanguper.rip(QStringLiteral("call-1"), static_cast<HangupReason>(value));

        ASSERT_EQ(hangups.size(), 1u);
        EXPECT_EQ(hangups[0].reason, expected);
        EXPECT_EQ(hangups[0].callId, QStringLiteral("call-1"));
        EXPECT_TRUE(hangups[0].internalParams.empty());
    }
}

TEST_F(FastHangupTest, EveryHangupTakesTheNextRequestId)
{
    FastCallHanguperImpl first(sharedView(adapter));
    FastCallHanguperImpl second(sharedView(adapter));
    first.rip(QStringLiteral("call-1"), HangupReason::HUNGUP);
    first.rip(QStringLiteral("call-1"), HangupReason::HUNGUP);
    second.rip(QStringLiteral("call-2"), HangupReason::BUSY);

    ASSERT_EQ(hangups.size(), 3u);
    const qulonglong number = numberOf(hangups[0].requestId);
    EXPECT_GE(number, 1u);
    EXPECT_EQ(numberOf(hangups[1].requestId), number + 1);
    EXPECT_EQ(numberOf(hangups[2].requestId), number + 2);
}

TEST_F(FastHangupTest, WithoutAnAdapterNothingIsSentAndNoIdIsUsed)
{
    FastCallHanguperImpl detached(nullptr);
    FastCallHanguperImpl attached(sharedView(adapter));
    attached.rip(QStringLiteral("call-1"), HangupReason::HUNGUP);
    detached.rip(QStringLiteral("call-1"), HangupReason::HUNGUP);
    attached.rip(QStringLiteral("call-1"), HangupReason::HUNGUP);

    ASSERT_EQ(hangups.size(), 2u);
    EXPECT_EQ(numberOf(hangups[1].requestId), numberOf(hangups[0].requestId) + 1);
}

class FastHangupLinkTest : public IpcLinkTest {};

TEST_F(FastHangupLinkTest, TheHangupReachesTheMessenger)
{
    startLink();
    auto channel = makeInbox<calls::sdk::DataNotification>();
    ASSERT_NE(m_client->setupDataChannel(channel->sink()), 0u);
    FastCallHanguperImpl hanguper(sharedView(*m_adapter));
    hanguper.rip(QStringLiteral("call-7"), HangupReason::REMOVED);

    ASSERT_TRUE(waitFor([&] { return channel->size() >= 1; }));
    const calls::sdk::DataNotification sent = channel->at(0);
    ASSERT_TRUE(sent.request);
    const auto* hangup = std::get_if<calls::sdk::FastHangup>(&*sent.request);
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->callId, "call-7");
    EXPECT_EQ(hangup->reason, "FAILED");
    EXPECT_EQ(hangup->internalParams, "");
    ASSERT_TRUE(sent.requestId);
    numberOf(QString::fromStdString(*sent.requestId));
}

} // namespace
