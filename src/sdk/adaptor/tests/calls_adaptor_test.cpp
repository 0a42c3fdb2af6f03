#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exec/task_queue.h"
#include "fake_auth_provider.h"
#include "main_loop_wait.h"
#include "fake_calls_core.h"
#include "sdk/adaptor/calls_adaptor_impl.h"

namespace {

using calls::common::TaskExecutor;
using qcalls::CallsAdaptorImpl;
using Journal = std::vector<std::string>;

calls::ParticipantKeyCommon user(std::int64_t id) { return calls::ParticipantKeyInternal(id, calls::signaling::IdType::USER); }

circles::Image frameOfWidth(std::int32_t width)
{
    circles::main_mem::I420Container container;
    container.planes[0] = {nullptr, width, 1, width};
    return circles::Image(circles::main_mem::Container(std::move(container)), circles::ImageMeta{});
}

class CallsAdaptorTest : public ::testing::Test {
protected:
    CallsAdaptorTest()
    {
        m_contexts = std::make_shared<foundation::execution::ExecutionContextManager<>>(2);
        TaskExecutor::createInstance(calls::tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_contexts));
    }
    ~CallsAdaptorTest() override
    {
        // Adaptors released at the end of a test go now, and their cores' threads end.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_records.clear();
        TaskExecutor::closeInstance();
        TaskExecutor::resetInstance();
    }

    std::shared_ptr<CallsAdaptorImpl> makeAdaptor()
    {
        auto core = std::make_unique<FakeCallsCore>(m_record.get());
        m_core = core.get();
        return CallsAdaptorImpl::create(std::move(core), {}, {});
    }

    // An adaptor whose core has finished its initialisation.
    std::shared_ptr<CallsAdaptorImpl> readyAdaptor()
    {
        auto adaptor = makeAdaptor();
        adaptor->init(m_provider);
        m_record->completeInit();
        EXPECT_TRUE(waitFor([&] { return adaptor->isSdkInitialized(); }));
        return adaptor;
    }

    static bool waitFor(const std::function<bool()>& condition) { return waitOnMainLoop(condition); }

    // Everything the external queue holds now has run, and the main thread has taken what it posted.
    void drain()
    {
        std::atomic<bool> done{false};
        TaskExecutor::getInstanceRef().post(calls::common::TaskThread::external, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        QCoreApplication::processEvents();
    }

    // Calls after the set-up steps of a call chain.
    Journal chainActions() const
    {
        Journal all = m_record->journal();
        const auto start =
            std::find_if(all.begin(), all.end(), [](const std::string& a) { return a.rfind("reportCallStart", 0) == 0; });
        return start == all.end() ? Journal{} : Journal(start, all.end());
    }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[1] = {m_arg0};
    QCoreApplication m_app{m_argc, m_argv};
    std::shared_ptr<foundation::execution::ExecutionContextManager<>> m_contexts;
    // A fresh record for the next adaptor; the earlier ones stay until the end.
    void newRecord()
    {
        m_record = std::make_shared<FakeCoreRecord>();
        m_records.push_back(m_record);
    }

    std::shared_ptr<FakeCoreRecord> m_record = std::make_shared<FakeCoreRecord>();
    std::vector<std::shared_ptr<FakeCoreRecord>> m_records{m_record};
    std::shared_ptr<FakeAuthProvider> m_provider = std::make_shared<FakeAuthProvider>();
    FakeCallsCore* m_core = nullptr;
};

TEST_F(CallsAdaptorTest, InitialisesItsCoreAndIsReadyOnItsOwnThread)
{
    auto adaptor = makeAdaptor();
    QSignalSpy initialised(adaptor.get(), &qcalls::CallsAdaptor::gotSdkInitialized);
    adaptor->init(m_provider);
    EXPECT_TRUE(adaptor->isInitInProgress());
    m_record->completeInit();
    ASSERT_TRUE(waitFor([&] { return initialised.count() == 1; }));
    EXPECT_FALSE(adaptor->isInitInProgress());
    EXPECT_EQ(m_record->journal(), (Journal{"setCallAuthManager null", "initAsync", "setFeatureState IMGUI ON"}));
    EXPECT_EQ(m_record->mediaSubscriptions, 2);

    QPointer<CallsAdaptorImpl> watched(adaptor.get());
    adaptor.reset();
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return m_record->deleted.load(); }));
    EXPECT_EQ(m_record->journal().back(), "deinitAsync");
}

