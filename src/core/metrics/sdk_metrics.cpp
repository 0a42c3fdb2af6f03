#include "core/metrics/sdk_metrics.h"

#include "core/api/rest_forms.h"
#include "foundation/assert.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>

namespace calls::metrics {

struct ClientMetricsFile {
    std::vector<api::dozova::ClientStatsDataItemDeserializable> items;
};

} // namespace calls::metrics

BOOST_HANA_ADAPT_STRUCT(calls::metrics::ClientMetricsFile, items);

namespace calls::metrics {

std::string toString(CallType type)
{
    switch (type) {
    case CallType::direct_outgoing:
        return "direct_outgoing";
    case CallType::direct_incoming:
        return "direct_incoming";
    case CallType::direct_join:
        return "direct_join";
    case CallType::server_incoming:
        return "server_incoming";
    case CallType::server_join_server:
        return "server_join_server";
    case CallType::server_change_topology:
        return "server_change_topology";
    }
    return {};
}

std::string toString(CallDirection direction)
{
    switch (direction) {
    case CallDirection::outgoing:
        return "outgoing";
    case CallDirection::incoming:
        return "incoming";
    case CallDirection::join:
        return "join";
    }
    return {};
}

std::string toString(WarmupStatus status)
{
    switch (status) {
    case WarmupStatus::warmup_finished:
        return "warmup_finished";
    case WarmupStatus::warmup_inprogress:
        return "warmup_inprogress";
    case WarmupStatus::warmup_start:
        return "warmup_start";
    }
    return {};
}

} // namespace calls::metrics

