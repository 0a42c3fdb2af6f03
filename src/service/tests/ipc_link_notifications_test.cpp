// Every notification a service component emits reaches the messenger's client through the real link.
#include <thread>

#include "ipc_link_fixture.h"

using namespace calls::sdk;

namespace {

const CallState& stateOf(const CallNotification& notification)
{
    static const CallState none;
    const auto* state = notification.event ? std::get_if<CallState>(&*notification.event) : nullptr;
    return state ? *state : none;
}

template <class Event>
const Event* eventOf(const CallNotification& notification)
{
    return notification.event ? std::get_if<Event>(&*notification.event) : nullptr;
}

class IpcLinkNotificationsTest : public IpcLinkTest {
protected:
    // A call placed by the messenger; the service reports it started as the controller would.
    QString startCall(const QString& callId)
    {
        StartCallToPeerArgs args;
        args.userId = "42";
        args.peerId = "99";
        const auto answer = answerOf<StartCallResponse>([&](auto sink) { return m_client->startCallToUser(args, sink); });
        EXPECT_EQ(answer.apiError, result::Success);
        const QString reqId = QString::fromStdString(answer.requestId.value_or(""));
        Q_EMIT m_adapter->notifyCallStarted(reqId, callId, SDK::CallState::WAITING_HALL);
        return reqId;
    }

    std::shared_ptr<Inbox<CallNotification>> follow(const QString& reqId)
    {
        auto inbox = makeInbox<CallNotification>();
        EXPECT_NE(m_client->subscribeToCallStream({reqId.toStdString(), std::nullopt}, inbox->sink()), 0u);
        EXPECT_TRUE(waitFor([&] { return inbox->size() >= 1; }));
        return inbox;
    }

