#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>

#include "call_requests.h"
#include "message_capture.h"

namespace {

using namespace ControllerFakes;
using Zired::SessionState;

// Table cases print as their names.
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os)
{
    return os << c.name;
}

// Which session owns the call window when the event arrives.
enum class Current { NONE, THIS, OTHER };

class InCallNotificationsTest : public ControllerTest {
protected:
    // Runs the controller; the scenario runs inside its event loop and ends it.
    void runScenario(std::function<void()> scenario)
    {
        run({"--rpc-plaintext"}, [scenario = std::move(scenario)] {
            scenario();
            finish();
        });
    }

    // A running call r1/c1 with its models, as the connection events leave it; `current` says
    // which session owns the call window (the other one is r9/c9).
    void setUpCall(Current current, SessionState state = SessionState::CONNECTED, bool withCallModel = true,
                   const std::function<void(Zired::CallState&)>& change = {})
    {
        if (current == Current::THIS) {
            startCall("r1");
        } else {
            fakes->callManager->add(session("r1", SessionState::NOT_INITIALIZED));
            if (current == Current::OTHER) {
                startCall("r9");
                giveCall("r9", "c9", SessionState::CONNECTED, true);
            }
        }
        giveCall("r1", "c1", state, withCallModel);
        if (change) {
            fakes->callManager->modifyCallStateByReqId(QStringLiteral("r1"), change);
        }
    }

    void startCall(const char* reqId)
    {
        emitNewCall(*fakes->ipc, p2pCall(reqId));
        deliverQueued();
    }

    void giveCall(const char* reqId, const char* callId, SessionState state, bool withCallModel)
    {
        fakes->callManager->modifyCallStateByReqId(QString::fromLatin1(reqId), [&](Zired::CallState& s) {
            s.callId = QString::fromLatin1(callId);
            s.sessionState = state;
            if (withCallModel) {
                s.callModel = std::make_shared<Zired::Model::CallModel>(nullptr, s.callId, s.ticket, Zired::CallConfig{});
            }
            if (!s.postmortemModel) {
                s.postmortemModel =
                    std::make_shared<Zired::Model::CallPostmortemModel>(s.id, Zired::Model::CallPostmortemModel::Parameters{});
            }
        });
    }

    const Zired::CallState& stored(const char* reqId) const
    {
        const Zired::CallState* state = fakes->callManager->getCallStateByReqId(QString::fromLatin1(reqId));
        EXPECT_NE(state, nullptr) << reqId;
        static const Zired::CallState none;
        return state ? *state : none;
    }

    // The entries that went to the messenger or the call manager since `from`, in order.
    Journal reportedSince(std::size_t from) const
    {
        Journal reported;
        for (std::size_t i = from; i < journal.size(); ++i) {
            const auto& entry = journal[i];
            if (entry.rfind("notify", 0) == 0 || entry.rfind("callManager.", 0) == 0 || entry.rfind("sdk.", 0) == 0) {
                reported.push_back(entry);
            }
        }
        return reported;
    }
};

struct HoldCase {
    const char* name;
    bool holdByMe;
    Current current;
    std::optional<QString> currentAfter;
    Journal expected;
};

class HoldTest : public InCallNotificationsTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldTest, HoldsTheSessionAndMovesTheCallWindowByWhoHeldIt)
{
    const auto& param = GetParam();
    fakes->wallMs = 1700000005000;
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(param.current);
        from = journal.size();
        Q_EMIT fakes->sdk->gotCallOnHold(QStringLiteral("c1"), param.holdByMe);

