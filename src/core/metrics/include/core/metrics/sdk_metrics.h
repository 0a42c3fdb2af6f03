#pragma once

// The calls core's metrics collector: call events become client statistics events and
// external-log items stamped with the server's clock, wait in pending lists, go to the calls REST
// API in batches once the server time is known (every second, the interval tripled up to 81 s while
// batches fail, failed batches put back), and what is unsent at destruction is kept in
// "statistics.json" and "metrics.json" for the next start.
//
// Unlike the first design, nothing here grows without bound: each pending list keeps at most
// kMaxPendingItems (the oldest are dropped first, counted and logged), and a report file is written
// and read only up to kMaxReportFileBytes.

#include "core/api/calls_api.h"
#include "core/events/sdk_events.h"
#include "core/exec/execution_context.h"
#include "core/exec/task_executor.h"
#include "core/metrics/metrics_manager.h"
#include "core/metrics/rtp_media_stats.h"
#include "core/metrics/spin_lock.h"
#include "core/transport/connection_events.h"
#include "core/types/call_auth.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace calls::metrics {

enum class CallType : std::int32_t {
    direct_outgoing = 0,
    direct_incoming = 1,
    direct_join = 2,
    server_incoming = 3,
    server_join_server = 4,
    server_change_topology = 5,
};

enum class WarmupStatus : std::int32_t { warmup_finished = 0, warmup_inprogress = 1, warmup_start = 2 };

// Empty for a value without a name.
std::string toString(CallType type);
std::string toString(CallDirection direction);
std::string toString(WarmupStatus status);

} // namespace calls::metrics

namespace calls {

// One codec this client can use, as the session engine finds it.
struct SupportedCodecInfo {
    std::string codecName;
    std::string codecHardware;
    std::string codecImplementation;
    bool isEncoder = false;
    bool isHardware = false;
};

// The outcome of a one-shot external-log request.
struct RawExternalLogItemTransmissionResult {
    enum class Status : std::int32_t { Success = 0, Failure = 2 };
    std::int64_t requestId = 0;
    Status status = Status::Success;

    bool operator==(const RawExternalLogItemTransmissionResult&) const = default;
};

// Delays found by the eventual metrics processing, reported as statistics events.
struct EventualMetricsReceiver {
    std::function<void(std::string, int, const RtpMediaStats&)> onMetricsNumberEvent;
    std::function<void(int, int, int, const RtpMediaStats&)> onScreencastMetricsEvent;
    std::function<void(int, metrics::CallDirection, metrics::WarmupStatus, const RtpMediaStats&)> onCallStartEvent;
};

class SdkMetrics : public std::enable_shared_from_this<SdkMetrics> {
public:
    virtual void init(std::shared_ptr<CallsAPI> api, std::string application, std::string text2, std::string text3,
                      boost::filesystem::path directory) = 0;
    virtual ~SdkMetrics() = default;

    virtual void onSupportedCodec(const SupportedCodecInfo& codec) = 0;
    virtual void onCallFinish(const RtpMediaStats& stats, signaling::HangupReason reason, const std::string& errorText) = 0;
    virtual void onFirstMediaReceived(std::int32_t intervalMs, const RtpMediaStats& stats, metrics::CallType callType) = 0;
    virtual void onFirstMediaSent(const RtpMediaStats& stats) = 0;
    virtual void onCallInit(const RtpMediaStats& stats, metrics::CallDirection direction, bool anonymous) = 0;
    virtual void onCodecUsage(const RtpMediaStats& stats, const events::CodecUsageStatsReady& usage) = 0;
    virtual void onIceRestart(const RtpMediaStats& stats) = 0;
    virtual void onIceCandidatesChanged(const RtpMediaStats& stats, const std::string& candidates) = 0;
    virtual void onConnectionStateChanged(const RtpMediaStats& stats, transport::ConnectionState state) = 0;
    virtual void onClientRequestedServerTopology(const RtpMediaStats& stats, transport::SwitchTopologyReason reason,
                                                 std::optional<std::chrono::milliseconds> delay) = 0;
    virtual void onApiCall(const RtpMediaStats& rtpStats, const ApiCallMetric& metric) = 0;
    virtual void onClientRequestedP2pRelay(std::int64_t rttThreshold, std::int32_t rttViolationIntervals,
                                           const RtpMediaStats& stats) = 0;
    virtual void onWebSocketEvent(transport::WebSocketEvent event, std::optional<std::chrono::milliseconds> duration,
                                  const RtpMediaStats& stats, std::optional<std::string> error) = 0;
    virtual void onVideoEncoderChanged(const metrics::VideoEncoderChangedData& change, const RtpMediaStats& rtpStats) = 0;
    virtual void onOutgoingCallInit(const std::string& text) = 0;
    virtual void onJoinCallInit(const std::string& text) = 0;
    virtual void callAddParticipant(const std::string& participantId) = 0;
    virtual void callRemoveParticipant(const std::string& participantId) = 0;
    virtual void onIncomingCallInit(const std::string& text) = 0;
    virtual void callUiAction(const std::string& param) = 0;
    virtual void callReconnect(std::int32_t state) = 0;
    // Each text is the JSON of one item ({"operation": ..., "custom": {...}}); sent at once, not
    // kept. Throws when a text does not read.
    virtual boost::future<RawExternalLogItemTransmissionResult> sendRawExternalLogItems(const std::vector<std::string>& items,
                                                                                        std::int64_t requestId) = 0;
    virtual void setCallAuthManager(std::shared_ptr<CallAuthManager> authMgr) = 0;
    // Once per statistics period: the difference of the two records becomes one periodic
    // statistics event, then the eventual metrics run over the period. Keeps the stall starts of
    // received video in `newStatData`, which the caller keeps as the next period's `statData`.
    virtual void registerCallStat(const RtpMediaStats& rtpStats, const CallStatData& statData, CallStatData& newStatData,
                                  metrics::Manager& manager, bool simulcast) = 0;
};

using ExecutionContextManagerSPtr = foundation::execution::ExecutionContextManagerSPtr;

std::shared_ptr<SdkMetrics> createSdkMetrics(ExecutionContextManagerSPtr executionContextManager);

class SdkMetricsImpl final : public SdkMetrics {
public:
    static constexpr std::chrono::microseconds kInitialSendInterval = std::chrono::seconds(1);
    static constexpr std::chrono::microseconds kMaxSendInterval = std::chrono::seconds(60);
    static constexpr std::size_t kMaxPendingItems = 5000;
    static constexpr std::uintmax_t kMaxReportFileBytes = 4 * 1024 * 1024;

