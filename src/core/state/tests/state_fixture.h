#pragma once

// A conversation state over a recording owner, a real event dispatcher whose subscribers run inside
// publish, and a real metrics hub whose events are kept.

#include "core/auth/impl_base.h"
#include "core/exec/execution_context.h"
#include "core/exec/task_queue.h"
#include "core/state/conversation_state.h"
#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace state_test {

using namespace calls;

struct SentCommand {
    std::string name;
    std::any command;
    std::any onResponse;
};

class RecordingOwner : public ConversationState::Owner {
public:
    explicit RecordingOwner(std::uint8_t kind = 0)
        : kind(kind)
        , factory(kind)
    {
    }

    const KeyFactory& getKeyFactory() const override { return factory; }
    const std::uint8_t& getCommonKeyType() const override { return kind; }
    void setMicrophoneEnabled(bool on) override { journal.push_back(std::string("microphone ") + (on ? "on" : "off")); }
    void setCameraEnabled(bool on) override { journal.push_back(std::string("camera ") + (on ? "on" : "off")); }
    void setFastScreencastEnabled(bool on) override { journal.push_back(std::string("fast screencast ") + (on ? "on" : "off")); }
    void setScreencastEnabled(bool on) override { journal.push_back(std::string("screencast ") + (on ? "on" : "off")); }
    void requestPeerUpdate(ParticipantKeyInternal key) override { journal.push_back("peer update " + toString(key)); }
    void eraseParticipant(const ParticipantKeyInternal& key) override { journal.push_back("erase " + toString(key)); }

    void sendAsync(const signaling::GetWaitingHallCommand& c, Callbacks<signaling::GetWaitingHallCommand> cb) override
    {
        keep(c, cb);
    }
    void sendAsync(const signaling::GetParticipantListChunk& c, Callbacks<signaling::GetParticipantListChunk> cb) override
    {
        keep(c, cb);
    }
    void sendAsync(const signaling::GetRoomsCommand& c, Callbacks<signaling::GetRoomsCommand> cb) override { keep(c, cb); }
    void sendAsync(const signaling::ChangeMediaSettingsCommand& c, Callbacks<signaling::ChangeMediaSettingsCommand> cb) override
    {
        keep(c, cb);
    }
    void sendAsync(const signaling::ChangeParticipantStateCommand& c,
                   Callbacks<signaling::ChangeParticipantStateCommand> cb) override
    {
        keep(c, cb);
    }
    void sendAsync(const signaling::GetParticipants& c, Callbacks<signaling::GetParticipants> cb) override { keep(c, cb); }

    std::vector<std::string> sentNames() const
    {
        std::vector<std::string> names;
        for (const auto& s : sent)
            names.push_back(s.name);
        return names;
    }

    std::uint8_t kind;
    KeyFactory factory;
    std::vector<std::string> journal;
    std::vector<SentCommand> sent;

private:
    template <class Command, class Cb>
    void keep(const Command& command, Cb& callbacks)
    {
        sent.push_back({std::string(Command::kWireName), command, callbacks.onResponse});
    }
};

class MetricsRecorder : public metrics::EventualMetricConsumer {
public:
    explicit MetricsRecorder(std::vector<metrics::FlatEntry>& out)
        : m_out(out)
    {
    }
    void receiveFlatEntry(const metrics::FlatEntry& entry, const std::optional<RtpMediaStats>&) override
    {
        m_out.push_back(entry);
    }
    void receiveRtpMediaStats(const RtpMediaStats&) override {}

private:
    std::vector<metrics::FlatEntry>& m_out;
};

// Every event in order of publication, by its short type name, with the event itself.
struct PublishedEvent {
    std::string name;
    std::any event;
};

template <class... Events>
void recordAll(EventDispatcher& dispatcher, std::vector<PublishedEvent>& out, std::tuple<Events...>*)
{
    (dispatcher.subscribe<Events>(common::TaskThread::immediate,
                                  [&out](const Events& event) {
                                      auto name = EventDispatcher::typeName<Events>();
                                      name = name.substr(name.rfind(':') + 1);
                                      out.push_back({name, event});
                                  }),
     ...);
}

// The calls core's executor for as long as a test lives.
struct ExecutorScope {
    ExecutorScope() { common::TaskExecutor::createInstance(tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(manager)); }
    ~ExecutorScope()
    {
        common::TaskExecutor::closeInstance();
        common::TaskExecutor::resetInstance();
    }
    std::shared_ptr<foundation::execution::ExecutionContextManager<>> manager =
        std::make_shared<foundation::execution::ExecutionContextManager<>>(3);
};

class StateTest : public ::testing::Test, protected ExecutorScope {
protected:
    explicit StateTest(std::uint8_t kind = 0)
        : owner(kind)
    {
        recordAll(dispatcher, published, static_cast<EventDispatcher::EventTypes*>(nullptr));
        hub.addMetricConsumer(std::make_unique<MetricsRecorder>(metricEntries));
    }

    static signaling::Participant participant(std::int64_t id, std::int8_t device = 0)
    {
        signaling::Participant p;
        p.id = id;
        p.idType = signaling::IdType::USER;
        if (device != 0)
            p.deviceIdx = device;
        p.state = signaling::ParticipantCallState::ACCEPTED;
        return p;
    }
    static ParticipantKeyInternal user(std::int64_t id, std::int8_t device = 0) { return {id, signaling::IdType::USER, device}; }

    void initSelf(std::int64_t id = 1, bool microphone = true, bool camera = false)
    {
        state.init("conv-1", user(id), 77, std::nullopt, microphone, camera, false, false);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& e : published)
            result.push_back(e.name);
        return result;
    }
    template <class Event>
    std::vector<Event> eventsOf() const
    {
        std::vector<Event> result;
        for (const auto& e : published) {
            if (const auto* event = std::any_cast<Event>(&e.event))
                result.push_back(*event);
        }
        return result;
    }
    template <class Event>
    Event lastOf() const
    {
        const auto all = eventsOf<Event>();
        EXPECT_FALSE(all.empty()) << "no " << typeid(Event).name();
        return all.empty() ? Event{} : all.back();
    }
    std::size_t countMetrics(metrics::FlatEvent kind) const
    {
        std::size_t n = 0;
        for (const auto& e : metricEntries)
            n += e.event == kind ? 1 : 0;
        return n;
    }

    DefaultLogCapture logs;
    std::shared_ptr<ImplBase> engine = std::make_shared<ImplBase>();
    EventDispatcher dispatcher{engine, common::TaskExecutor::getInstanceRef()};
    metrics::Manager hub;
    std::vector<metrics::FlatEntry> metricEntries;
    std::vector<PublishedEvent> published;
    RecordingOwner owner;
    ConversationState state{owner, dispatcher, hub};
};

} // namespace state_test