TEST_F(CallsAdaptorTest, ADeletionDuringInitialisationWaitsForItsEnd)
{
    auto adaptor = makeAdaptor();
    QSignalSpy initialised(adaptor.get(), &qcalls::CallsAdaptor::gotSdkInitialized);
    adaptor->init(m_provider);
    QPointer<CallsAdaptorImpl> watched(adaptor.get());
    adaptor->deleteLater();
    adaptor->deleteLater();
    adaptor.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watched.isNull());

    m_record->completeInit();
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    EXPECT_EQ(initialised.count(), 0);
    EXPECT_EQ(m_record->mediaSubscriptions, 0);
    EXPECT_EQ(m_record->journal(), (Journal{"setCallAuthManager null", "initAsync", "deinitAsync"}));
}

TEST_F(CallsAdaptorTest, TheLastReleaseOnACoreThreadDeletesOnTheAdaptorsThread)
{
    auto adaptor = readyAdaptor();
    QThread* deletedOn = nullptr;
    QObject::connect(adaptor.get(), &QObject::destroyed, [&] { deletedOn = QThread::currentThread(); });
    std::thread([owner = std::move(adaptor)]() mutable { owner.reset(); }).join();
    ASSERT_TRUE(waitFor([&] { return deletedOn != nullptr; }));
    EXPECT_EQ(deletedOn, QThread::currentThread());
}

TEST_F(CallsAdaptorTest, InitWithoutAProviderOrTwiceChangesNothing)
{
    auto adaptor = makeAdaptor();
    adaptor->init(nullptr);
    EXPECT_FALSE(adaptor->isInitInProgress());
    adaptor->init(m_provider);
    adaptor->init(m_provider);
    EXPECT_EQ(m_record->journal(), (Journal{"setCallAuthManager null", "initAsync"}));
    m_record->completeInit();
    EXPECT_TRUE(waitFor([&] { return adaptor->isSdkInitialized(); }));
}

TEST_F(CallsAdaptorTest, WithoutACoreTheCallFailsItsInitialisation)
{
    auto adaptor = CallsAdaptorImpl::create(nullptr, {}, {});
    QSignalSpy failed(adaptor.get(), &qcalls::CallsAdaptor::gotCallInitFailure);
    adaptor->init(m_provider);
    EXPECT_EQ(failed.count(), 0);
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("the calls core is not part of this program"));
    adaptor->onHoldCall();
    EXPECT_FALSE(adaptor->isCallRunning());
}

TEST_F(CallsAdaptorTest, ABurstFromTheCoreReachesTheMainThreadInCoreOrder)
{
    auto adaptor = readyAdaptor();
    std::vector<std::string> seen;
    bool offMain = false;
    auto note = [&](std::string what) {
        offMain = offMain || QThread::currentThread() != m_app.thread();
        seen.push_back(std::move(what));
    };
    QObject context;
    QObject::connect(adaptor.get(), &qcalls::CallsAdaptor::gotParticipantUpdated, &context,
                     [&](const qcalls::ParticipantUpdated& update) { note("u" + std::to_string(*update.state.roomId)); });
    QObject::connect(adaptor.get(), &qcalls::CallsAdaptor::gotParticipantAudioLevel, &context,
                     [&](const calls::ParticipantKeyCommon&, uint8_t level) { note("l" + std::to_string(level)); });
    QObject::connect(adaptor.get(), &qcalls::CallsAdaptor::gotVideoFrame, &context,
                     [&](const calls::VideoStreamKeyCommon&, const circles::main_mem::Image& frame) {
                         note("f" + std::to_string(frame.getOrientedSize().width));
                     });

    constexpr int count = 200;
    std::vector<std::string> expected;
    std::thread core([&] {
        for (int i = 1; i <= count; ++i) {
            calls::events::ParticipantUpdated update;
            update.roomId = i;
            update.roomIdSet = true;
            m_core->publish(update);
            m_core->deliverLevel(calls::AudioStreamKeyCommon(user(i), calls::AudioStreamType::MICROPHONE), std::uint8_t(i));
            // Mixed audio tells nobody's level.
            m_core->deliverLevel(calls::AudioStreamKeyCommon(user(i), calls::AudioStreamType::MIX), 7);
            m_core->deliverFrame(calls::VideoStreamKeyCommon(), frameOfWidth(i));
            expected.insert(expected.end(), {"u" + std::to_string(i), "l" + std::to_string(i), "f" + std::to_string(i)});
        }
    });
    core.join();
    ASSERT_TRUE(waitFor([&] { return seen.size() >= expected.size(); }));
    drain();
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(offMain);
}

