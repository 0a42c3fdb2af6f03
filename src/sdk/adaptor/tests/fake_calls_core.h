#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/auth/impl_base.h"
#include "core/exec/task_executor.h"
#include "sdk/adaptor/calls_core.h"

// The calls core of one call as the adaptor's tests drive it: user actions are journaled, events go
// through a real dispatcher onto the common executor's external queue, initialisation completes when
// the test says so and de-initialisation runs on a thread of its own. What the tests read lives in
// the record, which the test keeps beyond the core (the adaptor hands the core to its
// de-initialisation) and which joins the core's threads when it goes.
struct FakeCoreRecord {
    std::mutex mutex;
    std::vector<std::string> actions;
    std::function<void()> initCompletion;
    std::shared_ptr<calls::CallAuthManager> authManager;
    std::atomic<int> mediaSubscriptions{0};
    std::atomic<bool> deleted{false};
    std::vector<std::thread> threads;

    ~FakeCoreRecord()
    {
        for (auto& thread : threads) {
            thread.join();
        }
    }

    void add(std::string action)
    {
        const std::lock_guard lock(mutex);
        actions.push_back(std::move(action));
    }
    std::vector<std::string> journal()
    {
        const std::lock_guard lock(mutex);
        return actions;
    }
    // Ends the initialisation on a thread of the core, as the engine does.
    void completeInit()
    {
        std::function<void()> completion;
        {
            const std::lock_guard lock(mutex);
            completion = std::move(initCompletion);
        }
        std::thread(std::move(completion)).join();
    }
};

class FakeCallsCore final : public qcalls::CallsCore {
public:
    explicit FakeCallsCore(FakeCoreRecord* record)
        : m_record(record)
        , m_owner(std::make_shared<calls::ImplBase>())
        , m_dispatcher(m_owner, calls::common::TaskExecutor::getInstanceRef())
    {
    }
    ~FakeCallsCore() override { m_record->deleted = true; }

    void initAsync(std::function<void()> completion) override
    {
        m_record->add("initAsync");
        const std::lock_guard lock(m_record->mutex);
        m_record->initCompletion = std::move(completion);
    }
    void deinitAsync(std::function<void()> completion) override
    {
        m_record->add("deinitAsync");
        const std::lock_guard lock(m_record->mutex);
        m_record->threads.emplace_back(std::move(completion));
    }
    void setCallAuthManager(std::shared_ptr<calls::CallAuthManager> manager) override
    {
        m_record->add(manager ? "setCallAuthManager" : "setCallAuthManager null");
        const std::lock_guard lock(m_record->mutex);
        m_record->authManager = std::move(manager);
    }
    void setSelfExternalId(std::string id) override { m_record->add("setSelfExternalId " + id); }
    void setFeatureState(std::string feature, bool enabled) override
    {
        m_record->add("setFeatureState " + feature + on(enabled));
    }
    void reportCallStart(int kind, calls::metrics::CallDirection direction, bool anonymous) override
    {
        m_record->add("reportCallStart " + std::to_string(kind) + " " + std::to_string(static_cast<int>(direction)) +
                      on(anonymous));
    }
    void startAsExternal(bool withoutCallee, std::optional<std::string_view> payload, const std::vector<std::string>& externalIds,
                         bool microphone, bool camera, bool fast) override
    {
        std::string ids = "{";
        for (const auto& id : externalIds) {
            ids += (ids.size() > 1 ? "," : "") + id;
        }
        ids += "}";
        m_record->add("startAsExternal" + on(withoutCallee) + " " + text(payload) + " " + ids + on(microphone) + on(camera) +
                      on(fast));
    }
    void startFast(std::string_view callId, std::optional<std::string_view> extra, std::string_view conversationParams,
                   bool microphone, bool camera) override
    {
        m_record->add("startFast " + std::string(callId) + " " + text(extra) + " " + std::string(conversationParams) +
                      on(microphone) + on(camera));
    }
    void joinAsExternal(std::string_view joinLink, bool microphone, bool camera) override
    {
        m_record->add("joinAsExternal " + std::string(joinLink) + on(microphone) + on(camera));
    }
    void joinAsExternalAnonym(std::string_view joinLink, bool microphone, bool camera) override
    {
        m_record->add("joinAsExternalAnonym " + std::string(joinLink) + on(microphone) + on(camera));
    }
    void joinFast(std::string_view callId, std::string_view conversationParams, bool microphone, std::string_view joinLink,
                  bool camera) override
    {
        m_record->add("joinFast " + std::string(callId) + " " + std::string(conversationParams) + on(microphone) + " " +
                      std::string(joinLink) + on(camera));
    }
    void handleIncomingCall(std::string_view callId, const std::optional<qcalls::DecodedConversationParams>& params,
                            bool microphone, bool camera) override
    {
        m_record->add("handleIncomingCall " + std::string(callId) + " " + paramsText(params) + on(microphone) + on(camera));
    }
    void handleConcurrentIncomingCall(std::string_view callId, const qcalls::DecodedConversationParams& params, bool microphone,
                                      bool camera) override
    {
        m_record->add("handleConcurrentIncomingCall " + std::string(callId) + " " + paramsText(params) + on(microphone) +
                      on(camera));
    }
    void acceptCall(bool microphone, bool camera) override { m_record->add("acceptCall" + on(microphone) + on(camera)); }
    void holdCall() override { m_record->add("holdCall"); }
    void resumeCall() override { m_record->add("resumeCall"); }
    void hangup(calls::signaling::HangupReason reason) override
    {
        m_record->add("hangup " + std::to_string(static_cast<int>(reason)));
    }
    void setHandState(bool raised) override { m_record->add("setHandState" + on(raised)); }
    void sendParticipantHandState(const calls::ParticipantKeyCommon& key, bool raised) override
    {
        m_record->add("sendParticipantHandState " + calls::toString(key) + on(raised));
    }
    void putHandsDown() override { m_record->add("putHandsDown"); }
    void addParticipants(std::vector<std::string> externalIds) override
    {
        m_record->add("addParticipants " + std::to_string(externalIds.size()));
    }
    void requestParticipantUpdates() override { m_record->add("requestParticipantUpdates"); }
    void setMicrophoneEnabled(bool enabled) override { m_record->add("setMicrophoneEnabled" + on(enabled)); }
    void resetMicrophone() override { m_record->add("resetMicrophone"); }
    void resetSpeaker() override { m_record->add("resetSpeaker"); }

