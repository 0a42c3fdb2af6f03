#pragma once

#include "camera/types.h"
#include "core/exec/execution_context.h"

#include <functional>
#include <memory>
#include <vector>

namespace camera::models {

// The camera devices of the machine. Device work runs on the execution context (or on the caller's
// thread without one); listeners run inside `doCheckUpdate`, on its caller's thread.
class CameraDeviceListModel {
public:
    using ExecutionContext = foundation::execution::boost_impl::SingleThreadExecutionContext;

    CameraDeviceListModel(std::shared_ptr<ExecutionContext> executionContext, const MediaEngineSettings& settings);
    ~CameraDeviceListModel();
    CameraDeviceListModel(const CameraDeviceListModel&) = delete;
    CameraDeviceListModel& operator=(const CameraDeviceListModel&) = delete;

    // 1 and up; -1 for an empty listener.
    int addDeviceListUpdateCb(std::function<void()> cb);
    void removeDeviceListUpdateCb(int id);
    std::vector<DeviceInfo> getDeviceList() const;
    // Calls the listeners when the list was refreshed since the last call, and schedules a check.
    void doCheckUpdate();

    class CameraDeviceListModelImpl;

private:
    std::shared_ptr<CameraDeviceListModelImpl> m_impl;
};

} // namespace camera::models