        EXPECT_EQ(stored("r1").sessionState, SessionState::ON_HOLD);
        EXPECT_EQ(stored("r1").holdByMe, param.holdByMe);
        ASSERT_TRUE(stored("r1").callModel);
        EXPECT_EQ(stored("r1").callModel->holdStartTs(), 1700000005000);
        EXPECT_EQ(controller->currentCallSessionId(), param.currentAfter);
    });
    EXPECT_EQ(reportedSince(from), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldTest,
    ::testing::Values(
        HoldCase{"by_me_while_current", true, Current::THIS, std::nullopt, {"notifyCallOnHold(c1,true)"}},
        HoldCase{"by_me_while_other_current", true, Current::OTHER, QStringLiteral("r9"), {"notifyCallOnHold(c1,true)"}},
        HoldCase{"by_me_while_none_current", true, Current::NONE, std::nullopt, {"notifyCallOnHold(c1,true)"}},
        HoldCase{"by_peer_while_none_current",
                 false,
                 Current::NONE,
                 QStringLiteral("r1"),
                 {"notifyCallOnHold(c1,false)", "callManager.onLoadCallUi(c1)"}},
        HoldCase{"by_peer_while_other_current", false, Current::OTHER, QStringLiteral("r9"), {"notifyCallOnHold(c1,false)"}},
        HoldCase{"by_peer_while_current", false, Current::THIS, QStringLiteral("r1"), {"notifyCallOnHold(c1,false)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InCallNotificationsTest, RepeatedHoldKeepsTheFirstHoldTime)
{
    MessageCapture messages;
    runScenario([&] {
        setUpCall(Current::THIS);
        fakes->wallMs = 1000;
        Q_EMIT fakes->sdk->gotCallOnHold(QStringLiteral("c1"), true);
        fakes->wallMs = 2000;
        Q_EMIT fakes->sdk->gotCallOnHold(QStringLiteral("c1"), true);
        EXPECT_EQ(stored("r1").callModel->holdStartTs(), 1000);
        EXPECT_EQ(stored("r1").sessionState, SessionState::ON_HOLD);
    });
    EXPECT_EQ(entriesStartingWith(journal, "notifyCallOnHold"),
              (Journal{"notifyCallOnHold(c1,true)", "notifyCallOnHold(c1,true)"}));
    EXPECT_FALSE(messages.hasCritical(QStringLiteral("s.sessionState"))) << "ON_HOLD may follow ON_HOLD";
}

TEST_F(InCallNotificationsTest, HoldOfACallThatIsNotConnectedIsReportedAndHeldAnyway)
{
    MessageCapture messages;
    runScenario([&] {
        setUpCall(Current::THIS, SessionState::LOADING);
        Q_EMIT fakes->sdk->gotCallOnHold(QStringLiteral("c1"), true);
        EXPECT_EQ(stored("r1").sessionState, SessionState::ON_HOLD);
    });
    EXPECT_TRUE(messages.hasCritical(
        QStringLiteral("s.sessionState == Zired::SessionState::CONNECTED || s.sessionState == Zired::SessionState::ON_HOLD")));
    EXPECT_TRUE(contains(journal, "notifyCallOnHold(c1,true)"));
}

struct ResumeCase {
    const char* name;
    Current current;
    bool forceReload;
};

class ResumeTest : public InCallNotificationsTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, ResumedCallTakesTheCallWindow)
{
    const auto& param = GetParam();
    std::size_t from = 0;
    std::string otherTicket;
    runScenario([&] {
        setUpCall(param.current);
        if (param.current == Current::OTHER) {
            otherTicket = std::to_string(stored("r9").ticket.value());
        }
        // A hold by the other side keeps the current session as it is; one of ours would end it.
        Q_EMIT fakes->sdk->gotCallOnHold(QStringLiteral("c1"), param.current != Current::THIS);
        ASSERT_EQ(controller->currentCallSessionId().has_value(), param.current != Current::NONE);
        from = journal.size();
        Q_EMIT fakes->sdk->gotCallResumed(QStringLiteral("c1"));

        EXPECT_EQ(stored("r1").sessionState, SessionState::CONNECTED);
        EXPECT_FALSE(stored("r1").holdByMe);
        EXPECT_EQ(stored("r1").callModel->holdStartTs(), -1);
        EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r1"));
    });
    Journal expected;
    if (param.current == Current::OTHER) {
        // The other call is hung up as a connected call.
        expected.push_back("sdk.hangup(" + otherTicket + ",force,3,1)");
    }
    expected.push_back("notifyCallResumed(c1)");
    expected.push_back("callManager.onCallResumed(c1," + number(param.forceReload) + ")");
    EXPECT_EQ(reportedSince(from), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest,
                         ::testing::Values(ResumeCase{"none_current", Current::NONE, false},
                                           ResumeCase{"already_current", Current::THIS, false},
                                           ResumeCase{"other_current", Current::OTHER, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InCallNotificationsTest, HoldAndResumeWithoutACallModelStillReachTheMessenger)
{
    MessageCapture messages;
    runScenario([&] {
        setUpCall(Current::THIS, SessionState::CONNECTED, false);
        Q_EMIT fakes->sdk->gotCallOnHold(QStringLiteral("c1"), false);
        EXPECT_EQ(stored("r1").sessionState, SessionState::ON_HOLD);
        Q_EMIT fakes->sdk->gotCallResumed(QStringLiteral("c1"));
        EXPECT_EQ(stored("r1").sessionState, SessionState::CONNECTED);
    });
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("AppController::onCallOnHold(): no call model for callId = c1")));
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("AppController::onCallResumed(): no call model for callId = c1")));
    EXPECT_TRUE(contains(journal, "notifyCallOnHold(c1,false)"));
    EXPECT_TRUE(contains(journal, "notifyCallResumed(c1)"));
}

struct AcceptedCase {
    const char* name;
    bool groupCall;
    bool incoming;
    bool supportAddParticipant;
    Journal expected;
};

class PeerAcceptedTest : public InCallNotificationsTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(PeerAcceptedTest, StartsOnlyOutgoingOneToOneCalls)
{
    const auto& param = GetParam();
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS, SessionState::CONNECTED, true, [&](Zired::CallState& s) {
            s.isGroupCall = param.groupCall;
            s.isIncomingCall = param.incoming;
        });
        from = journal.size();
        Q_EMIT fakes->sdk->gotCallAcceptedByPeer(QStringLiteral("c1"), param.supportAddParticipant);
        EXPECT_EQ(stored("r1").callStartTsPending, param.expected.empty());
    });
    EXPECT_EQ(reportedSince(from), param.expected);
    EXPECT_EQ(
        messages.has(QtWarningMsg, QStringLiteral("AppController::onCallAcceptedByPeer(): unexpected call session type, ignore")),
        param.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeerAcceptedTest,
    ::testing::Values(AcceptedCase{"outgoing_with_add_participant",
                                   false,
                                   false,
                                   true,
                                   {"callManager.onCallStarted(c1,1700000000123)", "notifyCallAcceptedByPeer(c1)",
                                    "callManager.onCallAcceptedByPeer(c1)", "sdk.setAddParticipantAllowed(c1)"}},
                      AcceptedCase{"outgoing_without_add_participant",
                                   false,
                                   false,
                                   false,
                                   {"callManager.onCallStarted(c1,1700000000123)", "notifyCallAcceptedByPeer(c1)",
                                    "callManager.onCallAcceptedByPeer(c1)"}},
                      AcceptedCase{"group_call", true, false, true, {}}, AcceptedCase{"incoming_call", false, true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InCallNotificationsTest, SecondAcceptanceDoesNotStartTheCallAgain)
{
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS);
        Q_EMIT fakes->sdk->gotCallAcceptedByPeer(QStringLiteral("c1"), false);
        from = journal.size();
        Q_EMIT fakes->sdk->gotCallAcceptedByPeer(QStringLiteral("c1"), false);
    });
    EXPECT_EQ(reportedSince(from), Journal{"callManager.onCallAcceptedByPeer(c1)"});
}

