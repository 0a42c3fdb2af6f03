#include "camera/models/camera_stream_capturer_model.h"

#include "foundation/assert.h"
#include "task_post.h"

#include <spdlog/spdlog.h>

#include <future>
#include <mutex>
#include <unordered_map>

namespace camera::models {

class CameraStreamCapturerModel::CameraStreamCapturerModelImpl
    : public std::enable_shared_from_this<CameraStreamCapturerModelImpl> {
public:
    CameraStreamCapturerModelImpl(std::shared_ptr<ExecutionContext> executionContext, const MediaEngineSettings& settings,
                                  CameraDeviceListModel* deviceListModel, std::shared_ptr<circles::MainMemoryPool> pool)
        : m_executionContext(std::move(executionContext))
        , m_settings(settings)
        , m_deviceListModel(deviceListModel)
        , m_memoryPool(std::move(pool))
    {
    }

    ~CameraStreamCapturerModelImpl()
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, record] : m_capturerRecords) {
            if (!record.capturer)
                continue;
            auto capturer = record.capturer;
            // On the context's own thread (or without a running one) a queued task could never run
            // while we wait for it: stop here.
            if (!m_executionContext || m_executionContext->runningInThisThread()) {
                capturer->stop();
                continue;
            }
            std::promise<void> done;
            auto stopped = done.get_future();
            const bool posted = postTask(m_executionContext, [capturer, &done] {
                capturer->stop();
                done.set_value();
            });
            if (posted)
                stopped.wait();
            else
                capturer->stop();
        }
        m_capturerRecords.clear();
    }

    std::optional<std::uint32_t> subscribeStream(Subscription subscription)
    {
        std::lock_guard lock(m_mutex);
        return subscribeStreamUnsafe(std::move(subscription), std::nullopt);
    }

    void unsubscribeStream(std::uint32_t id)
    {
        std::optional<Subscription> removed;
        {
            std::lock_guard lock(m_mutex);
            removed = unsubscribeStreamUnsafe(id);
        }
        if (removed)
            removed->callbacks.onStreamFinishedCb();
    }

    void restartStreamById(std::uint32_t id)
    {
        std::lock_guard lock(m_mutex);
        for (auto& [capturerId, record] : m_capturerRecords) {
            if (!record.subscriptions.count(id))
                continue;
            runTask([weakCapturer = std::weak_ptr<StreamCapturer>(record.capturer)] {
                if (const auto capturer = weakCapturer.lock())
                    capturer->restart();
            });
            return;
        }
    }

    bool changeStreamFormat(std::uint32_t id, const CaptureFormatInfo& format)
    {
        std::lock_guard lock(m_mutex);
        const auto record = findRecordOf(id);
        if (record == m_capturerRecords.end())
            return false;
        if (record->second.capturer && record->second.capturer->getCaptureFormatInfo() == format)
            return true;
        auto removed = unsubscribeStreamUnsafe(id);
        if (!removed)
            return false;
        removed->formatInfo = format;
        return subscribeStreamUnsafe(std::move(*removed), id).has_value();
    }