    explicit SdkMetricsImpl(ExecutionContextManagerSPtr executionContextManager);
    ~SdkMetricsImpl() override;

    void init(std::shared_ptr<CallsAPI> api, std::string application, std::string text2, std::string text3,
              boost::filesystem::path directory) override;

    void onSupportedCodec(const SupportedCodecInfo& codec) override;
    void onCallFinish(const RtpMediaStats& stats, signaling::HangupReason reason, const std::string& errorText) override;
    void onFirstMediaReceived(std::int32_t intervalMs, const RtpMediaStats& stats, metrics::CallType callType) override;
    void onFirstMediaSent(const RtpMediaStats& stats) override;
    void onCallInit(const RtpMediaStats& stats, metrics::CallDirection direction, bool anonymous) override;
    void onCodecUsage(const RtpMediaStats& stats, const events::CodecUsageStatsReady& usage) override;
    void onIceRestart(const RtpMediaStats& stats) override;
    void onIceCandidatesChanged(const RtpMediaStats& stats, const std::string& candidates) override;
    void onConnectionStateChanged(const RtpMediaStats& stats, transport::ConnectionState state) override;
    void onClientRequestedServerTopology(const RtpMediaStats& stats, transport::SwitchTopologyReason reason,
                                         std::optional<std::chrono::milliseconds> delay) override;
    void onApiCall(const RtpMediaStats& rtpStats, const ApiCallMetric& metric) override;
    void onClientRequestedP2pRelay(std::int64_t rttThreshold, std::int32_t rttViolationIntervals,
                                   const RtpMediaStats& stats) override;
    void onWebSocketEvent(transport::WebSocketEvent event, std::optional<std::chrono::milliseconds> duration,
                          const RtpMediaStats& stats, std::optional<std::string> error) override;
    void onVideoEncoderChanged(const metrics::VideoEncoderChangedData& change, const RtpMediaStats& rtpStats) override;
    void onOutgoingCallInit(const std::string&) override {}
    void onJoinCallInit(const std::string&) override {}
    void callAddParticipant(const std::string& participantId) override;
    void callRemoveParticipant(const std::string& participantId) override;
    void onIncomingCallInit(const std::string&) override {}
    void callUiAction(const std::string& param) override;
    void callReconnect(std::int32_t state) override;
    boost::future<RawExternalLogItemTransmissionResult> sendRawExternalLogItems(const std::vector<std::string>& items,
                                                                                std::int64_t requestId) override;
    void setCallAuthManager(std::shared_ptr<CallAuthManager> authMgr) override;
    void registerCallStat(const RtpMediaStats& rtpStats, const CallStatData& statData, CallStatData& newStatData,
                          metrics::Manager& manager, bool simulcast) override;