struct JoinLinkCase {
    const char* name;
    QString link;
    Journal expected;
};

class JoinLinkTest : public InCallNotificationsTest, public ::testing::WithParamInterface<JoinLinkCase> {};

TEST_P(JoinLinkTest, MessengerGetsTheLinkAndTheCallWindowItsPublicForm)
{
    const auto& param = GetParam();
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS);
        from = journal.size();
        Q_EMIT fakes->sdk->gotInternalJoinLinkChanged(QStringLiteral("c1"), param.link);
    });
    EXPECT_EQ(reportedSince(from), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinLinkTest,
    ::testing::Values(JoinLinkCase{"token",
                                   QStringLiteral("Ab3-x_9"),
                                   {"notifyCallJoinLink(c1,Ab3-x_9)",
                                    "callManager.onJoinLinkChanged(c1,https://web.rudiv.invalid/joincall/Ab3-x_9)"}},
                      JoinLinkCase{
                          "empty",
                          QString(),
                          {"notifyCallJoinLink(c1,)", "callManager.onJoinLinkChanged(c1,https://web.rudiv.invalid/joincall/)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InCallNotificationsTest, FeatureSetGoesToTheCallManagerOnly)
{
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS);
        from = journal.size();
        Q_EMIT fakes->sdk->gotCallFeatureSetChanged(QStringLiteral("c1"), true, false);
        Q_EMIT fakes->sdk->gotCallFeatureSetChanged(QStringLiteral("c1"), false, true);
    });
    EXPECT_EQ(reportedSince(from),
              (Journal{"callManager.onFeatureSetChanged(c1,1,0)", "callManager.onFeatureSetChanged(c1,0,1)"}));
}

struct CountCase {
    const char* name;
    bool groupCall;
    bool incoming;
    bool startPending;
    std::int64_t roomId;
    std::size_t count;
    bool peerInCall;
    Journal expected;
};

class ParticipantCountTest : public InCallNotificationsTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ParticipantCountTest, StartsTheCallWhenTheMainRoomFillsUp)
{
    const auto& param = GetParam();
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS, SessionState::CONNECTED, true, [&](Zired::CallState& s) {
            s.isGroupCall = param.groupCall;
            s.isIncomingCall = param.incoming;
            s.callStartTsPending = param.startPending;
        });
        if (param.peerInCall) {
            fakes->sdk->peerStatus[QStringLiteral("c1")] = 2;
        }
        from = journal.size();
        Q_EMIT fakes->sdk->gotRoomParticipantsCountUpdated(QStringLiteral("c1"), param.roomId, param.count);
    });
    EXPECT_EQ(reportedSince(from), param.expected);
}

