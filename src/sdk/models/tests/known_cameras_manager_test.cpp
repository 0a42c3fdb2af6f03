#include "qt_app_test.h"

#include <string>
#include <vector>

#include "sdk/models/known_cameras_manager.h"

namespace {

using Models::KnownCamerasManager;
using Diff = KnownCamerasManager::DiffState;
using namespace std::chrono_literals;

const SDK::GenericCameraInfo builtIn("Built-in", "/dev/video0", "usb-0");
const SDK::GenericCameraInfo usbA("USB A", "/dev/video2", "usb-2");
const SDK::GenericCameraInfo usbB("USB B", "/dev/video4", "usb-4");
// Another device id behind the same device name as usbA.
const SDK::GenericCameraInfo usbASibling("USB A'", "/dev/video2", "usb-2b");
const SDK::GenericCameraInfo nameless("No name", "", "x");

struct Step {
    std::chrono::seconds at;
    SDK::GenericCameraInfo camera;
    Diff state;
    // What the step announces: "new <device id>" / "ejected <device id>".
    std::vector<std::string> heard;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

class KnownCamerasManagerTest : public QtAppTest {
protected:
    void run(const Scenario& scenario)
    {
        std::chrono::steady_clock::time_point now{};
        KnownCamerasManager manager([] { return builtIn; }, [&] { return now; });
        std::vector<std::string> heard;
        QObject::connect(&manager, &KnownCamerasManager::gotNewNonSelectedCamera,
                         [&](const SDK::GenericCameraInfo& camera) { heard.push_back("new " + camera.getDeviceId()); });
        QObject::connect(&manager, &KnownCamerasManager::gotEjectionOfRecentlyAddedCamera,
                         [&](const SDK::GenericCameraInfo& camera) { heard.push_back("ejected " + camera.getDeviceId()); });
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            now = std::chrono::steady_clock::time_point{} + step.at;
            heard.clear();
            manager.processCameraDiff(step.camera, step.state);
            EXPECT_EQ(heard, step.heard) << scenario.name << ", step " << i;
        }
    }
};

TEST_F(KnownCamerasManagerTest, OnlyTheFirstNewCameraIsNewsAndItsUnpluggingIsToldUntilItReturns)
{
    const Scenario scenarios[] = {
        {"the active camera and a nameless one are no news and leave no trace",
         {{0s, builtIn, Diff::Added, {}},
          {1s, nameless, Diff::Added, {}},
          {2s, builtIn, Diff::Ejected, {}},
          {3s, usbA, Diff::Ejected, {}} /* never seen: nothing recorded */,
          {4s, usbA, Diff::Added, {"new usb-2"}}}},
        {"a second new camera is queued silently; the announced one's unplugging is told at every change",
         {{0s, usbA, Diff::Added, {"new usb-2"}},
          {1s, usbB, Diff::Added, {}},
          {2s, usbA, Diff::Ejected, {"ejected usb-2"}},
          {3s, usbB, Diff::Ejected, {"ejected usb-2"}}}},
        {"plugged back within 15 s it stays unplugged news",
         {{0s, usbA, Diff::Added, {"new usb-2"}},
          {1s, usbA, Diff::Ejected, {"ejected usb-2"}},
          {15s, usbA, Diff::Added, {"ejected usb-2"}}}},
        {"plugged back after 15 s it is plugged in again",
         {{0s, usbA, Diff::Added, {"new usb-2"}}, {1s, usbA, Diff::Ejected, {"ejected usb-2"}}, {16s, usbA, Diff::Added, {}}}},
        {"cameras sharing a device name share one record",
         {{0s, usbA, Diff::Added, {"new usb-2"}},
          {1s, usbASibling, Diff::Added, {}},
          {2s, usbASibling, Diff::Ejected, {"ejected usb-2"}}}},
    };
    for (const Scenario& scenario : scenarios) {
        run(scenario);
    }
}

} // namespace
