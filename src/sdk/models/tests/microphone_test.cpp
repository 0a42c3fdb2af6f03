#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "participants_fakes.h"
#include "qt_app_test.h"
#include "sdk/models/audio_devices_model.h"
#include "sdk/models/media_permissions.h"
#include "sdk/models/participants_model.h"
#include "sdk/models/self_participant_model.h"
#include "sdk_fakes.h"

namespace {

using namespace participants_testing;
using SDK::MicrophoneMuteState;

// The own microphone of one call over a fake core. Steps:
//   "mics" / "no mics"     the microphone list has a device / is empty
//   "allowed" / "denied"   the admins allow the audio or not
//   "stopped"              the call no longer runs
//   "unmute", "mute", "toggle", "toggle if possible"   the user's requests
//   "core on", "core off"  the own participant state the core reports
// The journal holds the core adaptor's calls and the model's signals in order.
class MicrophoneFixture : public QtAppTest {
protected:
    MicrophoneFixture()
    {
        core->selfKey = userKey(1);
        self.setCallsAdaptor(core);
        devices.setCallsAdaptor(core);
        QObject::connect(&devices, &Models::AudioDevicesModel::gotNoDevice, &devices, [this] { note("no device"); });
        QObject::connect(&devices, &Models::AudioDevicesModel::gotMicrophoneStateChanging, &devices,
                         [this](MicrophoneMuteState next) { note(std::string("changing ") + SDK::toMuteString(next)); });
        QObject::connect(&devices, &Models::AudioDevicesModel::gotMicrophoneStateChanged, &devices,
                         [this] { note(std::string("changed ") + SDK::toMuteString(devices.getMicrophoneMute())); });
    }

    // The adaptor's calls so far, then the entry: the journal keeps the real order.
    void note(const std::string& entry)
    {
        flush();
        journal.push_back(entry);
    }
    void flush()
    {
        while (m_flushed < core->actions.size()) {
            journal.push_back(core->actions[m_flushed++]);
        }
    }

    void run(const std::string& step)
    {
        if (step == "mics") {
            devices.setDeviceList(SDK::AudioDeviceType::Microphone, {{"mic-1", "Microphone", true, false, true}});
        } else if (step == "no mics") {
            devices.setDeviceList(SDK::AudioDeviceType::Microphone, {});
        } else if (step == "allowed" || step == "denied") {
            admin.setPermissions({step == "allowed", false, false, false, false});
        } else if (step == "stopped") {
            core->callRunning = false;
        } else if (step == "unmute") {
            devices.setMicrophoneMute(MicrophoneMuteState::UNMUTED);
        } else if (step == "mute") {
            devices.setMicrophoneMute(MicrophoneMuteState::MUTED);
        } else if (step == "toggle") {
            devices.toggleMicrophone();
        } else if (step == "toggle if possible") {
            devices.toggleMicrophoneIfPossible();
        } else if (step == "core on" || step == "core off") {
            qcalls::ParticipantUpdated event = update(userKey(1));
            event.state.microphoneOn = step == "core on";
            Q_EMIT core->gotParticipantUpdated(event);
        } else {
            FAIL() << "unknown step " << step;
        }
        flush();
    }

    std::shared_ptr<sdk_testing::FakeCallsAdaptor> core = std::make_shared<sdk_testing::FakeCallsAdaptor>();
    Models::ParticipantsModel participants{account::AccountKey(QStringLiteral("u1"))};
    Models::SelfParticipantModelImpl self{&participants};
    Models::AdminAuthorizedMediaModel admin;
    Models::SelfMediaPermissionsModel permissions{&self, &admin};
    Models::AudioDevicesModel devices{permissions, self};
    std::vector<std::string> journal;

private:
    std::size_t m_flushed = 0;
};

struct MicrophoneCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> journal;
    bool microphoneOn;
};