const Journal kStarted = {"callManager.onCallStarted(c1,1700000000123)", "notifyCallAcceptedByPeer(c1)"};
const Journal kStartedAndAccepted = {"callManager.onCallStarted(c1,1700000000123)", "notifyCallAcceptedByPeer(c1)",
                                     "callManager.onCallAcceptedByPeer(c1)"};

INSTANTIATE_TEST_SUITE_P(Cases, ParticipantCountTest,
                         ::testing::Values(CountCase{"p2p_peer_in_main_room", false, false, true, 0, 2, true,
                                                     kStartedAndAccepted},
                                           CountCase{"p2p_other_room", false, false, true, 1, 2, true, {}},
                                           CountCase{"p2p_three_in_room", false, false, true, 0, 3, true, {}},
                                           CountCase{"p2p_peer_not_in_call", false, false, true, 0, 2, false, {}},
                                           CountCase{"p2p_incoming", false, true, true, 0, 2, true, {}},
                                           CountCase{"p2p_already_started", false, false, false, 0, 2, true, {}},
                                           CountCase{"group_two", true, false, true, 0, 2, false, kStarted},
                                           CountCase{"group_alone", true, false, true, 0, 1, false, {}},
                                           CountCase{"group_other_room", true, false, true, 3, 5, false, {}},
                                           CountCase{"group_already_started", true, false, false, 0, 4, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The report's id, quality and link status as "omnq_N,quality,link" without the call id.
struct ReportEntry {
    std::uint64_t id = 0;
    std::string values;
};

std::vector<ReportEntry> reportsIn(const Journal& journal)
{
    static const std::regex pattern(R"(notifyNetworkQualityReport\(omnq_(\d+),c1,(.*)\))");
    std::vector<ReportEntry> reports;
    for (const auto& entry : entriesStartingWith(journal, "notifyNetworkQualityReport")) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(entry, match, pattern)) << entry;
        if (!match.empty()) {
            reports.push_back({std::stoull(match[1].str()), match[2].str()});
        }
    }
    return reports;
}

struct SelfStateCase {
    const char* name;
    // The session's last known values; none: never known.
    std::optional<std::int32_t> storedQuality;
    std::optional<std::int32_t> storedLink;
    bool storedWaitingHall;
    Controllers::SelfParticipantState self;
    // "quality,link" of the report ("-" for a value left out); empty: no report.
    std::string report;
    Journal sessionState;
};

class SelfStateTest : public InCallNotificationsTest, public ::testing::WithParamInterface<SelfStateCase> {};

TEST_P(SelfStateTest, ReportsWhatChanged)
{
    const auto& param = GetParam();
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS, SessionState::CONNECTED, true, [&](Zired::CallState& s) {
            s.networkQuality = param.storedQuality;
            s.linkStatus = param.storedLink;
            s.inWaitingHall = param.storedWaitingHall;
            s.postmortemModel->setWaitingHall(param.storedWaitingHall);
        });
        fakes->sdk->selfStates[QStringLiteral("c1")] = param.self;
        from = journal.size();
        Q_EMIT fakes->sdk->gotSelfStateUpdated(QStringLiteral("c1"));

        const Zired::CallState& s = stored("r1");
        EXPECT_EQ(s.networkQuality, param.self.networkQuality == 1 ? 1 : 0);
        EXPECT_EQ(s.linkStatus, param.self.linkUp ? 1 : 0);
        EXPECT_EQ(s.inWaitingHall, param.self.inWaitingHall);
        EXPECT_EQ(s.postmortemModel->isWaitingHall(), param.self.inWaitingHall);
    });
    const Journal since(journal.begin() + static_cast<std::ptrdiff_t>(from), journal.end());
    const auto reports = reportsIn(since);
    if (param.report.empty()) {
        EXPECT_TRUE(reports.empty());
    } else {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].values, param.report);
    }
    EXPECT_EQ(entriesStartingWith(since, "notifyCallSessionState"), param.sessionState);
}

