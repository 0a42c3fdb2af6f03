#include "camera/models/camera_device_list_model.h"

#include "camera/platform_specific/device_list.h"
#include "foundation/assert.h"
#include "task_post.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace camera::models {

namespace {

// The flags' lock: held only to test and change them, and by doCheckUpdate around its listeners.
class SpinLock {
public:
    void lock()
    {
        while (m_flag.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { m_flag.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_flag{false};
};

} // namespace

class CameraDeviceListModel::CameraDeviceListModelImpl : public std::enable_shared_from_this<CameraDeviceListModelImpl> {
public:
    CameraDeviceListModelImpl()
        : m_checksEnabled(platform_specific::needsDeviceListChecks())
    {
    }

    void init(std::shared_ptr<ExecutionContext> executionContext, const MediaEngineSettings& settings)
    {
        m_executionContext = std::move(executionContext);
        run([weak = weak_from_this(), settings] {
            const auto self = weak.lock();
            if (!self)
                return;
            self->m_devList = std::make_unique<platform_specific::DeviceListImpl>(settings, [weak] {
                if (const auto alive = weak.lock())
                    alive->onDevListUpdated();
            });
            self->onDevListUpdated();
        });
    }

    int addDeviceListUpdateCb(std::function<void()> cb)
    {
        if (!cb) {
            CALLS_ASSERT_MSG(cb, "callback can not be a nullptr");
            return -1;
        }
        std::lock_guard lock(m_mutex);
        const int id = ++m_lastCallbackId;
        m_callbacks.emplace(id, std::move(cb));
        return id;
    }

    void removeDeviceListUpdateCb(int id)
    {
        std::lock_guard lock(m_mutex);
        m_callbacks.erase(id);
    }

    std::vector<DeviceInfo> getDeviceList() const
    {
        std::lock_guard lock(m_mutex);
        return m_devices;
    }

    void doCheckUpdate()
    {
        std::function<void()> heldBack;
        try {
            notifyAndSchedule(heldBack);
        } catch (...) {
            // The held-back check will not run: its flag must not stay set.
            if (heldBack) {
                std::lock_guard state(m_stateLock);
                m_checkInProgress = false;
            }
            throw;
        }
        if (heldBack)
            heldBack();
    }

    void notifyAndSchedule(std::function<void()>& heldBack)
    {
        {
            std::lock_guard state(m_stateLock);
            if (m_checksEnabled && !m_checkInProgress) {
                m_checkInProgress = true;
                auto check = makeCheckTask();
                if (m_executionContext) {
                    if (!postTask(m_executionContext, std::move(check)))
                        m_checkInProgress = false;
                } else
                    heldBack = std::move(check);
            }
            if (m_notifyPending) {
                std::lock_guard lock(m_mutex);
                // Copies, so that a listener may change the registry meanwhile.
                std::vector<std::function<void()>> listeners;
                for (const auto& entry : m_callbacks)
                    listeners.push_back(entry.second);
                for (const auto& listener : listeners)
                    listener();
                m_notifyPending = false;
            }
        }
    }

    void onDevListUpdated()
    {
        bool post = false;
        {
            std::lock_guard state(m_stateLock);
            if (!m_fetchRequested) {
                m_fetchRequested = true;
                post = true;
            }
        }
        if (post && !run(makeFetchTask())) {
            std::lock_guard state(m_stateLock);
            m_fetchRequested = false;
        }
    }

private:
    // Clears a flag however its task ends, so that a failing task never blocks later ones.
    class FlagReset {
    public:
        FlagReset(CameraDeviceListModelImpl& impl, bool CameraDeviceListModelImpl::*flag)
            : m_impl(impl)
            , m_flag(flag)
        {
        }
        ~FlagReset()
        {
            std::lock_guard state(m_impl.m_stateLock);
            m_impl.*m_flag = false;
        }

    private:
        CameraDeviceListModelImpl& m_impl;
        bool CameraDeviceListModelImpl::*m_flag;
    };

    std::function<void()> makeFetchTask()
    {
        return [weak = weak_from_this()] {
            const auto pThis = weak.lock();
            if (!pThis)
                return;
            FlagReset reset(*pThis, &CameraDeviceListModelImpl::m_fetchRequested);
            if (!pThis->m_devList) {
                CALLS_ASSERT(pThis->m_devList);
                return;
            }
            auto fresh = pThis->m_devList->getCurrentDeviceList();
            {
                std::lock_guard lock(pThis->m_mutex);
                pThis->m_devices.swap(fresh);
            }
            fresh.clear();
            std::lock_guard state(pThis->m_stateLock);
            pThis->m_notifyPending = true;
        };
    }

    std::function<void()> makeCheckTask()
    {
        return [weak = weak_from_this()] {
            const auto pThis = weak.lock();
            if (!pThis)
                return;
            FlagReset reset(*pThis, &CameraDeviceListModelImpl::m_checkInProgress);
            if (!pThis->m_devList) {
                CALLS_ASSERT(pThis->m_devList);
                return;
            }
            pThis->m_devList->checkUpdate();
        };
    }

    // False when the task was dropped.
    bool run(std::function<void()> task)
    {
        if (m_executionContext)
            return postTask(m_executionContext, std::move(task));
        task();
        return true;
    }

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<platform_specific::DeviceListImpl> m_devList;
    std::shared_ptr<ExecutionContext> m_executionContext;
    SpinLock m_stateLock;
    bool m_fetchRequested = false;
    bool m_notifyPending = false;
    bool m_checkInProgress = false;
    bool m_checksEnabled = false;
    std::vector<DeviceInfo> m_devices;
    std::unordered_map<int, std::function<void()>> m_callbacks;
    int m_lastCallbackId = 0;
};

CameraDeviceListModel::CameraDeviceListModel(std::shared_ptr<ExecutionContext> executionContext,
                                             const MediaEngineSettings& settings)
    : m_impl(std::make_shared<CameraDeviceListModelImpl>())
{
    m_impl->init(std::move(executionContext), settings);
}

CameraDeviceListModel::~CameraDeviceListModel() = default;

int CameraDeviceListModel::addDeviceListUpdateCb(std::function<void()> cb)
{
    return m_impl->addDeviceListUpdateCb(std::move(cb));
}

void CameraDeviceListModel::removeDeviceListUpdateCb(int id) { m_impl->removeDeviceListUpdateCb(id); }

std::vector<DeviceInfo> CameraDeviceListModel::getDeviceList() const { return m_impl->getDeviceList(); }

void CameraDeviceListModel::doCheckUpdate() { m_impl->doCheckUpdate(); }

} // namespace camera::models
