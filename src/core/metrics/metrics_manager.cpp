#include "core/metrics/metrics_manager.h"

#include "foundation/assert.h"

namespace calls::metrics {

namespace {

// The hub whose consumers this thread is running, if any.
thread_local const Manager* tl_dispatchingHub = nullptr;

class DispatchScope {
public:
    explicit DispatchScope(const Manager* hub)
        : m_previous(std::exchange(tl_dispatchingHub, hub))
    {
    }
    ~DispatchScope() { tl_dispatchingHub = m_previous; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    const Manager* m_previous;
};

TimingBatchPtr newBatch() { return std::make_unique<TimingBatch>(); }

// Each coding thread fills one batch, shared by every hub it records for.
struct ThreadTimingBatch {
    TimingBatchPtr batch;
    std::size_t position = 0;
};
thread_local ThreadTimingBatch tl_timing;

} // namespace

Manager::Manager() { m_consumers.reserve(kReservedConsumers); }

Manager::~Manager() = default;

bool Manager::calledFromConsumer(const char* operation) const
{
    if (tl_dispatchingHub != this) {
        return false;
    }
    CALLS_ASSERT_FMT(tl_dispatchingHub != this, "{} called by a consumer of the same metrics hub; ignored", operation);
    return true;
}

void Manager::addMetricConsumer(std::unique_ptr<EventualMetricConsumer> recv)
{
    if (!recv) {
        ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, "recv.get() != nullptr",
                                  boost::source_location(__FILE__, __LINE__, "addMetricConsumer"),
                                  ::std_utils::defaultAssertHandler, "Eventual metrics consumer must be non empty");
        return;
    }
    if (calledFromConsumer("addMetricConsumer")) {
        return;
    }
    const SpinGuard lock(m_consumersLock);
    m_consumers.push_back(std::move(recv));
}

void Manager::addEvent(FlatEvent event, std::uint64_t streamKey)
{
    const auto now = std::chrono::steady_clock::now();
    if (calledFromConsumer("addEvent")) {
        return;
    }
    processEntry(FlatEntry{now, streamKey, event, std::nullopt});
}

void Manager::addEventWithExtra(FlatEvent event, const ExtraData& extra, std::uint64_t streamKey)
{
    const auto now = std::chrono::steady_clock::now();
    if (calledFromConsumer("addEventWithExtra")) {
        return;
    }
    processEntry(FlatEntry{now, streamKey, event, extra});
}

void Manager::processEntry(FlatEntry entry)
{
    std::optional<RtpMediaStats> context;
    {
        const SpinGuard lock(m_callContextLock);
        context = m_callContext;
    }
    {
        const SpinGuard lock(m_consumersLock);
        const DispatchScope scope(this);
        for (const auto& consumer : m_consumers) {
            consumer->receiveFlatEntry(entry, context);
        }
    }
    const SpinGuard lock(m_incomingLock);
    m_incoming.push_back(std::move(entry));
}

std::optional<RtpMediaStats> Manager::getCallContext()
{
    const SpinGuard lock(m_callContextLock);
    return m_callContext;
}

void Manager::setCallContext(const RtpMediaStats& stats)
{
    if (calledFromConsumer("setCallContext")) {
        return;
    }
    {
        const SpinGuard lock(m_callContextLock);
        m_callContext = stats;
    }
    const SpinGuard lock(m_consumersLock);
    const DispatchScope scope(this);
    for (const auto& consumer : m_consumers) {
        consumer->receiveRtpMediaStats(stats);
    }
}

void Manager::collectNewEntries()
{
    EntryList taken;
    {
        const SpinGuard lock(m_incomingLock);
        taken.swap(m_incoming);
    }
    while (!taken.empty()) {
        auto& list = m_entriesByStream[taken.front().streamKey];
        list.splice(list.end(), taken, taken.begin());
    }
}

void Manager::eraseEntries(const std::unordered_set<FlatEvent>& kinds, const std::unordered_set<std::uint64_t>& streamKeys)
{
    for (auto& [key, list] : m_entriesByStream) {
        if (streamKeys.count(key) != 0) {
            list.remove_if([&](const FlatEntry& entry) { return kinds.count(entry.event) != 0; });
        }
    }
}

void Manager::eraseEntries(const std::unordered_set<FlatEvent>& kinds)
{
    for (auto& [key, list] : m_entriesByStream) {
        list.remove_if([&](const FlatEntry& entry) { return kinds.count(entry.event) != 0; });
    }
}

void Manager::addTimingRecord(Manager& hub, const CodecTimingRecord& record)
{
    auto& own = tl_timing;
    if (!own.batch) {
        own.batch = newBatch();
    }
    (*own.batch)[own.position++] = record;
    if (own.position == kTimingBatchSize) {
        own.batch = hub.submitTimingBatch(std::move(own.batch));
        own.position = 0;
    }
}

TimingBatchPtr Manager::submitTimingBatch(TimingBatchPtr full)
{
    {
        const SpinGuard lock(m_fullBatchesLock);
        m_fullBatches.push_back(std::move(full));
    }
    {
        const SpinGuard lock(m_freeBatchesLock);
        if (!m_freeBatches.empty()) {
            auto reused = std::move(m_freeBatches.back());
            m_freeBatches.pop_back();
            return reused;
        }
    }
    return newBatch();
}

void Manager::updateTimingWindow(std::chrono::steady_clock::time_point now)
{
    std::vector<TimingBatchPtr> taken;
    {
        const SpinGuard lock(m_fullBatchesLock);
        taken.swap(m_fullBatches);
    }
    const auto cutoff = now - std::chrono::seconds(m_timingWindowSeconds);
    for (const auto& batch : taken) {
        for (const auto& record : *batch) {
            if (record.time >= cutoff) {
                m_timingWindow[record.streamId][record.stage][record.frameId] = record;
            }
        }
    }
    for (auto& [stream, stages] : m_timingWindow) {
        for (auto& [stage, frames] : stages) {
            std::erase_if(frames, [&](const auto& item) { return item.second.time < cutoff; });
        }
    }
    const SpinGuard lock(m_freeBatchesLock);
    for (auto& batch : taken) {
        m_freeBatches.push_back(std::move(batch));
    }
}

} // namespace calls::metrics