    StatusNotification status()
    {
        return answerOf<StatusNotification>([&](auto sink) { return m_client->getStatus({}, sink); });
    }
};

TEST_F(IpcLinkNotificationsTest, ServiceStateReachesTheStatus)
{
    createAdapter();
    // The controller reports health and parameters before it starts the server.
    Q_EMIT m_adapter->notifyHealthy(true);
    Q_EMIT m_adapter->notifyInternalParams(std::string(R"({"protocolVersion":5})"));
    startLink();

    Q_EMIT m_adapter->notifyUserLoggedIn(QStringLiteral("r1"), QStringLiteral("42"));
    Q_EMIT m_adapter->notifySpeakerVolume(SDK::Volume{0, 100, 40, true});
    Q_EMIT m_adapter->notifyScreenCaptureState(SDK::CaptureState::READY);
    Q_EMIT m_adapter->notifyDisplayMode(SDK::DisplayMode::REPLICATED);
    Q_EMIT m_adapter->notifyMediaDeviceState(SDK::MediaDeviceType::MICROPHONE,
                                             {{"mic-1", "Desk microphone", std::string("usb"), 1, 0}});
    Q_EMIT m_adapter->notifyMediaDeviceAdded(SDK::MediaDeviceType::CAMERA, {"cam-1", "Camera", std::nullopt, 0, 1});
    Q_EMIT m_adapter->notifyMediaDeviceAdded(SDK::MediaDeviceType::CAMERA, {"cam-2", "Other", std::nullopt, 0, 0});
    Q_EMIT m_adapter->notifyMediaDeviceRemoved(SDK::MediaDeviceType::CAMERA, "cam-1");
    // The screencast state has no operation on the link: nothing changes.
    Q_EMIT m_adapter->notifyScreencastState(SDK::CaptureState::ON);

    StatusNotification current = status();
    EXPECT_EQ(current.health, 1);
    EXPECT_EQ(current.internalParams, R"({"protocolVersion":5})");
    EXPECT_EQ(current.loggedUsers, (std::set<std::string>{"42"}));
    EXPECT_EQ(current.speakerVolume, (VolumeInfo{0, 100, 40, true}));
    EXPECT_EQ(current.screenCaptureState, CaptureState::Ready);
    EXPECT_EQ(current.displayMode, DisplayMode::Replicated);
    EXPECT_EQ(current.microphonesV2, (std::vector<MediaDeviceInfo>{{"mic-1", "Desk microphone", "usb", 1, 0}}));
    EXPECT_EQ(current.camerasV2, (std::vector<MediaDeviceInfo>{{"cam-2", "Other", std::nullopt, 0, 0}}));

    Q_EMIT m_adapter->notifyUserLoggedOut(std::nullopt, QStringLiteral("42"));
    EXPECT_EQ(status().loggedUsers, std::set<std::string>{});
}

TEST_F(IpcLinkNotificationsTest, CallNotificationsFollowTheCallUntilItEnds)
{
    startLink();
    const QString reqId = startCall(QStringLiteral("call-1"));
    auto calls = follow(reqId);
    EXPECT_EQ(stateOf(calls->at(0)).sessionState, CallSessionState::WaitingHall);

    const QString callId = QStringLiteral("call-1");
    // A state beyond the main call is sent as the main call.
    Q_EMIT m_adapter->notifyCallSessionState(reqId, callId, static_cast<SDK::CallState>(7));
    Q_EMIT m_adapter->notifyCallAcceptedByPeer(callId);
    Q_EMIT m_adapter->notifyCallJoinLink(callId, QStringLiteral("https://join/1"));
    Q_EMIT m_adapter->notifyCallTileGroupChanged(callId, {std::nullopt, SDK::TileGroup{4, 2}});
    // Neither group: dropped.
    Q_EMIT m_adapter->notifyCallTileGroupChanged(callId, {});
    Q_EMIT m_adapter->notifyCallHandStateChanged(callId, true);
    Q_EMIT m_adapter->notifyCallViewModeChanged(callId, static_cast<SDK::ViewMode>(3));
    Q_EMIT m_adapter->notifyCallMediaState(std::nullopt, callId, SDK::MediaDeviceType::CAMERA, true);
    Q_EMIT m_adapter->notifyCallMediaAvailability(std::nullopt, callId, SDK::MediaDeviceType::CAMERA, 0xa);
    Q_EMIT m_adapter->notifyCallOnHold(callId, true);
    Q_EMIT m_adapter->notifyCallResumed(callId);
    Q_EMIT m_adapter->notifyOpenChat(callId);
    Q_EMIT m_adapter->notifyOpenProfile(callId, QStringLiteral("55"));
    Q_EMIT m_adapter->notifyCallEnded(reqId, callId, static_cast<SDK::CallTerminationSide>(1));
    ASSERT_TRUE(waitFor([&] { return calls->size() >= 14; }));

    const auto all = calls->items();
    ASSERT_EQ(all.size(), 14u);
    EXPECT_EQ(stateOf(all[1]).sessionState, CallSessionState::MainCall);
    EXPECT_EQ(stateOf(all[2]).accepted, true);
    EXPECT_EQ(stateOf(all[3]).joinLink, "https://join/1");
    EXPECT_FALSE(stateOf(all[4]).listTileGroup);
    EXPECT_EQ(stateOf(all[4]).gridTileGroup, (TileGroupInfo{4, 2}));
    EXPECT_EQ(stateOf(all[5]).handState, HandState::Up);
    EXPECT_EQ(stateOf(all[6]).viewMode, static_cast<ViewMode>(3));
    EXPECT_EQ(stateOf(all[7]).mediaState->camera, true);
    EXPECT_EQ(stateOf(all[8]).cameraFlags, 0xau);
    EXPECT_EQ(stateOf(all[9]).holdState, 2);
    EXPECT_EQ(stateOf(all[10]).holdState, 0);
    EXPECT_TRUE(eventOf<OpenChat>(all[11]));
    ASSERT_TRUE(eventOf<OpenProfile>(all[12]));
    EXPECT_EQ(eventOf<OpenProfile>(all[12])->userId, "55");
    ASSERT_TRUE(eventOf<CallEnded>(all[13]));
    EXPECT_EQ(eventOf<CallEnded>(all[13])->terminationSide, CallTerminationSide::Server);
}

TEST_F(IpcLinkNotificationsTest, FailuresAndPostCallPagesEndTheirCalls)
{
    startLink();
    const QString failed = startCall(QStringLiteral("call-2"));
    auto failedCall = follow(failed);
    Q_EMIT m_adapter->notifyCallFailed(failed, 436);
    ASSERT_TRUE(waitFor([&] { return failedCall->size() >= 2; }));
    EXPECT_TRUE(eventOf<CallFailed>(failedCall->at(1)));
    EXPECT_EQ(failedCall->at(1).errorCode, 436);

    const QString ended = startCall(QStringLiteral("call-3"));
    auto endedCall = follow(ended);
    Q_EMIT m_adapter->notifyCallEndedWithPostmortem(ended, QStringLiteral("call-3"), SDK::CallTerminationSide::CLIENT, 486);
    // A post-call action the messenger does not know is sent as none.
    Q_EMIT m_adapter->notifyCallPostmortemCompleted({QStringLiteral("call-3"), true}, static_cast<SDK::ApiPostCallAction>(2));
    ASSERT_TRUE(waitFor([&] { return endedCall->size() >= 3; }));
    EXPECT_EQ(stateOf(endedCall->at(1)).sessionState, CallSessionState::PostCall);
    EXPECT_EQ(endedCall->at(1).errorCode, 486);
    ASSERT_TRUE(eventOf<CallEnded>(endedCall->at(2)));
    EXPECT_EQ(eventOf<CallEnded>(endedCall->at(2))->terminationSide, CallTerminationSide::Client);
    EXPECT_FALSE(eventOf<CallEnded>(endedCall->at(2))->postCallAction);
}

TEST_F(IpcLinkNotificationsTest, DataRequestsAndPartiesReachTheMessenger)
{
    startLink();
    const QString reqId = startCall(QStringLiteral("call-1"));
    auto requests = makeInbox<DataNotification>();
    ASSERT_NE(m_client->setupDataChannel(requests->sink()), 0u);

    const QString call = QStringLiteral("call-1");
    Q_EMIT m_adapter->notifyNeedCallToken(QStringLiteral("rvct_1"), QStringLiteral("42"), false);
    Q_EMIT m_adapter->notifyNeedPartiesInfo(QStringLiteral("rvpi_1"), QStringLiteral("42"), {"7", "8"});
    Q_EMIT m_adapter->notifyNeedContactList(QStringLiteral("c1"), QStringLiteral("42"), QStringLiteral("s1"), 20, QString());
    Q_EMIT m_adapter->notifyNeedContactListPage(QStringLiteral("c2"), QStringLiteral("s1"), 5, static_cast<SDK::Direction>(7));
    Q_EMIT m_adapter->notifyNeedAddPartiesToCall(QStringLiteral("a1"), call, {"u7"}, QStringLiteral("https://j/1"));
    Q_EMIT m_adapter->notifyNetworkQualityReport(QStringLiteral("q1"), call, {std::nullopt, static_cast<SDK::LinkStatus>(5)});
    Q_EMIT m_adapter->notifyNeedCreateCallLink(QStringLiteral("l1"), call);
    Q_EMIT m_adapter->notifyOpenChatOutOfCall(QStringLiteral("o1"), QStringLiteral("55"));
    Q_EMIT m_adapter->notifyStoreSession(QStringLiteral("rvct_2"), QStringLiteral("42"), {"session-key", 9});
    Q_EMIT m_adapter->notifyNeedPartiesAvatars(QStringLiteral("v1"), 128, {"7"});
    Q_EMIT m_adapter->notifyStartRecording(QStringLiteral("rec1"), call, std::nullopt);
    Q_EMIT m_adapter->notifyFastHangup(QStringLiteral("rvfh_1"), call, "BUSY", "params");
    ASSERT_TRUE(waitFor([&] { return requests->size() >= 12; }));

    const auto all = requests->items();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(all[i].request);
        EXPECT_EQ(all[i].request->index(), i) << "the requests keep the order of their signals";
    }
    EXPECT_EQ(all[0].requestId, "rvct_1");
    EXPECT_FALSE(std::get<NeedCallToken>(*all[0].request).mayUseCached);
    EXPECT_EQ(std::get<NeedUsersInfo>(*all[1].request).userIds, (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(std::get<NeedContactList>(*all[2].request).searchFilter, std::string());
    EXPECT_EQ(std::get<NeedContactListPage>(*all[3].request).direction, Direction::Forward);
    EXPECT_EQ(std::get<AddPartiesToCall>(*all[4].request).contextText, "https://j/1");
    const auto& quality = std::get<NetworkQualityInfo>(*all[5].request);
    EXPECT_FALSE(quality.networkQuality);
    EXPECT_EQ(quality.linkStatus, 0) << "a link status other than up is sent as down";
    EXPECT_EQ(std::get<CreateCallLink>(*all[6].request).callId, "call-1");
    EXPECT_EQ(std::get<std::string>(*all[7].request), "55");
    EXPECT_EQ(std::get<StoreSession>(*all[8].request).sessionKey, "session-key");
    EXPECT_EQ(std::get<StoreSession>(*all[8].request).sessionNumber, 9);
    EXPECT_EQ(std::get<NeedUsersAvatars>(*all[9].request).avatarSize, 128u);
    EXPECT_FALSE(std::get<StartRecording>(*all[10].request).recordName);
    EXPECT_EQ(std::get<FastHangup>(*all[11].request).internalParams, "params");

    auto parties = makeInbox<PartyNotification>();
    Q_EMIT m_adapter->notifyPartiesJoined(QStringLiteral("p1"), call, {"101", "102"});
    ASSERT_NE(m_client->subscribeToPartyStream({"call-1"}, parties->sink()), 0u);
    ASSERT_TRUE(waitFor([&] { return parties->size() >= 1; }));
    Q_EMIT m_adapter->notifyPartiesUpdated(QStringLiteral("p2"), call, {"102", "103", "104"},
                                           {SDK::PartyState{0}, SDK::PartyState{1}});
    Q_EMIT m_adapter->notifyPartiesLeft(QStringLiteral("p3"), call, {"101"});
    ASSERT_TRUE(waitFor([&] { return parties->size() >= 3; }));
    EXPECT_EQ(parties->at(0).requestId, reqId.toStdString());
    EXPECT_EQ(parties->at(0).updated, (std::vector<PartyStateChange>{{"101", PartyState::Active}, {"102", PartyState::Active}}));
    EXPECT_EQ(parties->at(2).removed, (std::vector<std::string>{"101"}));
}

TEST_F(IpcLinkNotificationsTest, NotificationFromAnotherThreadWaitsForTheMainThread)
{
    createAdapter();
    Q_EMIT m_adapter->notifyHealthy(true);
    startLink();

    std::thread worker([this] { Q_EMIT m_adapter->notifyHealthy(false); });
    worker.join();
    // The main thread has not run its event loop yet: the server has not been told.
    auto before = makeInbox<StatusNotification>();
    ASSERT_NE(m_client->getStatus({}, before->sink()), 0u);
    ASSERT_TRUE(before->waitBlocking(1));
    EXPECT_EQ(before->at(0).health, 1);

    EXPECT_TRUE(waitFor([&] {
        auto now = makeInbox<StatusNotification>();
        m_client->getStatus({}, now->sink());
        return now->waitBlocking(1) && now->at(0).health == 0;
    }));
}

TEST_F(IpcLinkNotificationsTest, ServiceAnswersItsDeferredRequests)
{
    createAdapter();
    QObject::connect(
        m_adapter.get(), &IpcServerAdapter::gotInternalParams, &m_receiver,
        [this](uint64_t id, auto&&...) {
            // A refused request carries the service's code; the parameters still travel.
            Q_EMIT m_adapter->notifyInternalParams(id, 503, std::string("{}"));
        },
        Qt::QueuedConnection);
    QObject::connect(
        m_adapter.get(), &IpcServerAdapter::gotSendDiagnosticsReport, &m_receiver,
        [this](const QString& reqId, auto&&...) {
            Q_EMIT m_adapter->notifyDiagnosticsReportResult(reqId, static_cast<SDK::DiagnosticsReportError>(9),
                                                            QStringLiteral("disk full"));
        },
        Qt::QueuedConnection);
    startLink();

    const auto params = answerOf<GetInternalParamsResponse>([&](auto sink) {
        return m_client->getInternalParams({"key", false, false, false, false}, sink);
    });
    EXPECT_EQ(params.errorCode, 503);
    const auto report =
        answerOf<SendDiagnosticsReportResponse>([&](auto sink) { return m_client->sendDiagnosticsReport({}, sink); });
    EXPECT_EQ(report.resultCode, DiagnosticsReportError::Failed) << "a result beyond the known ones is sent as 4";
    EXPECT_EQ(report.message, "disk full");
}

} // namespace
