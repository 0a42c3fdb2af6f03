#include "camera/models/camera_stream_capturer_model.h"
#include "fake_v4l2_device.h"
#include "wait_until.h"

#include <circles/main_mem/main_memory_pool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace camera::models {
namespace {

using ExecutionContextManager = foundation::execution::ExecutionContextManager<>;

class BackendModelsTest : public ::testing::Test {
protected:
    void TearDown() override { platform_specific::setV4l2Io(nullptr); }

    std::shared_ptr<test::FakeV4l2> m_fake = test::FakeV4l2::install();
    std::shared_ptr<ExecutionContextManager> m_manager = std::make_shared<ExecutionContextManager>(2);
};

TEST_F(BackendModelsTest, ListenerIdsAndNotifications)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    CameraDeviceListModel model(nullptr, {});
    EXPECT_EQ(model.addDeviceListUpdateCb({}), -1);
    int calls = 0;
    const int first = model.addDeviceListUpdateCb([&] {
        ++calls;
        EXPECT_EQ(model.getDeviceList().size(), 1u);
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(model.addDeviceListUpdateCb([] {}), 2);
    model.removeDeviceListUpdateCb(first);
    model.removeDeviceListUpdateCb(first);
    EXPECT_EQ(model.addDeviceListUpdateCb([&] { ++calls; }), 3);

    // Without a context the first read is done by the constructor; the first check then finds the
    // camera new to the platform list, which the following call reports once more.
    model.doCheckUpdate();
    EXPECT_EQ(calls, 1);
    model.doCheckUpdate();
    EXPECT_EQ(calls, 2);
    model.doCheckUpdate();
    EXPECT_EQ(calls, 2);
}

// A listener that throws leaves nothing stuck: the next call notifies again and checks still run.
TEST_F(BackendModelsTest, AThrowingListenerBlocksNothing)
{
    CameraDeviceListModel model(nullptr, {});
    bool fail = true;
    int calls = 0;
    model.addDeviceListUpdateCb([&] {
        ++calls;
        if (fail)
            throw std::runtime_error("listener");
    });
    EXPECT_THROW(model.doCheckUpdate(), std::runtime_error);
    fail = false;
    model.doCheckUpdate();
    EXPECT_EQ(calls, 2);
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    model.doCheckUpdate(); // the check finds the camera and fetches it
    model.doCheckUpdate();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(model.getDeviceList().size(), 1u);
}

TEST_F(BackendModelsTest, ChangesReachListenersThroughTheContext)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    MediaEngine engine(m_manager, {}, circles::getDefaultMainMemoryPool());
    auto& model = *engine.getDeviceListModel();
    std::atomic<std::size_t> seen{99};
    model.addDeviceListUpdateCb([&] { seen = model.getDeviceList().size(); });
    EXPECT_TRUE(test::waitUntil([&] {
        model.doCheckUpdate();
        return seen == 1;
    }));
    m_fake->unplug(0);
    EXPECT_TRUE(test::waitUntil([&] {
        model.doCheckUpdate();
        return seen == 0;
    }));
}

class CapturerModelTest : public BackendModelsTest {
protected:
    struct Subscriber {
        std::atomic<int> frames{0};
        std::atomic<int> finished{0};
    };

    CameraStreamCapturerModel::Subscription subscription(Subscriber& subscriber, const std::string& name,
                                                         const DeviceInfo& device)
    {
        CameraStreamCapturerModel::Subscription result;
        result.cameraUniqueId = device.uniqueId;
        result.formatInfo = device.availableCaptureFormats.at(0);
        result.callbacks.onCpuDataCb = [&subscriber](const circles::main_mem::Image&) { ++subscriber.frames; };
        result.callbacks.onStreamFinishedCb = [&subscriber] { ++subscriber.finished; };
        result.subscriberName = name;
        return result;
    }

    DeviceInfo waitForDevice(CameraDeviceListModel& model)
    {
        test::waitUntil([&] { return !model.getDeviceList().empty(); });
        const auto devices = model.getDeviceList();
        return devices.empty() ? DeviceInfo{} : devices[0];
    }
};

TEST_F(CapturerModelTest, TwoSubscribersShareOneCapturer)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    MediaEngine engine(m_manager, {}, circles::getDefaultMainMemoryPool());
    const auto device = waitForDevice(*engine.getDeviceListModel());
    auto& capturers = *engine.getStreamCapturerModel();
    const int probeOpens = m_fake->openCount(0);

