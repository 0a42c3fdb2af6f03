// The store of call records: four keys, duplicates refused, keys changed in place.
#include <gtest/gtest.h>

#include <stdexcept>

#include "calls/call_state_store.h"

namespace {

using Zired::CallState;
using Zired::CallStateStore;

CallState record(const char* reqId, const char* callId = "")
{
    CallState state;
    state.reqId = QString::fromLatin1(reqId);
    state.callId = QString::fromLatin1(callId);
    return state;
}

TEST(CallStateStore, FindsARecordByEachOfItsKeys)
{
    CallStateStore store;
    CallState state = record("r1", "c1");
    state.ticket = SDK::CallConnectionTicket::next();
    const Zired::SessionId id = state.id;
    const SDK::CallConnectionTicket ticket = state.ticket;
    ASSERT_TRUE(store.insert(std::move(state)));

    const CallState* byReqId = store.findByReqId(QStringLiteral("r1"));
    ASSERT_NE(byReqId, nullptr);
    EXPECT_EQ(store.findById(id), byReqId);
    EXPECT_EQ(store.findByTicket(ticket), byReqId);
    EXPECT_EQ(store.findByCallId(QStringLiteral("c1")), byReqId);
    EXPECT_EQ(store.findByReqId(QStringLiteral("r2")), nullptr);
    EXPECT_EQ(store.findById(Zired::SessionId()), nullptr);
}

TEST(CallStateStore, RecordWithAStoredIdOrRequestIdIsDropped)
{
    CallStateStore store;
    CallState first = record("r1");
    first.targetId = QStringLiteral("first");
    CallState sameRequest = record("r1");
    sameRequest.targetId = QStringLiteral("second");
    const Zired::SessionId firstId = first.id;
    ASSERT_TRUE(store.insert(std::move(first)));

    EXPECT_FALSE(store.insert(std::move(sameRequest)));
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(store.findByReqId(QStringLiteral("r1"))->targetId, "first");
    EXPECT_EQ(store.findByReqId(QStringLiteral("r1"))->id, firstId);
}

TEST(CallStateStore, SessionNumbersKeepGrowing)
{
    const CallState earlier;
    const CallState later;
    EXPECT_TRUE(earlier.id.isValid());
    EXPECT_GT(later.id.value(), earlier.id.value());
}

TEST(CallStateStore, RecordsWithoutTicketOrCallIdShareTheEmptyKey)
{
    CallStateStore store;
    store.insert(record("r1"));
    store.insert(record("r2"));

    const CallState* byTicket = store.findByTicket(SDK::CallConnectionTicket());
    ASSERT_NE(byTicket, nullptr);
    EXPECT_TRUE(byTicket->reqId == "r1" || byTicket->reqId == "r2");
    EXPECT_NE(store.findByCallId(QString()), nullptr);
}

TEST(CallStateStore, ChangedKeysAreFiledAgain)
{
    CallStateStore store;
    store.insert(record("r1"));
    const SDK::CallConnectionTicket ticket = SDK::CallConnectionTicket::next();

    EXPECT_TRUE(store.modifyByReqId(QStringLiteral("r1"), [&](CallState& s) { s.ticket = ticket; }));
    EXPECT_TRUE(store.modifyByTicket(ticket, [](CallState& s) { s.callId = QStringLiteral("c1"); }));

    ASSERT_NE(store.findByCallId(QStringLiteral("c1")), nullptr);
    EXPECT_EQ(store.findByCallId(QStringLiteral("c1"))->ticket, ticket);
    EXPECT_EQ(store.findByCallId(QString()), nullptr);
    EXPECT_FALSE(store.modifyByReqId(QStringLiteral("r9"), [](CallState&) { FAIL() << "no record, no change"; }));
}

TEST(CallStateStore, ChangeThatCollidesOrThrowsRemovesTheRecord)
{
    CallStateStore store;
    store.insert(record("r1"));
    store.insert(record("r2"));
    store.insert(record("r3"));

    store.modifyByReqId(QStringLiteral("r2"), [](CallState& s) { s.reqId = QStringLiteral("r1"); });
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.findByReqId(QStringLiteral("r2")), nullptr);
    ASSERT_NE(store.findByReqId(QStringLiteral("r1")), nullptr);

    EXPECT_THROW(store.modifyByReqId(QStringLiteral("r3"), [](CallState&) { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_EQ(store.findByReqId(QStringLiteral("r3")), nullptr);
    EXPECT_EQ(store.size(), 1u);
}

TEST(CallStateStore, ErasesByRequestIdOrFirstCallId)
{
    CallStateStore store;
    store.insert(record("r1", "c1"));
    store.insert(record("r2", "c2"));

    EXPECT_TRUE(store.eraseByCallId(QStringLiteral("c1")));
    EXPECT_FALSE(store.eraseByCallId(QStringLiteral("c1")));
    EXPECT_TRUE(store.eraseByReqId(QStringLiteral("r2")));
    EXPECT_FALSE(store.eraseByReqId(QStringLiteral("r2")));
    EXPECT_TRUE(store.empty());
}

} // namespace