TEST_F(CallsAdaptorTest, AnAdaptorReleasedMidStreamGetsNothingMore)
{
    auto adaptor = readyAdaptor();
    QPointer<CallsAdaptorImpl> watched(adaptor.get());
    std::atomic<int> received{0};
    QObject context;
    QObject::connect(adaptor.get(), &qcalls::CallsAdaptor::gotParticipantUpdated, &context,
                     [&](const qcalls::ParticipantUpdated&) { ++received; });
    QObject::connect(adaptor.get(), &qcalls::CallsAdaptor::gotVideoFrame, &context,
                     [&](const calls::VideoStreamKeyCommon&, const circles::main_mem::Image&) { ++received; });

    std::atomic<bool> stop{false};
    std::thread core([&] {
        for (int i = 0; i < 20000 && !stop; ++i) {
            m_core->publish(calls::events::ParticipantUpdated{});
            m_core->deliverFrame(calls::VideoStreamKeyCommon(), frameOfWidth(2));
        }
    });
    ASSERT_TRUE(waitFor([&] { return received > 20; }));
    adaptor.reset();
    const int atRelease = received;
    stop = true;
    core.join();
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    drain();
    EXPECT_EQ(received, atRelease);
}

TEST_F(CallsAdaptorTest, TheCallStateFollowsTheCallsEvents)
{
    auto adaptor = readyAdaptor();
    QSignalSpy success(adaptor.get(), &qcalls::CallsAdaptor::gotCallInitSuccess);
    QSignalSpy ended(adaptor.get(), &qcalls::CallsAdaptor::gotCallEnded);
    QSignalSpy held(adaptor.get(), &qcalls::CallsAdaptor::gotCallOnHold);
    QSignalSpy concurrent(adaptor.get(), &qcalls::CallsAdaptor::gotConcurrentCall);
    QSignalSpy link(adaptor.get(), &qcalls::CallsAdaptor::gotInternalJoinLinkChanged);

    m_core->publish(calls::events::CallInitSuccess{user(5), "c1"});
    m_core->publish(calls::events::CallOnHold{true});
    m_core->publish(calls::events::JoinLinkChanged{"https://join/1"});
    m_core->publish(calls::events::ConcurrentCall{"c2", "params", 7});
    drain();
    ASSERT_EQ(success.count(), 1);
    EXPECT_EQ(success.at(0).at(0).toString(), QStringLiteral("c1"));
    EXPECT_EQ(adaptor->getCallId(), QStringLiteral("c1"));
    EXPECT_EQ(adaptor->getSelfParticipantKey(), user(5));
    EXPECT_TRUE(adaptor->isCallRunning());
    ASSERT_EQ(held.count(), 1);
    EXPECT_TRUE(held.at(0).at(0).toBool());
    ASSERT_EQ(link.count(), 1);
    EXPECT_EQ(link.at(0).at(0).toString(), QStringLiteral("https://join/1"));
    ASSERT_EQ(concurrent.count(), 1);
    EXPECT_EQ(concurrent.at(0).at(1).toString(), QStringLiteral("7:params"));

    m_core->publish(calls::events::EndOfCall{calls::signaling::HangupReason::BUSY, "busy", true});
    drain();
    ASSERT_EQ(ended.count(), 1);
    const auto event = ended.at(0).at(0).value<calls::events::EndOfCall>();
    EXPECT_EQ(event.reason, calls::signaling::HangupReason::BUSY);
    EXPECT_TRUE(event.hangupSent);
    EXPECT_FALSE(adaptor->isCallRunning());
    EXPECT_EQ(adaptor->getCallId(), QStringLiteral("c1"));
}