private:
    struct CapturerRecord {
        std::shared_ptr<StreamCapturer> capturer;
        std::unordered_map<std::uint32_t, Subscription> subscriptions;
    };
    using Records = std::unordered_map<std::uint32_t, CapturerRecord>;

    Records::iterator findRecordOf(std::uint32_t subscriptionId)
    {
        for (auto record = m_capturerRecords.begin(); record != m_capturerRecords.end(); ++record) {
            if (record->second.subscriptions.count(subscriptionId))
                return record;
        }
        return m_capturerRecords.end();
    }

    std::optional<std::uint32_t> subscribeStreamUnsafe(Subscription subscription, std::optional<std::uint32_t> id)
    {
        spdlog::info("Subscribing camera stream to {} with camera {}, format {}", subscription.subscriberName,
                     subscription.cameraUniqueId, toString(subscription.formatInfo));
        if (subscription.cameraUniqueId.empty()) {
            spdlog::error("Wrong subscription parameters");
            return std::nullopt;
        }
        for (auto& [capturerId, record] : m_capturerRecords) {
            if (record.capturer && record.capturer->getDeviceInfo().uniqueId == subscription.cameraUniqueId) {
                const std::uint32_t subscriptionId = id ? *id : ++m_lastSubscriptionId;
                record.subscriptions.try_emplace(subscriptionId, std::move(subscription));
                return subscriptionId;
            }
        }

        const auto devices = m_deviceListModel->getDeviceList();
        const auto device = std::find_if(devices.begin(), devices.end(), [&](const DeviceInfo& candidate) {
            return candidate.uniqueId == subscription.cameraUniqueId;
        });
        if (device == devices.end()) {
            spdlog::error("No device to capture from found by id");
            return std::nullopt;
        }

        const std::uint32_t capturerId = ++m_lastCapturerId;
        auto& record = m_capturerRecords[capturerId];
        StreamCapturerCallback relays;
        relays.onCpuDataCb = [this, capturerId](const circles::main_mem::Image& frame) { relayFrame(capturerId, frame); };
        relays.onPlatformDataCb = [this, capturerId](const PlatformFrameData& data) { relayPlatformData(capturerId, data); };
        // The capture thread must never wait for our lock: the destructor holds it while that
        // thread is joined. The subscribers hear of the end from the context's thread instead.
        relays.onStreamFinishedCb = [this, capturerId, weak = weak_from_this()] {
            runTask([weak, capturerId] {
                if (const auto self = weak.lock())
                    self->relayStreamFinished(capturerId);
            });
        };
        auto capturer =
            std::make_shared<StreamCapturer>(m_settings, *device, subscription.formatInfo, std::move(relays), m_memoryPool);
        runTask([weak = weak_from_this(), capturerId, weakCapturer = std::weak_ptr<StreamCapturer>(capturer)] {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto started = weakCapturer.lock();
            if (!started) {
                spdlog::warn("Skip to start an outdated camera capture object");
                return;
            }
            if (started->init())
                return;
            self->dropFailedCapturer(capturerId);
        });
        record.capturer = std::move(capturer);
        const std::uint32_t subscriptionId = id ? *id : ++m_lastSubscriptionId;
        record.subscriptions.try_emplace(subscriptionId, std::move(subscription));
        return subscriptionId;
    }

    std::optional<Subscription> unsubscribeStreamUnsafe(std::uint32_t id)
    {
        const auto record = findRecordOf(id);
        if (record == m_capturerRecords.end())
            return std::nullopt;
        const auto entry = record->second.subscriptions.find(id);
        Subscription removed = std::move(entry->second);
        record->second.subscriptions.erase(entry);
        if (record->second.subscriptions.empty()) {
            auto capturer = std::move(record->second.capturer);
            m_capturerRecords.erase(record);
            if (capturer)
                runTask([capturer = std::move(capturer)] { capturer->stop(); });
        }
        spdlog::info("Unsubscribing camera stream from {}", removed.subscriberName);
        return removed;
    }

    // Every subscription of a capturer that could not start goes, without its finish callback.
    void dropFailedCapturer(std::uint32_t capturerId)
    {
        std::lock_guard lock(m_mutex);
        const auto record = m_capturerRecords.find(capturerId);
        if (record != m_capturerRecords.end()) {
            std::vector<std::uint32_t> ids;
            for (const auto& entry : record->second.subscriptions)
                ids.push_back(entry.first);
            for (const auto id : ids)
                unsubscribeStreamUnsafe(id);
        }
        spdlog::error("Cannot start camera capture");
    }

    // Frames never wait for the lock: a busy lock drops the frame for every subscriber.
    template <typename F>
    void forEachSubscriptionIfFree(std::uint32_t capturerId, F&& f)
    {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        const auto record = m_capturerRecords.find(capturerId);
        if (record == m_capturerRecords.end())
            return;
        for (const auto& entry : record->second.subscriptions)
            f(entry.second);
    }

    void relayFrame(std::uint32_t capturerId, const circles::main_mem::Image& frame)
    {
        forEachSubscriptionIfFree(capturerId,
                                  [&](const Subscription& subscription) { subscription.callbacks.onCpuDataCb(frame); });
    }

    void relayPlatformData(std::uint32_t capturerId, const PlatformFrameData& data)
    {
        forEachSubscriptionIfFree(capturerId, [&](const Subscription& subscription) {
            if (subscription.callbacks.onPlatformDataCb)
                subscription.callbacks.onPlatformDataCb(data);
        });
    }

    void relayStreamFinished(std::uint32_t capturerId)
    {
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(m_mutex);
            const auto record = m_capturerRecords.find(capturerId);
            if (record == m_capturerRecords.end())
                return;
            for (const auto& [id, subscription] : record->second.subscriptions)
                callbacks.push_back(subscription.callbacks.onStreamFinishedCb);
        }
        for (const auto& callback : callbacks)
            callback();
    }

    void runTask(std::function<void()> f)
    {
        CALLS_ASSERT(f);
        if (!m_executionContext) {
            f();
            return;
        }
        postTask(m_executionContext, std::move(f));
    }

    std::shared_ptr<ExecutionContext> m_executionContext;
    MediaEngineSettings m_settings;
    CameraDeviceListModel* m_deviceListModel;
    std::shared_ptr<circles::MainMemoryPool> m_memoryPool;
    std::recursive_mutex m_mutex;
    Records m_capturerRecords;
    std::uint32_t m_lastSubscriptionId = 0;
    std::uint32_t m_lastCapturerId = 0;
};