    calls::EventDispatcher& eventDispatcher() override { return m_dispatcher; }
    void subscribeVideoFrames(VideoFrameHandler handler) override
    {
        ++m_record->mediaSubscriptions;
        m_videoFrames = std::move(handler);
    }
    void subscribeAudioLevels(AudioLevelHandler handler) override
    {
        ++m_record->mediaSubscriptions;
        m_audioLevels = std::move(handler);
    }

    // Publishes from the calling thread; delivery runs on the external queue.
    template <class Event>
    void publish(Event event)
    {
        m_dispatcher.publish(std::make_shared<Event>(std::move(event)));
    }
    // Media callbacks run on the external queue, as the transport posts them; the task holds its
    // own copy of the callback, so it may outlive the core.
    void deliverFrame(calls::VideoStreamKeyCommon key, circles::Image image)
    {
        external([handler = m_videoFrames, key = std::move(key), image = std::move(image)] { handler(key, image); });
    }
    void deliverLevel(calls::AudioStreamKeyCommon key, std::uint8_t level)
    {
        external([handler = m_audioLevels, key = std::move(key), level] { handler(key, level); });
    }

private:
    static std::string on(bool flag) { return flag ? " ON" : " OFF"; }
    static std::string text(std::optional<std::string_view> value) { return value ? "'" + std::string(*value) + "'" : "none"; }
    static std::string paramsText(const std::optional<qcalls::DecodedConversationParams>& params)
    {
        return params ? std::to_string(params->size) + "/" + params->params : "none";
    }
    static void external(calls::common::TaskExecutor::Task task)
    {
        calls::common::TaskExecutor::getInstanceRef().post(calls::common::TaskThread::external, std::move(task));
    }

    FakeCoreRecord* m_record;
    std::shared_ptr<calls::ImplBase> m_owner;
    calls::EventDispatcher m_dispatcher;
    VideoFrameHandler m_videoFrames;
    AudioLevelHandler m_audioLevels;
};