const MicrophoneCase microphoneCases[] = {
    {"unmute and confirm",
     {"mics", "allowed", "unmute", "core on"},
     {"microphone(on)", "changing UNMUTED", "changed UNMUTED"},
     true},
    {"no microphone: told at every attempt, nothing asked of the core",
     {"no mics", "allowed", "unmute", "unmute"},
     {"reset(microphone)", "no device", "reset(microphone)", "no device"},
     false},
    {"a call that does not run asks nothing", {"mics", "allowed", "stopped", "unmute"}, {}, false},
    {"one request at a time: the later one is sent once the first is confirmed",
     {"mics", "allowed", "unmute", "mute", "core on"},
     {"microphone(on)", "changing UNMUTED", "changed UNMUTED", "microphone(off)", "changing MUTED"},
     true},
    {"a request equal to the outstanding one is no request",
     {"mics", "allowed", "unmute", "unmute"},
     {"microphone(on)", "changing UNMUTED"},
     false},
    {"toggling while muted and not allowed does nothing", {"mics", "denied", "toggle", "toggle if possible"}, {}, false},
    {"no longer allowed while on: toggling if possible mutes",
     {"mics", "allowed", "core on", "denied", "toggle if possible", "core off"},
     {"changed UNMUTED", "microphone(off)", "changing MUTED", "changed MUTED"},
     false},
    {"the core switching on without a listed microphone is not taken",
     {"no mics", "core on", "core on"},
     {"reset(microphone)", "no device"},
     false},
    {"a repeated state changes nothing",
     {"mics", "core on", "core on", "core off", "core off"},
     {"changed UNMUTED", "changed MUTED"},
     false},
    {"the core mutes on its own",
     {"mics", "allowed", "unmute", "core on", "core off"},
     {"microphone(on)", "changing UNMUTED", "changed UNMUTED", "changed MUTED"},
     false},
};

class MicrophoneStateTest : public MicrophoneFixture, public ::testing::WithParamInterface<MicrophoneCase> {};

TEST_P(MicrophoneStateTest, TheCoreDecidesAndOneRequestIsOnItsWay)
{
    for (const std::string& step : GetParam().steps) {
        run(step);
    }
    EXPECT_EQ(journal, GetParam().journal);
    EXPECT_EQ(devices.isMicrophoneOn(), GetParam().microphoneOn);
}

INSTANTIATE_TEST_SUITE_P(Steps, MicrophoneStateTest, ::testing::ValuesIn(microphoneCases),
                         [](const ::testing::TestParamInfo<MicrophoneCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

using MicrophoneLevelTest = MicrophoneFixture;

TEST_F(MicrophoneLevelTest, OwnLevelsFollowTheConfirmedStateNotTheRequest)
{
    QSignalSpy on(&devices, &Models::AudioDevicesModel::gotMicrophoneLevel);
    QSignalSpy off(&devices, &Models::AudioDevicesModel::gotMicrophoneLevelButMicrophoneOff);
    run("mics");
    run("allowed");
    run("unmute");
    Q_EMIT core->gotParticipantAudioLevel(userKey(1), 10);
    Q_EMIT core->gotParticipantAudioLevel(userKey(2), 11);
    QCoreApplication::processEvents();
    EXPECT_EQ(on.count(), 0);
    ASSERT_EQ(off.count(), 1);
    run("core on");
    Q_EMIT core->gotParticipantAudioLevel(userKey(1), 12);
    QCoreApplication::processEvents();
    ASSERT_EQ(on.count(), 1);
    EXPECT_EQ(on.at(0).at(0).value<uint8_t>(), 12);
}

TEST_F(MicrophoneLevelTest, ASecondAdaptorDoesNotDoubleTheLevels)
{
    QSignalSpy off(&devices, &Models::AudioDevicesModel::gotMicrophoneLevelButMicrophoneOff);
    devices.setCallsAdaptor(core);
    Q_EMIT core->gotParticipantAudioLevel(userKey(1), 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(off.count(), 1);
}

} // namespace