Controllers::SelfParticipantState selfState(bool linkUp, std::int32_t quality, bool waitingHall = false)
{
    return Controllers::SelfParticipantState{linkUp, quality, waitingHall};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelfStateTest,
    ::testing::Values(
        SelfStateCase{"good_and_up_as_known", 1, 1, false, selfState(true, 1), "", {}},
        SelfStateCase{"quality_bad", 1, 1, false, selfState(true, 0), "0,-", {}},
        SelfStateCase{"quality_value_other_than_one_is_bad", 1, 1, false, selfState(true, 2), "0,-", {}},
        SelfStateCase{"link_down_quality_same", 1, 1, false, selfState(false, 1), "-,0", {}},
        SelfStateCase{"both_changed", 1, 1, false, selfState(false, 0), "0,0", {}},
        SelfStateCase{"both_back", 0, 0, false, selfState(true, 1), "1,1", {}},
        SelfStateCase{"never_known", std::nullopt, std::nullopt, false, selfState(true, 1), "1,1", {}},
        SelfStateCase{"entered_waiting_hall", 1, 1, false, selfState(true, 1, true), "", {"notifyCallSessionState(-,c1,1)"}},
        SelfStateCase{"left_waiting_hall", 1, 1, true, selfState(true, 1, false), "", {"notifyCallSessionState(-,c1,2)"}},
        SelfStateCase{
            "link_down_in_waiting_hall", 1, 1, false, selfState(false, 1, true), "-,0", {"notifyCallSessionState(-,c1,1)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InCallNotificationsTest, ReportIdsFollowTheProcessCounter)
{
    runScenario([&] {
        setUpCall(Current::THIS);
        const QString c1 = QStringLiteral("c1");
        fakes->sdk->selfStates[c1] = selfState(false, 1);
        Q_EMIT fakes->sdk->gotSelfStateUpdated(c1);
        Q_EMIT fakes->sdk->gotSelfStateUpdated(c1);
        fakes->sdk->selfStates[c1] = selfState(false, 0);
        Q_EMIT fakes->sdk->gotSelfStateUpdated(c1);
        fakes->sdk->selfStates[c1] = selfState(true, 1);
        Q_EMIT fakes->sdk->gotSelfStateUpdated(c1);
    });
    const auto reports = reportsIn(journal);
    ASSERT_EQ(reports.size(), 3u) << "an unchanged state sends nothing";
    EXPECT_EQ(reports[0].values, "-,0");
    EXPECT_EQ(reports[1].values, "0,-");
    EXPECT_EQ(reports[2].values, "1,1");
    EXPECT_EQ(reports[1].id, reports[0].id + 1);
    EXPECT_EQ(reports[2].id, reports[1].id + 1);
}

TEST_F(InCallNotificationsTest, OwnStateOfACallWithoutAnSdkModelIsIgnored)
{
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS);
        fakes->sdk->noCallModel.insert(QStringLiteral("c1"));
        fakes->sdk->selfStates[QStringLiteral("c1")] = selfState(false, 0, true);
        from = journal.size();
        Q_EMIT fakes->sdk->gotSelfStateUpdated(QStringLiteral("c1"));
        EXPECT_EQ(stored("r1").linkStatus, 1);
        EXPECT_FALSE(stored("r1").inWaitingHall);
    });
    EXPECT_TRUE(reportedSince(from).empty());
    EXPECT_FALSE(messages.hasCritical(QStringLiteral("onSelfStateUpdated")));
}

// The connected hook and the about-to-start handler report the own state and the feature set at once.
TEST_F(InCallNotificationsTest, ConnectionReportsOwnStateAndFeatureSet)
{
    runScenario([&] {
        startCall("r1");
        const auto ticket = fakes->sdk->lastTicket;
        Q_EMIT fakes->sdk->gotConnectionReady(ticket);
        Q_EMIT fakes->sdk->gotCallAboutToStart(ticket, QStringLiteral("c1"));
        fakes->sdk->selfStates[QStringLiteral("c1")] = selfState(false, 1);
        Q_EMIT fakes->sdk->gotCallConnected(QStringLiteral("c1"));
    });
    const Journal interesting = {"callManager.onFeatureSetChanged(c1,0,0)", "notifyCallStarted(r1,c1,2)",
                                 "notifyNetworkQualityReport", "callManager.onCallConnected(c1)"};
    Journal seen;
    for (const auto& entry : journal) {
        for (const auto& prefix : interesting) {
            if (entry.rfind(prefix, 0) == 0) {
                seen.push_back(prefix);
            }
        }
    }
    EXPECT_EQ(seen, interesting);
    const auto reports = reportsIn(journal);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].values, "-,0");
}