CameraStreamCapturerModel::CameraStreamCapturerModel(std::shared_ptr<ExecutionContext> executionContext,
                                                     const MediaEngineSettings& settings, CameraDeviceListModel* deviceListModel,
                                                     std::shared_ptr<circles::MainMemoryPool> pool)
    : m_impl(std::make_shared<CameraStreamCapturerModelImpl>(std::move(executionContext), settings, deviceListModel,
                                                             std::move(pool)))
{
}

CameraStreamCapturerModel::~CameraStreamCapturerModel() = default;

std::optional<std::uint32_t> CameraStreamCapturerModel::subscribeStream(Subscription subscription)
{
    return m_impl->subscribeStream(std::move(subscription));
}

void CameraStreamCapturerModel::unsubscribeStream(std::uint32_t id) { m_impl->unsubscribeStream(id); }

void CameraStreamCapturerModel::restartStreamById(std::uint32_t id) { m_impl->restartStreamById(id); }

bool CameraStreamCapturerModel::changeStreamFormat(std::uint32_t id, const CaptureFormatInfo& format)
{
    return m_impl->changeStreamFormat(id, format);
}

} // namespace camera::models

namespace camera {

MediaEngine::MediaEngine(foundation::execution::ExecutionContextManagerSPtr manager, const MediaEngineSettings& settings,
                         std::shared_ptr<circles::MainMemoryPool> pool)
    : m_settings(settings)
    , m_memoryPool(std::move(pool))
{
    if (manager)
        m_executionContext = manager->createSingleThreadExecutionContext();
    if (m_executionContext) {
        if (m_executionContext->isStarted())
            CALLS_ASSERT(!m_executionContext->isStarted());
        else
            m_executionContext->startImpl();
    }
    m_deviceListModel = std::make_unique<models::CameraDeviceListModel>(m_executionContext, m_settings);
    m_streamCapturerModel = std::make_unique<models::CameraStreamCapturerModel>(m_executionContext, m_settings,
                                                                                m_deviceListModel.get(), m_memoryPool);
}

MediaEngine::~MediaEngine()
{
    m_streamCapturerModel.reset();
    m_deviceListModel.reset();
    m_memoryPool.reset();
    m_executionContext.reset();
}

} // namespace camera