    Subscriber first;
    Subscriber second;
    EXPECT_EQ(capturers.subscribeStream(subscription(first, "first", device)), 1u);
    auto otherFormat = subscription(second, "second", device);
    otherFormat.formatInfo.resolution = {1280, 720};
    EXPECT_EQ(capturers.subscribeStream(std::move(otherFormat)), 2u);
    EXPECT_TRUE(test::waitUntil([&] { return first.frames >= 100 && second.frames >= 100; }));
    EXPECT_EQ(m_fake->openCount(0), probeOpens + 1);

    capturers.unsubscribeStream(1);
    EXPECT_EQ(first.finished, 1);
    EXPECT_EQ(second.finished, 0);
    const int framesAfter = first.frames;
    const int secondBefore = second.frames;
    EXPECT_TRUE(test::waitUntil([&] { return second.frames >= secondBefore + 20; }));
    EXPECT_EQ(first.frames, framesAfter);
    capturers.unsubscribeStream(1); // unknown by now: nothing happens
    EXPECT_EQ(first.finished, 1);
}

TEST_F(CapturerModelTest, RefusedSubscriptionsTakeNoId)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    MediaEngine engine(m_manager, {}, circles::getDefaultMainMemoryPool());
    const auto device = waitForDevice(*engine.getDeviceListModel());
    auto& capturers = *engine.getStreamCapturerModel();
    Subscriber subscriber;
    auto unnamed = subscription(subscriber, "s", device);
    unnamed.cameraUniqueId.clear();
    EXPECT_FALSE(capturers.subscribeStream(std::move(unnamed)));
    auto unknown = subscription(subscriber, "s", device);
    unknown.cameraUniqueId = "elsewhere";
    EXPECT_FALSE(capturers.subscribeStream(std::move(unknown)));
    EXPECT_EQ(capturers.subscribeStream(subscription(subscriber, "s", device)), 1u);
}

TEST_F(CapturerModelTest, AnUnpluggedCameraTellsEverySubscriber)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    MediaEngine engine(m_manager, {}, circles::getDefaultMainMemoryPool());
    const auto device = waitForDevice(*engine.getDeviceListModel());
    auto& capturers = *engine.getStreamCapturerModel();
    Subscriber first;
    Subscriber second;
    capturers.subscribeStream(subscription(first, "first", device));
    capturers.subscribeStream(subscription(second, "second", device));
    EXPECT_TRUE(test::waitUntil([&] { return first.frames >= 5; }));
    m_fake->unplug(0);
    EXPECT_TRUE(test::waitUntil([&] { return first.finished == 1 && second.finished == 1; }));
}

// The last owner may let the model go on the back end's own thread; it must not wait for itself.
TEST_F(CapturerModelTest, DestroyedOnItsOwnContextStopsInline)
{
    m_fake->addDevice(0, test::yuyvCamera("Cam"));
    auto context = m_manager->createSingleThreadExecutionContext();
    context->startImpl();
    CameraDeviceListModel devices(context, {});
    const auto device = waitForDevice(devices);
    auto model = std::make_unique<CameraStreamCapturerModel>(context, MediaEngineSettings{}, &devices,
                                                             circles::getDefaultMainMemoryPool());
    Subscriber subscriber;
    model->subscribeStream(subscription(subscriber, "s", device));
    ASSERT_TRUE(test::waitUntil([&] { return subscriber.frames >= 5; }));

    std::promise<void> destroyed;
    context->backend()->postImpl([&] {
        model.reset();
        destroyed.set_value();
    });
    ASSERT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(m_fake->liveMappings(), 0);
    EXPECT_EQ(subscriber.finished, 0);
}

TEST_F(CapturerModelTest, DestructionStopsRunningCapturersWithoutCallbacks)
{
    m_fake->addDevice(0, test::yuyvCamera("First", "usb-1"));
    m_fake->addDevice(1, test::yuyvCamera("Second", "usb-2"));
    Subscriber first;
    Subscriber second;
    {
        MediaEngine engine(m_manager, {}, circles::getDefaultMainMemoryPool());
        auto& devices = *engine.getDeviceListModel();
        ASSERT_TRUE(test::waitUntil([&] { return devices.getDeviceList().size() == 2; }));
        const auto list = devices.getDeviceList();
        EXPECT_EQ(engine.getStreamCapturerModel()->subscribeStream(subscription(first, "first", list[0])), 1u);
        EXPECT_EQ(engine.getStreamCapturerModel()->subscribeStream(subscription(second, "second", list[1])), 2u);
        ASSERT_TRUE(test::waitUntil([&] { return first.frames >= 5 && second.frames >= 5; }));
    }
    EXPECT_EQ(m_fake->liveMappings(), 0);
    EXPECT_EQ(first.finished + second.finished, 0);
}

} // namespace
} // namespace camera::models