TEST_F(CallsAdaptorTest, AnInitFailureAnsweredWith401IsARejectedToken)
{
    struct Case {
        std::string text;
        bool rejected;
    };
    const Case cases[] = {
        {"HTTP 401 Unauthorized: token.expired", true},
        {"HTTP 500 Internal: token.expired", false},
        {"", false},
    };
    auto adaptor = readyAdaptor();
    m_core->publish(calls::events::CallInitSuccess{user(5), "c1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QSignalSpy rejected(adaptor.get(), &qcalls::CallsAdaptor::gotCallTokenRejectedError);
        QSignalSpy failed(adaptor.get(), &qcalls::CallsAdaptor::gotCallInitFailure);
        m_core->publish(calls::events::CallInitFailure{c.text});
        drain();
        QSignalSpy& got = c.rejected ? rejected : failed;
        ASSERT_EQ(got.count(), 1);
        EXPECT_EQ(got.at(0).at(0).toString(), QString::fromStdString(c.text));
        EXPECT_EQ(rejected.count() + failed.count(), 1);
        EXPECT_FALSE(adaptor->isCallRunning());
    }
}

TEST_F(CallsAdaptorTest, EachChainStartsItsFlowWithOneContractRequestForConcurrentLoads)
{
    struct Case {
        const char* name;
        qcalls::CallFlow flow;
        bool anonymous;
        Journal expected;
    };
    const Case cases[] = {
        {"start",
         qcalls::StartCallFlow{false, QStringLiteral("pay"), {QStringLiteral("u1"), QStringLiteral("u2")}},
         false,
         {"reportCallStart 2 0 OFF", "startAsExternal OFF 'pay' {u1,u2} ON OFF OFF"}},
        {"start without callee",
         qcalls::StartCallFlow{true, QString(), {}},
         false,
         {"reportCallStart 2 0 OFF", "startAsExternal ON '' {} ON OFF OFF"}},
        {"start fast",
         qcalls::StartFastCallFlow{QStringLiteral("c1"), std::nullopt, QStringLiteral("5:p")},
         false,
         {"reportCallStart 2 0 OFF", "startFast c1 none 5:p ON OFF"}},
        {"join", qcalls::JoinCallFlow{QStringLiteral("link")}, false, {"reportCallStart 2 2 OFF", "joinAsExternal link ON OFF"}},
        {"join anonymously",
         qcalls::JoinCallFlow{QStringLiteral("link")},
         true,
         {"reportCallStart 2 2 ON", "joinAsExternalAnonym link ON OFF"}},
        {"join fast",
         qcalls::JoinFastCallFlow{QStringLiteral("c1"), QStringLiteral("5:p"), QStringLiteral("link")},
         false,
         {"reportCallStart 2 2 OFF", "joinFast c1 5:p ON link OFF"}},
        {"accept",
         qcalls::HandleIncomingCallFlow{QStringLiteral("c1"), QStringLiteral("5:abc")},
         false,
         {"reportCallStart 2 1 OFF", "handleIncomingCall c1 5/abc ON OFF"}},
        {"accept without params",
         qcalls::HandleIncomingCallFlow{QStringLiteral("c1"), std::nullopt},
         false,
         {"reportCallStart 2 1 OFF", "handleIncomingCall c1 none ON OFF"}},
        {"concurrent incoming",
         qcalls::HandleConcurrentIncomingCallFlow{QStringLiteral("c2"), QStringLiteral("7:q")},
         false,
         {"reportCallStart 2 1 OFF", "handleConcurrentIncomingCall c2 7/q ON OFF"}},
        {"concurrent incoming with broken params",
         qcalls::HandleConcurrentIncomingCallFlow{QStringLiteral("c2"), QStringLiteral("7")},
         false,
         {"reportCallStart 2 1 OFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newRecord();
        m_provider = std::make_shared<FakeAuthProvider>("user", c.anonymous);
        m_provider->selfExternalId = calls::ParticipantKeyExternal("ext-7", calls::signaling::ExternalType::RURUD);
        auto adaptor = readyAdaptor();
        adaptor->runCallChain(c.flow, qcalls::CommonCallInfo{true, false});
        EXPECT_EQ(chainActions(), c.expected);
        const Journal all = m_record->journal();
        EXPECT_NE(std::find(all.begin(), all.end(), "setSelfExternalId ext-7"), all.end());

        std::shared_ptr<calls::CallAuthManager> manager = m_record->authManager;
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager, adaptor->callAuthManager());
        constexpr int loads = 8;
        std::vector<boost::shared_future<calls::CallAuthConfig>> futures(loads);
        std::vector<std::thread> threads;
        for (int i = 0; i < loads; ++i) {
            threads.emplace_back([&, i] { futures[i] = manager->loadAuthConfig(); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        ASSERT_TRUE(waitFor([&] { return !m_provider->journal.empty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_provider->journal, Journal{"load"});
        m_provider->answer(calls::CallAuthConfig{"token", "app", "host", std::nullopt});
        for (auto& future : futures) {
            EXPECT_EQ(future.get().authToken, "token");
        }
    }
}

TEST_F(CallsAdaptorTest, TheContractsTokenErrorsBecomeTheAdaptors)
{
    auto adaptor = readyAdaptor();
    adaptor->runCallChain(qcalls::JoinCallFlow{QStringLiteral("link")}, {});
    QSignalSpy empty(adaptor.get(), &qcalls::CallsAdaptor::gotCallTokenEmptyError);
    QSignalSpy generic(adaptor.get(), &qcalls::CallsAdaptor::gotCallTokenGenericError);
    Q_EMIT m_provider->gotCallTokenEmptyError();
    Q_EMIT m_provider->gotCallTokenGenericError(QStringLiteral("no token"));
    EXPECT_EQ(empty.count(), 1);
    ASSERT_EQ(generic.count(), 1);
    EXPECT_EQ(generic.at(0).at(0).toString(), QStringLiteral("no token"));
    // An empty own id is named as such.
    const Journal all = m_record->journal();
    EXPECT_NE(std::find(all.begin(), all.end(), "setSelfExternalId INVALID"), all.end());
}

TEST_F(CallsAdaptorTest, UserActionsReachTheCoreOnlyOnceItIsInitialised)
{
    auto adaptor = makeAdaptor();
    adaptor->onHoldCall();
    adaptor->init(m_provider);
    m_record->completeInit();
    ASSERT_TRUE(waitFor([&] { return adaptor->isSdkInitialized(); }));
    adaptor->onAcceptCall(qcalls::CommonCallInfo{true, true});
    adaptor->onHoldCall();
    adaptor->onResumeCall();
    adaptor->onHandStateSend(true);
    adaptor->onHandStateSend(user(3), false);
    adaptor->sendPutHandsDown();
    adaptor->onAddParticipants({QStringLiteral("a"), QStringLiteral("b")});
    adaptor->requestParticipantsUpdates();
    adaptor->onMicrophoneEnable(false);
    adaptor->onAudioDeviceReset(true);
    adaptor->onAudioDeviceReset(false);
    adaptor->onHangupSend(calls::signaling::HangupReason::HUNGUP);
    const Journal all = m_record->journal();
    const Journal actions(all.begin() + 3, all.end());
    EXPECT_EQ(actions,
              (Journal{"acceptCall ON ON", "holdCall", "resumeCall", "setHandState ON",
                       "sendParticipantHandState " + calls::toString(user(3)) + " OFF", "putHandsDown", "addParticipants 2",
                       "requestParticipantUpdates", "setMicrophoneEnabled OFF", "resetMicrophone", "resetSpeaker", "hangup 3"}));
}

TEST(ConversationParamsTest, DecodeTheSizeAndTheTextOrNothing)
{
    struct Case {
        const char* text;
        std::optional<qcalls::DecodedConversationParams> expected;
    };
    const Case cases[] = {
        {"5:abc", qcalls::DecodedConversationParams{"abc", 5}},
        {"5::abc", qcalls::DecodedConversationParams{"abc", 5}},
        {"5:a:b", std::nullopt},
        {"5abc", std::nullopt},
        {"x:abc", std::nullopt},
        {"4294967296:abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qcalls::decodeConversationParams(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(ParticipantUpdateTest, TheCoresUpdateIsReducedToTheModelsState)
{
    calls::events::ParticipantUpdated update;
    update.key = user(1);
    update.decorativeKey = calls::ParticipantKeyExternal("ext-1", calls::signaling::ExternalType::RURUD);
    update.state = static_cast<std::uint8_t>(calls::signaling::ParticipantCallState::ACCEPTED);
    update.rolesKnown = true;
    update.isAdmin = true;
    update.allowedMedia.VIDEO = true;
    update.allowedMedia.AUDIO_SHARING = true;
    update.roomId = 4;
    update.roomIdSet = true;
    update.audioEnabled = true;
    update.handUp = true;
    update.movieKeys.push_back(calls::MovieKeyInternal{9});

    const qcalls::ParticipantUpdated reduced = qcalls::toParticipantUpdated(update);
    EXPECT_EQ(reduced.key, user(1));
    EXPECT_EQ(reduced.externalKey, update.decorativeKey);
    EXPECT_EQ(reduced.state.stateKind, 2);
    EXPECT_EQ(reduced.state.callStatus, 0);
    EXPECT_EQ(reduced.state.roles, (calls::ParticipantRoles{true, false}));
    EXPECT_EQ(reduced.state.adminAuthorizedMedia, (std::array<bool, 5>{false, true, false, false, true}));
    EXPECT_EQ(reduced.state.roomId, 4);
    EXPECT_TRUE(reduced.state.microphoneOn);
    EXPECT_FALSE(reduced.state.cameraOn);
    EXPECT_TRUE(reduced.state.handUp);
    ASSERT_EQ(reduced.state.movieKeys.size(), 1u);

    update.state = static_cast<std::uint8_t>(calls::signaling::ParticipantCallState::CALLED);
    update.rolesKnown = false;
    update.roomIdSet = false;
    const qcalls::ParticipantUpdated called = qcalls::toParticipantUpdated(update);
    EXPECT_EQ(called.state.stateKind, 0);
    EXPECT_EQ(called.state.callStatus, 1);
    EXPECT_FALSE(called.state.roles);
    EXPECT_FALSE(called.state.roomId);
}

} // namespace