    // Shared by the producers of statistics events.
    void add(api::dozova::ClientStatsDataItem item);
    void addExtData(const api::dozova::ExternalLogDataItem& item);
    void addSupportedCodec(api::dozova::ClientSupportedCodecData codec);
    void fillEventBase(api::dozova::ClientStatsEventBase& event, const RtpMediaStats& stats, std::string name,
                       std::optional<api::dozova::EventValue> value) const;
    void fillNetworkStats(api::dozova::ClientStatsNet& custom, const RtpMediaStats& rtpStats) const;
    // "D" for the direct topologies, "S" for the server one; other values leave it empty.
    static void fillTopology(api::dozova::ClientStatsNet& custom, const RtpMediaStats& rtpStats);
    std::int64_t serverTimeMs();

    const EventualMetricsReceiver& eventualMetricsReceiver() const { return m_eventualMetricsReceiver; }
    std::chrono::microseconds sendInterval() const { return std::chrono::microseconds(m_sendInterval.load()); }
    // Items dropped so far because a pending list was full.
    std::uint64_t droppedItems() const { return m_droppedItems.load(); }
    // Copies of the pending lists, oldest first.
    std::vector<api::dozova::ClientStatsDataItem> pendingClientStats();
    std::vector<api::dozova::ExternalLogDataItem> pendingExtData();

    // The report files' JSON forms.
    static std::string clientMetricsText(const std::deque<api::dozova::ClientStatsDataItem>& items);
    static std::deque<api::dozova::ClientStatsDataItem> clientMetricsFromText(std::string_view text);

private:
    using ExtDataList = std::deque<api::dozova::ExternalLogDataItem>;
    using ClientStatsList = std::deque<api::dozova::ClientStatsDataItem>;
    using CodecList = std::deque<api::dozova::ClientSupportedCodecData>;

    void startInteractionWithServer(bool runTransmission);
    void onServerTime(bool runTransmission, boost::future<api::dozova::SystemGetInfoResponse> answer);

    void scheduleSendExtData();
    void scheduleSendClientStats();
    void scheduleSendSupportedCodecs();
    void schedule(void (SdkMetricsImpl::*cycle)());
    void doSendExtData();
    void doSendClientStats();
    void doSendSupportedCodecs();
    template <class Batch, class Items>
    boost::future<api::dozova::EmptyResponse> createSendRequest(Batch batch, Items items, bool restoreOnFailure);
    boost::future<RawExternalLogItemTransmissionResult> createIndividualSendRequest(api::dozova::ExternalLogData batch,
                                                                                    std::int64_t requestId);
    std::string shortMethodName(const std::string& target); // under m_methodNamesLock

    ExtDataList takeExtData();
    ClientStatsList takeClientStats();
    CodecList takeSupportedCodecs();
    void restoreExtData(ExtDataList items);
    void restoreClientStats(ClientStatsList items);
    void restoreSupportedCodecs(CodecList items);
    void resetSendInterval();
    void increaseSendInterval();
    api::dozova::ExternalLogData makeExternalLogData() const;
    api::dozova::ClientStatsData makeClientStatsData() const;

    void loadExternalLogStatistics();
    void loadClientMetrics();
    void saveExternalLogStatistics();
    void saveClientMetrics();

    // Appends under the list's mutex and drops from the front beyond the bound.
    template <class List>
    void append(std::mutex& mutex, List& list, typename List::value_type item, const char* what);
    template <class List>
    void restore(std::mutex& mutex, List& list, List restored, const char* what);
    template <class List>
    void trimFront(List& list, std::size_t keepFromBack, const char* what);
    void addExternalLogItem(std::string operation, std::string key, std::string value);

    ExecutionContextManagerSPtr m_executionContextManager;
    calls::tasks::TaskQueueFactorySPtr m_taskQueueFactory;
    common::TaskExecutor m_taskExecutor;
    std::shared_ptr<CallsAPI> m_api;
    std::string m_application;
    std::string m_initText2;
    std::string m_initText3;
    std::mutex m_extDataMutex;
    std::mutex m_clientStatsMutex;
    metrics::SpinLock m_serverTimeLock;
    ExtDataList m_pendingExtData;
    ClientStatsList m_pendingClientStats;
    std::mutex m_supportedCodecsMutex;
    CodecList m_pendingSupportedCodecs;
    std::atomic<std::int64_t> m_sendInterval{kInitialSendInterval.count()}; // microseconds
    boost::filesystem::path m_statisticsPath;
    boost::filesystem::path m_metricsPath;
    std::int64_t m_serverTimeMs = 0;
    std::chrono::steady_clock::time_point m_serverTimeStamp;
    // Replaced by setCallAuthManager while sends copy it on other threads.
    std::atomic<std::shared_ptr<CallAuthManager>> m_authMgr;
    std::atomic<std::uint64_t> m_droppedItems{0};
    EventualMetricsReceiver m_eventualMetricsReceiver;
    metrics::SpinLock m_methodNamesLock;
    std::unordered_map<std::string, std::string> m_methodNames;
};

} // namespace calls
