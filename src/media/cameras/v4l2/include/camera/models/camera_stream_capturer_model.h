#pragma once

#include "camera/models/camera_device_list_model.h"
#include "camera/platform_specific/device_list.h"
#include "camera/stream_capturer.h"
#include "camera/types.h"

#include <circles/main_mem/main_memory_pool.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace camera::models {

// One capturer per camera, shared by all its subscribers. Capturers start, stop and restart on the
// execution context (or on the caller's thread without one); frames reach subscribers on the
// capture thread.
class CameraStreamCapturerModel {
public:
    using ExecutionContext = CameraDeviceListModel::ExecutionContext;

    struct Subscription {
        std::string cameraUniqueId;
        // Used only when this subscription starts the camera's capturer.
        CaptureFormatInfo formatInfo;
        // onCpuDataCb and onStreamFinishedCb are required; they run with the model's lock held
        // (frames) and must not call back into the model.
        StreamCapturerCallback callbacks;
        std::string subscriberName;
    };

    CameraStreamCapturerModel(std::shared_ptr<ExecutionContext> executionContext, const MediaEngineSettings& settings,
                              CameraDeviceListModel* deviceListModel, std::shared_ptr<circles::MainMemoryPool> pool);
    // Stops every capturer before returning.
    ~CameraStreamCapturerModel();
    CameraStreamCapturerModel(const CameraStreamCapturerModel&) = delete;
    CameraStreamCapturerModel& operator=(const CameraStreamCapturerModel&) = delete;

    std::optional<std::uint32_t> subscribeStream(Subscription subscription);
    // Calls the subscription's onStreamFinishedCb on this thread before returning.
    void unsubscribeStream(std::uint32_t id);
    void restartStreamById(std::uint32_t id);
    bool changeStreamFormat(std::uint32_t id, const CaptureFormatInfo& format);

    class CameraStreamCapturerModelImpl;

private:
    std::shared_ptr<CameraStreamCapturerModelImpl> m_impl;
};

} // namespace camera::models

namespace camera {

// The back end's root: its execution context and its two models.
class MediaEngine {
public:
    MediaEngine(foundation::execution::ExecutionContextManagerSPtr manager, const MediaEngineSettings& settings,
                std::shared_ptr<circles::MainMemoryPool> pool);
    ~MediaEngine();
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    models::CameraDeviceListModel* getDeviceListModel() const { return m_deviceListModel.get(); }
    models::CameraStreamCapturerModel* getStreamCapturerModel() const { return m_streamCapturerModel.get(); }

private:
    platform_specific::TimerLoopHandle m_timerLoop;
    MediaEngineSettings m_settings;
    std::shared_ptr<models::CameraDeviceListModel::ExecutionContext> m_executionContext;
    std::shared_ptr<circles::MainMemoryPool> m_memoryPool;
    std::unique_ptr<models::CameraDeviceListModel> m_deviceListModel;
    std::unique_ptr<models::CameraStreamCapturerModel> m_streamCapturerModel;
};

} // namespace camera