TEST_F(InCallNotificationsTest, ConnectionWithGoodOwnStateSendsNoReport)
{
    runScenario([&] {
        startCall("r1");
        const auto ticket = fakes->sdk->lastTicket;
        Q_EMIT fakes->sdk->gotConnectionReady(ticket);
        Q_EMIT fakes->sdk->gotCallAboutToStart(ticket, QStringLiteral("c1"));
        Q_EMIT fakes->sdk->gotCallConnected(QStringLiteral("c1"));
        EXPECT_EQ(stored("r1").sessionState, SessionState::CONNECTED);
    });
    EXPECT_TRUE(entriesStartingWith(journal, "notifyNetworkQualityReport").empty());
    EXPECT_TRUE(entriesStartingWith(journal, "notifyCallSessionState").empty());
}

struct UnknownCallCase {
    const char* name;
    std::function<void(Controllers::ICallsSdk&)> event;
    const char* critical;
};

class UnknownCallTest : public InCallNotificationsTest, public ::testing::WithParamInterface<UnknownCallCase> {};

TEST_P(UnknownCallTest, EventForACallWithoutSessionIsLoggedOnly)
{
    const auto& param = GetParam();
    MessageCapture messages;
    std::size_t from = 0;
    runScenario([&] {
        setUpCall(Current::THIS);
        fakes->sdk->peerStatus[QStringLiteral("c7")] = 2;
        from = journal.size();
        param.event(*fakes->sdk);
        EXPECT_EQ(stored("r1").sessionState, SessionState::CONNECTED);
        EXPECT_EQ(controller->currentCallSessionId(), QStringLiteral("r1"));
    });
    EXPECT_TRUE(reportedSince(from).empty());
    EXPECT_TRUE(messages.hasCritical(QString::fromLatin1(param.critical)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownCallTest,
    ::testing::Values(
        UnknownCallCase{"hold", [](Controllers::ICallsSdk& sdk) { Q_EMIT sdk.gotCallOnHold(QStringLiteral("c7"), false); },
                        "AppController::onCallOnHold(): can't find a call session state by call ID"},
        UnknownCallCase{"resume", [](Controllers::ICallsSdk& sdk) { Q_EMIT sdk.gotCallResumed(QStringLiteral("c7")); },
                        "AppController::onCallResumed(): can't find a call session state by call ID"},
        UnknownCallCase{"accepted_by_peer",
                        [](Controllers::ICallsSdk& sdk) { Q_EMIT sdk.gotCallAcceptedByPeer(QStringLiteral("c7"), true); },
                        "AppController::onCallAcceptedByPeer(): can't find a call session state by call ID"},
        UnknownCallCase{
            "participant_count",
            [](Controllers::ICallsSdk& sdk) { Q_EMIT sdk.gotRoomParticipantsCountUpdated(QStringLiteral("c7"), 0, 2); },
            "AppController::onRoomParticipantsCountUpdated(): can't find a call session state by call ID"},
        UnknownCallCase{"own_state", [](Controllers::ICallsSdk& sdk) { Q_EMIT sdk.gotSelfStateUpdated(QStringLiteral("c7")); },
                        "AppController::onSelfStateUpdated(): can't find a call session state by call ID c7"}),
    [](const auto& info) { return std::string(info.param.name); });

// Join links and feature sets need no session: they go on for any call the SDK names.
TEST_F(InCallNotificationsTest, JoinLinkAndFeatureSetOfACallWithoutSessionArePassedOn)
{
    runScenario([&] {
        Q_EMIT fakes->sdk->gotInternalJoinLinkChanged(QStringLiteral("c7"), QStringLiteral("L"));
        Q_EMIT fakes->sdk->gotCallFeatureSetChanged(QStringLiteral("c7"), true, true);
    });
    EXPECT_TRUE(contains(journal, "notifyCallJoinLink(c7,L)"));
    EXPECT_TRUE(contains(journal, "callManager.onJoinLinkChanged(c7,https://web.rudiv.invalid/joincall/L)"));
    EXPECT_TRUE(contains(journal, "callManager.onFeatureSetChanged(c7,1,1)"));
}

} // namespace
