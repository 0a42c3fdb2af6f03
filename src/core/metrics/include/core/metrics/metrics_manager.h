#pragma once

// The metrics event hub of one call session: the parts of the calls core record timestamped events
// from their own threads; each event goes at once, on the adding thread, to every registered
// consumer together with the call's latest statistics, and is kept per stream until the eventual
// metrics processing erases it. Beside that, the codecs' per-frame timing records of the last 30
// seconds.
//
// Consumers run under the hub's consumers lock: a consumer must not call back into the hub that
// calls it (that would spin forever); such a call is reported and ignored.

#include "core/metrics/rtp_media_stats.h"
#include "core/metrics/spin_lock.h"
#include "core/signaling/enums.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace calls::metrics {

enum class FlatEvent : std::int32_t {
    SESSION_CREATED = 0,
    CALL_STARTING = 1,
    CALL_INIT = 2,
    CONVERSATION_CONNECTED = 3,
    CALL_STARTED = 4,
    REMOTE_PARTICIPANT_PRESENT = 5,
    FIRST_AUDIO_RECEIVED = 6,
    FIRST_MEDIA_SENT = 7,
    SCREENCAST_STARTED = 8,
    SCREENCAST_FIRST_FRAME = 9,
    SCREENCAST_FRAME = 10,
    TOPOLOGY_CHANGED = 11,
    SWITCH_TO_P2P_RELAY = 12,
    VIDEO_ENCODER_CHANGED = 13,
    WEBSOCKET_SESSION_CONNECTING = 14,
    WEBSOCKET_SESSION_UP = 15,
    WEBSOCKET_READ_TIMED_OUT = 16,
    WEBSOCKET_EXCEPTION = 17,
    WEBSOCKET_RECONNECT_TIMED_OUT = 18,
};

enum class CallDirection : std::int32_t { outgoing = 0, incoming = 1, join = 2 };

struct ScreencastExtraData {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const ScreencastExtraData&) const = default;
};

struct CallStartingExtraData {
    CallDirection direction = CallDirection::join;
    CallDirection flowDirection = CallDirection::outgoing;
    bool anonymous = false;
    bool operator==(const CallStartingExtraData&) const = default;
};

struct TopologyExtraData {
    signaling::Topology topology = signaling::Topology::UNKNOWN;
    bool operator==(const TopologyExtraData&) const = default;
};

struct VideoEncoderChangedData {
    std::string networkQuality;
    std::string codecOld;
    std::string codecNew;
    std::string source;
    std::int32_t rtt = 0;
    std::int32_t loss = 0;
    bool operator==(const VideoEncoderChangedData&) const = default;
};

struct SwitchToP2PRelayExtraData {
    std::int64_t rttThreshold = 0;
    std::int32_t rttViolationIntervals = 0;
    bool operator==(const SwitchToP2PRelayExtraData&) const = default;
};

using ExtraData = std::variant<ScreencastExtraData, CallStartingExtraData, CallDirection, TopologyExtraData, std::string,
                               std::chrono::microseconds, VideoEncoderChangedData, SwitchToP2PRelayExtraData>;

struct FlatEntry {
    std::chrono::steady_clock::time_point timestamp;
    std::uint64_t streamKey = 0; // 0 for call-wide events
    FlatEvent event = FlatEvent::SESSION_CREATED;
    std::optional<ExtraData> extraData;
};

using StreamId = std::uint32_t;

struct CodecTimingRecord {
    // 0 decode entered, 1 decode returned, 2 decoded frame delivered, 3 encode entered, 4 encode
    // returned, 5 encoded image delivered.
    std::int32_t stage = 0;
    std::uint64_t frameId = 0;
    StreamId streamId = 0;
    std::chrono::steady_clock::time_point time;
};

inline constexpr std::size_t kTimingBatchSize = 32;
using TimingBatch = std::array<CodecTimingRecord, kTimingBatchSize>;
using TimingBatchPtr = std::unique_ptr<TimingBatch>;