namespace calls {

using namespace api::dozova;

namespace {

std::int64_t systemClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string hangupReasonText(signaling::HangupReason reason)
{
    using R = signaling::HangupReason;
    switch (reason) {
    case R::UNKNOWN:
    case R::FAILED:
    case R::SOCKET_CLOSED:
    case R::INITIALLY_CLOSED:
    case R::OBSOLETE_CLIENT:
        return "error";
    case R::HUNGUP:
    case R::KILLED:
    case R::KILLED_WITHOUT_DELETE:
        return "hangup";
    case R::TIMEOUT:
    case R::CALL_TIMEOUT:
        return "timeout";
    default:
        break;
    }
    if (static_cast<int>(reason) > static_cast<int>(R::OBSOLETE_CLIENT)) {
        return {};
    }
    std::string text(signaling::enumToText(reason));
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template <class E>
std::string lowerCaseName(E value)
{
    std::string text(transport::enumName(value));
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> composeCallInitSource(metrics::CallDirection direction, bool anonymous)
{
    if (anonymous) {
        return "anonym_join";
    }
    auto text = metrics::toString(direction);
    if (text.empty()) {
        CALLS_UNREACHABLE();
        return std::nullopt;
    }
    return text;
}

template <std::size_t I = 0>
std::optional<ClientStatsDataItem> toPlainItem(const ClientStatsDataItemDeserializable& kept)
{
    if constexpr (I < std::variant_size_v<ClientStatsDataItem>) {
        if (kept.index() == I) {
            return ClientStatsDataItem(std::in_place_index<I>, std::get<I>(kept.asVariant()));
        }
        return toPlainItem<I + 1>(kept);
    } else {
        return std::nullopt; // a kind this build does not know
    }
}

ClientStatsDataItemDeserializable toKeptItem(const ClientStatsDataItem& item)
{
    return std::visit(
        [](const auto& event) {
            return ClientStatsDataItemDeserializable(std::in_place_type<std::decay_t<decltype(event)>>, event);
        },
        item);
}

// A report file's text, or nothing when it cannot be opened, is empty or is too large to read.
std::optional<std::string> readReportFile(const boost::filesystem::path& path, const char* what)
{
    std::ifstream file(path.string(), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uintmax_t>(file.tellg());
    if (size == 0) {
        return std::nullopt;
    }
    if (size > SdkMetricsImpl::kMaxReportFileBytes) {
        spdlog::error("{}: the file has {} bytes, more than the {} read; its items are dropped", what, size,
                      SdkMetricsImpl::kMaxReportFileBytes);
        return std::nullopt;
    }
    file.seekg(0, std::ios::beg);
    std::string text(size, '\0');
    file.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

// Written beside the target and renamed over it, so that a crash while writing leaves the last
// complete file. False when the file cannot be created (its items are lost).
bool writeReportFile(const boost::filesystem::path& path, const std::string& text)
{
    if (path.empty()) {
        return false;
    }
    boost::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream file(temporary.string(), std::ios::binary | std::ios::trunc);
        if (!file) {
            return false;
        }
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.flush();
        if (!file) {
            file.close();
            boost::system::error_code ignored;
            boost::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    boost::filesystem::rename(temporary, path);
    return true;
}

// The record read from a report's text; a text that is not JSON fails instead of reading as empty.
template <class T>
T fromJsonString(std::string_view text)
{
    std::string rewritten;
    std::string error;
    if (!meta::detail::checkedDocumentText(text, rewritten, error)) {
        throw std::runtime_error(error);
    }
    return util::fromJSON<T>(text);
}

// The text of `items` under the file size bound: the oldest items go first until it fits.
template <class Items, class Render>
std::string boundedText(Items& items, Render render, const char* what)
{
    std::string text = render(items);
    std::size_t dropped = 0;
    while (text.size() > SdkMetricsImpl::kMaxReportFileBytes && !items.empty()) {
        // Drop in proportion to the excess, at least one item, and try again.
        const double excess = double(text.size() - SdkMetricsImpl::kMaxReportFileBytes) / double(text.size());
        const auto count = std::clamp<std::size_t>(std::size_t(excess * double(items.size())) + 1, 1, items.size());
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
        dropped += count;
        text = render(items);
    }
    if (dropped != 0) {
        spdlog::warn("{}: {} oldest items dropped to keep the file within {} bytes", what, dropped,
                     SdkMetricsImpl::kMaxReportFileBytes);
    }
    return text;
}

} // namespace

std::shared_ptr<SdkMetrics> createSdkMetrics(ExecutionContextManagerSPtr executionContextManager)
{
    return std::shared_ptr<SdkMetrics>(new SdkMetricsImpl(std::move(executionContextManager)));
}

SdkMetricsImpl::SdkMetricsImpl(ExecutionContextManagerSPtr executionContextManager)
    : m_executionContextManager(std::move(executionContextManager))
    , m_taskQueueFactory(tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(m_executionContextManager))
    , m_taskExecutor(m_taskQueueFactory)
{
    {
        const metrics::SpinGuard lock(m_serverTimeLock);
        m_serverTimeMs = systemClockMs();
        m_serverTimeStamp = std::chrono::steady_clock::now();
    }
    m_eventualMetricsReceiver.onMetricsNumberEvent = [this](std::string name, int value, const RtpMediaStats& stats) {
        ClientTechEvent event;
        fillEventBase(event, stats, std::move(name), EventValue(std::int32_t(value)));
        add(std::move(event));
    };
    m_eventualMetricsReceiver.onScreencastMetricsEvent = [this](int delayMs, int width, int height, const RtpMediaStats& stats) {
        ScreencastTechEvent event;
        fillEventBase(event, stats, "screen_share_first_frame", EventValue(std::int32_t(delayMs)));
        event.width = width;
        event.height = height;
        add(std::move(event));
    };
    m_eventualMetricsReceiver.onCallStartEvent = [this](int delayMs, metrics::CallDirection direction,
                                                        metrics::WarmupStatus warmup, const RtpMediaStats& stats) {
        const auto warmupText = metrics::toString(warmup);
        if (warmupText.empty()) {
            CALLS_UNREACHABLE();
            return;
        }
        CallStartEvent event;
        fillEventBase(event, stats, "call_start", EventValue(std::int32_t(delayMs)));
        event.string_value = fmt::format("{{\"labels\":[\"{}\",\"{}\"]}}", metrics::toString(direction), warmupText);
        add(std::move(event));
    };
}

SdkMetricsImpl::~SdkMetricsImpl()
{
    saveExternalLogStatistics();
    saveClientMetrics();
}

void SdkMetricsImpl::init(std::shared_ptr<CallsAPI> api, std::string application, std::string text2, std::string text3,
                          boost::filesystem::path directory)
{
    if (!api) {
        ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, "api", BOOST_CURRENT_LOCATION,
                                  ::std_utils::defaultAssertHandler, "On init SdkMetrics: no Calls API provided");
        return;
    }
    m_api = std::move(api);
    m_application = std::move(application);
    m_initText2 = std::move(text2);
    m_initText3 = std::move(text3);
    m_statisticsPath = directory / "statistics.json";
    m_metricsPath = directory / "metrics.json";
    loadExternalLogStatistics();
    loadClientMetrics();
}

void SdkMetricsImpl::setCallAuthManager(std::shared_ptr<CallAuthManager> authMgr)
{
    if (!authMgr) {
        ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, "authMgr", BOOST_CURRENT_LOCATION,
                                  ::std_utils::defaultAssertHandler, nullptr);
    }
    const auto current = m_authMgr.load();
    if (current && current->hasSameAuthCredentials(authMgr)) {
        return;
    }
    const bool runTransmission = !current;
    m_authMgr.store(std::move(authMgr));
    spdlog::info("SdkMetricsImpl::setCallAuthManager(): restart interaction with server, run transmission: {}", runTransmission);
    startInteractionWithServer(runTransmission);
}

void SdkMetricsImpl::startInteractionWithServer(bool runTransmission)
{
    auto authMgr = m_authMgr.load();
    if (!m_api || !authMgr) {
        return;
    }
    auto answer = m_api->getServerTimeMs(std::move(authMgr));
    m_taskExecutor.then(answer, common::TaskThread::internal,
                        [weak = weak_from_this(), this, runTransmission](boost::future<SystemGetInfoResponse> done) {
                            if (const auto self = weak.lock()) {
                                onServerTime(runTransmission, std::move(done));
                            }
                        });
}

void SdkMetricsImpl::onServerTime(bool runTransmission, boost::future<SystemGetInfoResponse> answer)
{
    std::string failure;
    try {
        const auto response = answer.get();
        const metrics::SpinGuard lock(m_serverTimeLock);
        m_serverTimeMs = response.serverTime;
        m_serverTimeStamp = std::chrono::steady_clock::now();
        if (runTransmission) {
            scheduleSendExtData();
            scheduleSendClientStats();
            scheduleSendSupportedCodecs();
        }
        return;
    } catch (const boost::system::system_error& error) {
        failure = error.code().message();
        spdlog::error("SdkMetricsImpl: {}", error.what());
    } catch (const std::exception& error) {
        failure = error.what();
        spdlog::error("SdkMetricsImpl: {}", error.what());
    } catch (...) {
        spdlog::error("unexpected error");
    }
    spdlog::error("On getting server time: {}; will retry", failure);
    increaseSendInterval();
    const auto delay = std::chrono::duration_cast<std::chrono::seconds>(sendInterval());
    m_taskExecutor.post(
        common::TaskThread::internal,
        [weak = weak_from_this(), this, runTransmission] {
            if (const auto self = weak.lock()) {
                startInteractionWithServer(runTransmission);
            }
        },
        boost::posix_time::seconds(delay.count()));
}

void SdkMetricsImpl::schedule(void (SdkMetricsImpl::*cycle)())
{
    const auto delay = std::chrono::duration_cast<std::chrono::seconds>(sendInterval());
    m_taskExecutor.post(
        common::TaskThread::internal,
        [weak = weak_from_this(), this, cycle] {
            if (const auto self = weak.lock()) {
                (this->*cycle)();
            }
        },
        boost::posix_time::seconds(delay.count()));
}

void SdkMetricsImpl::scheduleSendExtData() { schedule(&SdkMetricsImpl::doSendExtData); }
void SdkMetricsImpl::scheduleSendClientStats() { schedule(&SdkMetricsImpl::doSendClientStats); }
void SdkMetricsImpl::scheduleSendSupportedCodecs() { schedule(&SdkMetricsImpl::doSendSupportedCodecs); }

void SdkMetricsImpl::doSendExtData()
{
    auto items = takeExtData();
    if (items.empty() || !m_api) {
        restoreExtData(std::move(items));
        scheduleSendExtData();
        return;
    }
    auto batch = makeExternalLogData();
    batch.items.assign(items.begin(), items.end());
    auto sent = createSendRequest(std::move(batch), std::move(items), true);
    (void)sent.then(boost::launch::sync, [weak = weak_from_this(), this](boost::future<EmptyResponse>) {
        if (const auto self = weak.lock()) {
            scheduleSendExtData();
        }
    });
}

void SdkMetricsImpl::doSendClientStats()
{
    auto items = takeClientStats();
    if (items.empty() || !m_api) {
        restoreClientStats(std::move(items));
        scheduleSendClientStats();
        return;
    }
    auto batch = makeClientStatsData();
    batch.items.assign(items.begin(), items.end());
    auto sent = createSendRequest(std::move(batch), std::move(items), true);
    (void)sent.then(boost::launch::sync, [weak = weak_from_this(), this](boost::future<EmptyResponse>) {
        if (const auto self = weak.lock()) {
            scheduleSendClientStats();
        }
    });
}

void SdkMetricsImpl::doSendSupportedCodecs()
{
    // Without an API the records wait for a later report to schedule the next cycle.
    if (!m_api) {
        return;
    }
    auto items = takeSupportedCodecs();
    if (items.empty()) {
        return;
    }
    ClientSupportedCodecsData batch;
    batch.codecs.assign(items.begin(), items.end());
    (void)createSendRequest(std::move(batch), std::move(items), true);
}

template <class Batch, class Items>
boost::future<EmptyResponse> SdkMetricsImpl::createSendRequest(Batch batch, Items items, bool restoreOnFailure)
{
    auto response = m_api->sendStatistics(m_authMgr.load(), std::move(batch));
    return response.then(
        boost::launch::sync,
        [weak = weak_from_this(), this, items = std::move(items), restoreOnFailure](boost::future<EmptyResponse> done) mutable {
            const auto self = weak.lock();
            if (!self) {
                return EmptyResponse{};
            }
            try {
                done.get();
                if (restoreOnFailure) {
                    resetSendInterval();
                }
                return EmptyResponse{};
            } catch (const boost::future_uninitialized& error) {
                spdlog::error("On send metrics: boost::future_uninitialized exception: {}", error.what());
            } catch (const boost::thread_interrupted&) {
                spdlog::error("On send metrics: boost::thread_interrupted exception");
            } catch (const std::exception& error) {
                spdlog::error("On send metrics: {}", error.what());
            } catch (...) {
                spdlog::error("On send metrics: an unexpected exception");
            }
            if (restoreOnFailure) {
                if constexpr (std::is_same_v<Items, ExtDataList>) {
                    restoreExtData(std::move(items));
                } else if constexpr (std::is_same_v<Items, ClientStatsList>) {
                    restoreClientStats(std::move(items));
                } else {
                    restoreSupportedCodecs(std::move(items));
                }
                increaseSendInterval();
            }
            return EmptyResponse{};
        });
}

template <class List>
void SdkMetricsImpl::trimFront(List& list, std::size_t keep, const char* what)
{
    if (list.size() <= keep) {
        return;
    }
    const auto count = list.size() - keep;
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
    const auto total = m_droppedItems.fetch_add(count) + count;
    spdlog::warn("SdkMetricsImpl: {} pending list full ({} items): {} oldest dropped, {} dropped in all", what, kMaxPendingItems,
                 count, total);
}

template <class List>
void SdkMetricsImpl::append(std::mutex& mutex, List& list, typename List::value_type item, const char* what)
{
    const std::lock_guard lock(mutex);
    list.push_back(std::move(item));
    trimFront(list, kMaxPendingItems, what);
}

template <class List>
void SdkMetricsImpl::restore(std::mutex& mutex, List& list, List restored, const char* what)
{
    if (restored.empty()) {
        return;
    }
    const std::lock_guard lock(mutex);
    // The restored items are older than what arrived meanwhile, so they are the first to go.
    const std::size_t room = kMaxPendingItems > list.size() ? kMaxPendingItems - list.size() : 0;
    trimFront(restored, room, what);
    list.insert(list.end(), std::make_move_iterator(restored.begin()), std::make_move_iterator(restored.end()));
    trimFront(list, kMaxPendingItems, what);
}

SdkMetricsImpl::ExtDataList SdkMetricsImpl::takeExtData()
{
    ExtDataList taken;
    const std::lock_guard lock(m_extDataMutex);
    taken.swap(m_pendingExtData);
    return taken;
}

SdkMetricsImpl::ClientStatsList SdkMetricsImpl::takeClientStats()
{
    ClientStatsList taken;
    const std::lock_guard lock(m_clientStatsMutex);
    taken.swap(m_pendingClientStats);
    return taken;
}

SdkMetricsImpl::CodecList SdkMetricsImpl::takeSupportedCodecs()
{
    CodecList taken;
    const std::lock_guard lock(m_supportedCodecsMutex);
    taken.swap(m_pendingSupportedCodecs);
    return taken;
}

void SdkMetricsImpl::restoreExtData(ExtDataList items)
{
    restore(m_extDataMutex, m_pendingExtData, std::move(items), "external log");
}

void SdkMetricsImpl::restoreClientStats(ClientStatsList items)
{
    restore(m_clientStatsMutex, m_pendingClientStats, std::move(items), "statistics");
}

void SdkMetricsImpl::restoreSupportedCodecs(CodecList items)
{
    restore(m_supportedCodecsMutex, m_pendingSupportedCodecs, std::move(items), "supported codecs");
    scheduleSendSupportedCodecs();
}

void SdkMetricsImpl::resetSendInterval() { m_sendInterval.store(kInitialSendInterval.count()); }

void SdkMetricsImpl::increaseSendInterval()
{
    auto current = m_sendInterval.load();
    while (current < kMaxSendInterval.count() && !m_sendInterval.compare_exchange_weak(current, current * 3)) {}
}

ExternalLogData SdkMetricsImpl::makeExternalLogData() const { return ExternalLogData{m_application, "", {}}; }

ClientStatsData SdkMetricsImpl::makeClientStatsData() const { return ClientStatsData{m_application, "", "DESKTOP", 1, {}}; }

void SdkMetricsImpl::addSupportedCodec(ClientSupportedCodecData codec)
{
    append(m_supportedCodecsMutex, m_pendingSupportedCodecs, std::move(codec), "supported codecs");
    bool stamped = false;
    {
        const metrics::SpinGuard lock(m_serverTimeLock);
        stamped = m_serverTimeStamp.time_since_epoch().count() > 0;
    }
    if (stamped) {
        scheduleSendSupportedCodecs();
    }
}

std::vector<ClientStatsDataItem> SdkMetricsImpl::pendingClientStats()
{
    const std::lock_guard lock(m_clientStatsMutex);
    return {m_pendingClientStats.begin(), m_pendingClientStats.end()};
}

std::vector<ExternalLogDataItem> SdkMetricsImpl::pendingExtData()
{
    const std::lock_guard lock(m_extDataMutex);
    return {m_pendingExtData.begin(), m_pendingExtData.end()};
}

// Report files.

std::string SdkMetricsImpl::clientMetricsText(const ClientStatsList& items)
{
    metrics::ClientMetricsFile file;
    file.items.reserve(items.size());
    for (const auto& item : items) {
        file.items.push_back(toKeptItem(item));
    }
    return toJsonString(file, true);
}

SdkMetricsImpl::ClientStatsList SdkMetricsImpl::clientMetricsFromText(std::string_view text)
{
    const auto file = fromJsonString<metrics::ClientMetricsFile>(text);
    ClientStatsList items;
    std::size_t unknown = 0;
    for (const auto& kept : file.items) {
        if (auto item = toPlainItem(kept)) {
            items.push_back(std::move(*item));
        } else {
            ++unknown;
        }
    }
    if (unknown != 0) {
        spdlog::warn("On load client metrics: {} items of unknown kinds skipped", unknown);
    }
    return items;
}

void SdkMetricsImpl::loadExternalLogStatistics()
{
    try {
        const auto text = readReportFile(m_statisticsPath, "On load external log statistic");
        if (!text) {
            return;
        }
        auto data = fromJsonString<ExternalLogData>(*text);
        ExtDataList items(std::make_move_iterator(data.items.begin()), std::make_move_iterator(data.items.end()));
        const std::lock_guard lock(m_extDataMutex);
        m_pendingExtData = std::move(items);
        trimFront(m_pendingExtData, kMaxPendingItems, "external log");
    } catch (const std::exception& error) {
        spdlog::error("On load external log statistic: {}", error.what());
    } catch (...) {
        spdlog::error("On load external log statistic");
    }
}

void SdkMetricsImpl::loadClientMetrics()
{
    boost::system::error_code ignored;
    if (!boost::filesystem::exists(m_metricsPath, ignored)) {
        return;
    }
    try {
        const auto text = readReportFile(m_metricsPath, "On load client metrics");
        if (!text) {
            // An empty file stays; one too large to read is removed like a malformed one.
            if (boost::filesystem::file_size(m_metricsPath, ignored) == 0) {
                return;
            }
        } else {
            auto items = clientMetricsFromText(*text);
            const std::lock_guard lock(m_clientStatsMutex);
            m_pendingClientStats = std::move(items);
            trimFront(m_pendingClientStats, kMaxPendingItems, "statistics");
        }
    } catch (const std::exception& error) {
        spdlog::error("On load client metrics: {}", error.what());
    } catch (...) {
        spdlog::error("On load client metrics");
    }
    boost::filesystem::remove(m_metricsPath, ignored);
}

void SdkMetricsImpl::saveExternalLogStatistics()
{
    try {
        auto items = takeExtData();
        const auto text = boundedText(
            items,
            [this](const ExtDataList& list) {
                auto batch = makeExternalLogData();
                batch.items.assign(list.begin(), list.end());
                return toJsonString(batch, true);
            },
            "On save external log statistics");
        writeReportFile(m_statisticsPath, text);
    } catch (const std::exception& error) {
        spdlog::error("On save external log statistics: {}", error.what());
    } catch (...) {
        spdlog::error("On save external log statistics.");
    }
}

void SdkMetricsImpl::saveClientMetrics()
{
    try {
        auto items = takeClientStats();
        const auto text = boundedText(items, clientMetricsText, "On save client metrics");
        writeReportFile(m_metricsPath, text);
    } catch (const std::exception& error) {
        spdlog::error("On save client metrics: {}", error.what());
    } catch (...) {
        spdlog::error("On save client metrics.");
    }
}

// Events.

std::int64_t SdkMetricsImpl::serverTimeMs()
{
    const metrics::SpinGuard lock(m_serverTimeLock);
    const auto elapsed = std::chrono::steady_clock::now() - m_serverTimeStamp;
    return m_serverTimeMs + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void SdkMetricsImpl::fillNetworkStats(ClientStatsNet& custom, const RtpMediaStats& rtpStats) const
{
    CALLS_ASSERT(rtpStats.conversationStat.conversationId.has_value());
    if (rtpStats.network) {
        custom.remote_address = rtpStats.network->remoteAddress;
        custom.transport = rtpStats.network->transport;
        custom.remote_connection_type = rtpStats.network->remoteConnectionType;
        custom.local_connection_type = rtpStats.network->localConnectionType;
        custom.local_address = rtpStats.network->localAddress;
    }
    if (rtpStats.conversationStat.conversationId) {
        custom.vcid = *rtpStats.conversationStat.conversationId;
    }
    CALLS_ASSERT_MSG(!custom.vcid.empty(), "On process network statistics: conversation ID must exist");
    if (rtpStats.isP2pRelay) {
        custom.p2p_relay = true;
    }
}

void SdkMetricsImpl::fillTopology(ClientStatsNet& custom, const RtpMediaStats& rtpStats)
{
    switch (rtpStats.topology) {
    case signaling::Topology::UNKNOWN:
    case signaling::Topology::DIRECT:
        custom.call_topology = "D";
        break;
    case signaling::Topology::SERVER:
        custom.call_topology = "S";
        break;
    default:
        break;
    }
}

void SdkMetricsImpl::fillEventBase(ClientStatsEventBase& event, const RtpMediaStats& stats, std::string name,
                                   std::optional<EventValue> value) const
{
    fillTopology(event, stats);
    fillNetworkStats(event, stats);
    event.name = std::move(name);
    event.value = std::move(value);
}

void SdkMetricsImpl::add(ClientStatsDataItem item)
{
    std::visit(
        [this](auto& v) {
            CALLS_ASSERT(!v.vcid.empty());
            v.timestamp = serverTimeMs();
        },
        item);
    append(m_clientStatsMutex, m_pendingClientStats, std::move(item), "statistics");
}

void SdkMetricsImpl::addExtData(const ExternalLogDataItem& item)
{
    ExternalLogDataItem stamped = item;
    stamped.timestamp = serverTimeMs();
    append(m_extDataMutex, m_pendingExtData, std::move(stamped), "external log");
}

void SdkMetricsImpl::onCallFinish(const RtpMediaStats& stats, signaling::HangupReason reason, const std::string& errorText)
{
    CallFinishEvent event;
    fillEventBase(event, stats, "call_finish", std::nullopt);
    event.reason = hangupReasonText(reason);
    if (!errorText.empty()) {
        event.string_value = errorText;
    }
    add(std::move(event));
}

void SdkMetricsImpl::onFirstMediaReceived(std::int32_t intervalMs, const RtpMediaStats& stats, metrics::CallType callType)
{
    FirstMediaReceivedEvent event;
    fillEventBase(event, stats, "first_media_received", EventValue(intervalMs));
    event.call_type = metrics::toString(callType);
    add(std::move(event));
}

void SdkMetricsImpl::onFirstMediaSent(const RtpMediaStats& stats)
{
    ClientTechEvent event;
    fillEventBase(event, stats, "first_media_sent", std::nullopt);
    add(std::move(event));
}

void SdkMetricsImpl::onCallInit(const RtpMediaStats& stats, metrics::CallDirection direction, bool anonymous)
{
    auto source = composeCallInitSource(direction, anonymous);
    if (!source) {
        return;
    }
    CallInitEvent event;
    fillEventBase(event, stats, "call_init", std::nullopt);
    event.source = std::move(*source);
    add(std::move(event));
}

void SdkMetricsImpl::onCodecUsage(const RtpMediaStats& stats, const events::CodecUsageStatsReady& usage)
{
    CodecUsageEvent event;
    const auto count = std::clamp<std::int64_t>(usage.durationMs, std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
    fillEventBase(event, stats, "codec_usage", EventValue(static_cast<std::int32_t>(count)));
    event.codec_implementation = usage.codec;
    event.string_value = usage.scalabilityMode;
    add(std::move(event));
}

void SdkMetricsImpl::onIceRestart(const RtpMediaStats& stats)
{
    ClientTechEvent event;
    fillEventBase(event, stats, "ice_restart", std::nullopt);
    add(std::move(event));
}

void SdkMetricsImpl::onIceCandidatesChanged(const RtpMediaStats& stats, const std::string& candidates)
{
    IceCandidatesChangedEvent event;
    fillEventBase(event, stats, "ice_candidates_changed", std::nullopt);
    event.string_value = candidates;
    add(std::move(event));
}

void SdkMetricsImpl::onClientRequestedP2pRelay(std::int64_t rttThreshold, std::int32_t rttViolationIntervals,
                                               const RtpMediaStats& stats)
{
    ClientRequestedP2PRelayEvent event;
    fillEventBase(event, stats, "client_requested_p2p_relay", std::nullopt);
    event.string_value = fmt::format("rtt_{}_{}", rttThreshold, rttViolationIntervals);
    add(std::move(event));
}

void SdkMetricsImpl::onConnectionStateChanged(const RtpMediaStats& stats, transport::ConnectionState state)
{
    auto text = transport::toString(state);
    if (text.empty()) {
        return;
    }
    ConnectionStateChangedEvent event;
    fillEventBase(event, stats, "connection_state_changed", std::nullopt);
    event.connection_state = std::move(text);
    add(std::move(event));
}

void SdkMetricsImpl::onClientRequestedServerTopology(const RtpMediaStats& stats, transport::SwitchTopologyReason reason,
                                                     std::optional<std::chrono::milliseconds> delay)
{
    ClientRequestedServerTopologyEvent event;
    std::optional<EventValue> value;
    if (delay) {
        value = EventValue(static_cast<std::int32_t>(delay->count()));
    }
    fillEventBase(event, stats, "client_requested_server_topology", value);
    // An unknown reason is counted as a failed connection.
    event.string_value = lowerCaseName(
        reason == transport::SwitchTopologyReason::UNKNOWN ? transport::SwitchTopologyReason::CONNECTION_FAILED : reason);
    add(std::move(event));
}

void SdkMetricsImpl::onWebSocketEvent(transport::WebSocketEvent kind, std::optional<std::chrono::milliseconds> duration,
                                      const RtpMediaStats& stats, std::optional<std::string> error)
{
    WebSocketEvent event;
    std::optional<EventValue> value;
    if (duration) {
        value = EventValue(static_cast<std::int32_t>(duration->count()));
    }
    // An unknown event is counted as a time-out.
    fillEventBase(event, stats,
                  lowerCaseName(kind == transport::WebSocketEvent::UNKNOWN ? transport::WebSocketEvent::WEBSOCKET_TIMEOUT : kind),
                  value);
    event.string_value = std::move(error);
    add(std::move(event));
}

void SdkMetricsImpl::addExternalLogItem(std::string operation, std::string key, std::string value)
{
    ExternalLogDataItem item;
    item.operation = std::move(operation);
    item.type = 1;
    TextMap custom;
    custom.emplace(std::move(key), std::move(value));
    item.custom = std::move(custom);
    addExtData(item);
}

void SdkMetricsImpl::callAddParticipant(const std::string& participantId)
{
    addExternalLogItem("callAddParticipant", "participantId", participantId);
}

void SdkMetricsImpl::callRemoveParticipant(const std::string& participantId)
{
    addExternalLogItem("callRemoveParticipant", "participantId", participantId);
}

void SdkMetricsImpl::callUiAction(const std::string& param) { addExternalLogItem("callUiAction", "param", param); }

void SdkMetricsImpl::callReconnect(std::int32_t state)
{
    addExternalLogItem("callReconnect", "param", state == 1 ? "0" : state == 2 ? "1" : "");
}

} // namespace calls

// Codec, API-call, encoder-change and raw external-log reports.

namespace calls {

namespace {

std::string mimeTypeOf(const std::string& codecName)
{
    if (codecName.empty() || codecName == "FAKE") {
        return "video/fake";
    }
    if (codecName == "H264") {
        return "video/avc";
    }
    if (codecName == "VP8") {
        return "video/x-vnd.on2.vp8";
    }
    if (codecName == "VP9") {
        return "video/x-vnd.on2.vp9";
    }
    return {};
}

std::int32_t to32(std::int64_t value) { return static_cast<std::int32_t>(value); }

} // namespace

void SdkMetricsImpl::onSupportedCodec(const SupportedCodecInfo& codec)
{
    ClientSupportedCodecData record;
    record.codec_name = codec.codecName;
    record.codec_hardware = codec.codecHardware;
    record.codec_implementation = codec.codecImplementation;
    record.mime_type = mimeTypeOf(codec.codecName);
    record.is_encoder = codec.isEncoder ? 1 : 0;
    record.is_hardware = codec.isHardware ? 1 : 0;
    addSupportedCodec(std::move(record));
}

std::string SdkMetricsImpl::shortMethodName(const std::string& target)
{
    const auto cached = m_methodNames.find(target);
    if (cached != m_methodNames.end()) {
        return cached->second;
    }
    std::string name = target;
    if (const auto marker = name.find("api/"); marker != std::string::npos) {
        name.erase(0, marker + 4);
    }
    name.erase(0, name.find_first_not_of('/') == std::string::npos ? name.size() : name.find_first_not_of('/'));
    std::replace(name.begin(), name.end(), '/', '.');
    m_methodNames.emplace(target, name);
    return name;
}

void SdkMetricsImpl::onApiCall(const RtpMediaStats& rtpStats, const ApiCallMetric& metric)
{
    ApiCallEvent event;
    fillEventBase(event, rtpStats, "api_call", EventValue(to32(metric.getTotalDuration())));
    {
        const metrics::SpinGuard lock(m_methodNamesLock);
        for (const auto& target : metric.getMethods()) {
            const auto name = shortMethodName(target);
            if (!event.api_method.empty()) {
                event.api_method += ',';
            }
            event.api_method += name;
        }
    }
    event.string_value =
        fmt::format(R"({{"dnsDuration":{},"connectDuration":{},"proxyDuration":{},"tlsDuration":{},)"
                    R"("requestDuration":{},"closeDuration":{},"isProxyConnection":{}}})",
                    to32(metric.getDnsDuration()), to32(metric.getConnectDuration()), to32(metric.getProxyDuration()),
                    to32(metric.getTlsDuration()), to32(metric.getRequestDuration()), to32(metric.getCloseDuration()),
                    metric.isProxyConnection());
    add(std::move(event));
}

void SdkMetricsImpl::onVideoEncoderChanged(const metrics::VideoEncoderChangedData& change, const RtpMediaStats& rtpStats)
{
    VideoEncoderChangedEvent event;
    event.string_value = toJsonString(
        EncoderChangeDetails{change.networkQuality, change.codecOld, change.codecNew, change.source, change.rtt, change.loss},
        false);
    fillEventBase(event, rtpStats, "video_encoder_changed_by_network_adapter", std::nullopt);
    add(std::move(event));
}

boost::future<RawExternalLogItemTransmissionResult> SdkMetricsImpl::sendRawExternalLogItems(const std::vector<std::string>& items,
                                                                                            std::int64_t requestId)
{
    auto batch = makeExternalLogData();
    for (const auto& text : items) {
        const auto raw = fromJsonString<RawExternalLogDataItem>(text);
        ExternalLogDataItem item;
        item.operation = raw.operation;
        item.type = 1;
        if (const auto* map = std::get_if<TextMap>(&raw.custom)) {
            item.custom = *map;
        } else {
            CALLS_ASSERT_MSG(false, "expected custom to be of type Map");
        }
        item.timestamp = serverTimeMs();
        batch.items.push_back(std::move(item));
    }
    return createIndividualSendRequest(std::move(batch), requestId);
}

boost::future<RawExternalLogItemTransmissionResult> SdkMetricsImpl::createIndividualSendRequest(ExternalLogData batch,
                                                                                                std::int64_t requestId)
{
    using Result = RawExternalLogItemTransmissionResult;
    if (!m_api) {
        return boost::make_ready_future(Result{requestId, Result::Status::Failure});
    }
    auto response = m_api->sendStatistics(m_authMgr.load(), std::move(batch));
    return response.then(boost::launch::sync, [weak = weak_from_this(), requestId](boost::future<EmptyResponse> done) {
        if (weak.expired()) {
            return Result{0, Result::Status::Success};
        }
        try {
            done.get();
            return Result{requestId, Result::Status::Success};
        } catch (const boost::future_uninitialized& error) {
            spdlog::error("On send metrics: boost::future_uninitialized exception: {}", error.what());
        } catch (const boost::thread_interrupted&) {
            spdlog::error("On send metrics: boost::thread_interrupted exception");
        } catch (const std::exception& error) {
            spdlog::error("On send metrics: {}", error.what());
        } catch (...) {
            spdlog::error("On send metrics: an unexpected exception");
        }
        return Result{requestId, Result::Status::Failure};
    });
}

} // namespace calls