class EventualMetricConsumer {
public:
    virtual ~EventualMetricConsumer() = default;
    virtual void receiveFlatEntry(const FlatEntry& entry, const std::optional<RtpMediaStats>& stats) = 0;
    virtual void receiveRtpMediaStats(const RtpMediaStats& stats) = 0;
};

using EntryList = std::list<FlatEntry>;
using EntriesByStream = std::unordered_map<std::uint64_t, EntryList>;
using EntryPair = std::pair<EntryList::iterator, EntryList::iterator>;
using TimingWindow = std::unordered_map<StreamId, std::unordered_map<std::int32_t, std::map<std::uint64_t, CodecTimingRecord>>>;

// Every (first, second) pair per stream: a `first` waits for the next `second`; a later `first`
// replaces an unpaired one. Pairs never span streams.
template <FlatEvent First, FlatEvent Second>
std::deque<EntryPair> findSequences(EntriesByStream& entries)
{
    std::deque<EntryPair> found;
    for (auto& [key, list] : entries) {
        std::optional<EntryList::iterator> pending;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->event == First) {
                pending = it;
            } else if (it->event == Second && pending) {
                found.emplace_back(*pending, it);
                pending.reset();
            }
        }
    }
    return found;
}

template <FlatEvent Kind>
std::deque<EntryList::iterator> findEntries(EntriesByStream& entries)
{
    std::deque<EntryList::iterator> found;
    for (auto& [key, list] : entries) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->event == Kind) {
                found.push_back(it);
            }
        }
    }
    return found;
}

class Manager {
public:
    static constexpr std::size_t kReservedConsumers = 50;

    Manager();
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    void addMetricConsumer(std::unique_ptr<EventualMetricConsumer> recv);

    void addEvent(FlatEvent event, std::uint64_t streamKey = 0);
    void addEventWithExtra(FlatEvent event, const ExtraData& extra, std::uint64_t streamKey = 0);

    std::optional<RtpMediaStats> getCallContext();
    void setCallContext(const RtpMediaStats& stats);

    // For the eventual metrics processing, on one thread only.
    template <FlatEvent First, FlatEvent Second>
    bool hasSequence()
    {
        collectNewEntries();
        return !findSequences<First, Second>(m_entriesByStream).empty();
    }
    void collectNewEntries();
    void eraseEntries(const std::unordered_set<FlatEvent>& kinds, const std::unordered_set<std::uint64_t>& streamKeys);
    void eraseEntries(const std::unordered_set<FlatEvent>& kinds);
    EntriesByStream& entriesByStream() { return m_entriesByStream; }

    // Codec timing: a record is kept in the coding thread's own batch until 32 are there.
    static void addTimingRecord(Manager& hub, const CodecTimingRecord& record);
    TimingBatchPtr submitTimingBatch(TimingBatchPtr full);
    void updateTimingWindow(std::chrono::steady_clock::time_point now);
    const TimingWindow& timingWindow() const { return m_timingWindow; }

private:
    void processEntry(FlatEntry entry);
    // True (after reporting it) when this thread is inside a consumer of this hub.
    bool calledFromConsumer(const char* operation) const;

    TimingWindow m_timingWindow;
    SpinLock m_fullBatchesLock;
    std::vector<TimingBatchPtr> m_fullBatches;
    SpinLock m_freeBatchesLock;
    std::vector<TimingBatchPtr> m_freeBatches;
    std::uint64_t m_timingWindowSeconds = 30;
    SpinLock m_incomingLock;
    EntryList m_incoming;
    EntriesByStream m_entriesByStream;
    SpinLock m_consumersLock;
    std::vector<std::unique_ptr<EventualMetricConsumer>> m_consumers;
    SpinLock m_callContextLock;
    std::optional<RtpMediaStats> m_callContext;
};

using ManagerPtr = std::shared_ptr<Manager>;
using ManagerWPtr = std::weak_ptr<Manager>;

} // namespace calls::metrics
