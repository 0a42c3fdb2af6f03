// The call-engine options read from pushed calls configuration texts: what each text yields and
// which lines it writes, for complete, partial, malformed and mistyped texts.
#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <ostream>
#include <string>

#include "call_config_texts.h"
#include "message_capture.h"
#include "utils/server_call_config.h"

namespace {

using Level = admgr::NoiseCancellationLevelConf;

// Every value of a parser, so that one comparison covers all of them.
struct Values {
    std::optional<bool> iceRenomination, vpnForbidden, transparentAudio, p2pRelay, yuvToBgrOnGpu, waitForAdmin;
    std::optional<calls::AudioUnitMacConfig> audioUnitMacConfig;
    std::optional<calls::SSLVerifyConfig> sslVerifyConfig;
    std::optional<bool> audioUnitMac, simulcast;
    std::optional<std::string> videoEncoders;
    std::optional<bool> systemAgc, aec, inboundNisqa, dnsOpt;
    std::optional<Level> noiseCancellation;
    std::optional<bool> newShare, newShareMac, newShareWin, newShareLin, callsHold;

    bool operator==(const Values&) const = default;
};

Values valuesOf(const Zired::ConfigParser& parser)
{
    return Values{parser.isIceRenominationEnabled(),
                  parser.isVpnForbiddenForMedia(),
                  parser.isTransparentAudioEnabled(),
                  parser.isAllowedP2PRelay(),
                  parser.isYuvToBgrOnGpuEnabled(),
                  parser.isGroupCallWaitForAdminEnabled(),
                  parser.getAudioUnitMacConfig(),
                  parser.getSSLVerifyConfig(),
                  parser.isAudioUnitMacEnabled(),
                  parser.isSimulcastEnabled(),
                  parser.getVideoEncodersConfig(),
                  parser.isSystemAgcEnabled(),
                  parser.isAecEnabled(),
                  parser.isInboundNisqaEnabled(),
                  parser.isDnsOptEnabled(),
                  parser.getNoiseCancellationLevelConf(),
                  parser.getDesktopCallNewShare(),
                  parser.getDesktopCallNewShareMac(),
                  parser.getDesktopCallNewShareWin(),
                  parser.getDesktopCallNewShareLin(),
                  parser.isCallsHoldEnabled()};
}

template <class T>
void printOptional(std::ostream& out, const char* name, const std::optional<T>& value)
{
    if (value) {
        out << name << "=" << ::testing::PrintToString(*value) << " ";
    }
}

void PrintTo(const Values& v, std::ostream* out)
{
    printOptional(*out, "ice", v.iceRenomination);
    printOptional(*out, "vpn", v.vpnForbidden);
    printOptional(*out, "transparent", v.transparentAudio);
    printOptional(*out, "p2p", v.p2pRelay);
    printOptional(*out, "yuv", v.yuvToBgrOnGpu);
    printOptional(*out, "waitAdmin", v.waitForAdmin);
    if (v.audioUnitMacConfig) {
        *out << "audioUnitConfig=" << calls::util::toJSON(*v.audioUnitMacConfig) << " ";
    }
    if (v.sslVerifyConfig) {
        *out << "ssl=" << calls::util::toJSON(*v.sslVerifyConfig) << " ";
    }
    printOptional(*out, "audioUnit", v.audioUnitMac);
    printOptional(*out, "simulcast", v.simulcast);
    printOptional(*out, "encoders", v.videoEncoders);
    printOptional(*out, "agc", v.systemAgc);
    printOptional(*out, "aec", v.aec);
    printOptional(*out, "nisqa", v.inboundNisqa);
    printOptional(*out, "dns", v.dnsOpt);
    if (v.noiseCancellation) {
        *out << "noise=" << static_cast<int>(*v.noiseCancellation) << " ";
    }
    printOptional(*out, "share", v.newShare);
    printOptional(*out, "shareMac", v.newShareMac);
    printOptional(*out, "shareWin", v.newShareWin);
    printOptional(*out, "shareLin", v.newShareLin);
    printOptional(*out, "hold", v.callsHold);
}

calls::SSLVerifyConfig sslConfig(bool enabled, bool revocation, bool callsApi, bool signaling, bool vuradad)
{
    calls::SSLVerifyConfig config;
    config.certVerifyConfig = {enabled, revocation};
    config.apiVerifyConfig = {callsApi, signaling, vuradad};
    return config;
}

struct Case {
    const char* name;
    QString text;
    Values expected;
    QStringList warnings;
    QStringList criticals;
    QStringList infos; // all of them, in order
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

Values full()
{
    Values v;
    v.iceRenomination = true;
    v.vpnForbidden = false;
    v.transparentAudio = true;
    v.p2pRelay = true;
    v.yuvToBgrOnGpu = true;
    v.waitForAdmin = false;
    v.audioUnitMacConfig = calls::AudioUnitMacConfig(false, true);
    v.sslVerifyConfig = sslConfig(true, false, true, false, true);
    v.audioUnitMac = true;
    v.simulcast = false;
    v.videoEncoders = R"({"encoders":["vaapi"]})";
    v.systemAgc = true;
    v.aec = false;
    v.inboundNisqa = true;
    v.dnsOpt = true;
    v.noiseCancellation = Level::STRONG;
    v.newShare = true;
    v.newShareMac = false;
    v.newShareWin = true;
    v.newShareLin = false;
    v.callsHold = true;
    return v;
}

template <class Change>
Values with(Change change)
{
    Values v;
    change(v);
    return v;
}

const Case kCases[] = {
    {"full",
     QString::fromUtf8(kFullCallConfigText),
     full(),
     {},
     {},
     {"ICE renomination enabled: std::optional(true)", "VPN forbidden for media: std::optional(false)",
      "Transparent Audio enabled: std::optional(true)", "P2P Relay allowed: std::optional(true)",
      "YUV to BGR on GPU enabled: std::optional(true)", "GroupCallWaitForAdmin enabled: std::optional(false)",
      R"(AudioUnitMacConfig: "{\"enableProcessing\":false,\"enableAgc\":true}")",
      R"(SslVerifyConfig: "{\"certVerifyConfig\":{\"enabled\":true,\"verifyRevocation\":false},)"
      R"(\"apiVerifyConfig\":{\"callsApi\":true,\"signaling\":false,\"vuradad\":true}}")",
      "AudioUnitMacConfig enabled: true", "Simulcast enabled: std::optional(false)",
      R"(Video Encoders config: {"encoders":["vaapi"]})", "System AGC enabled: std::optional(true)",
      "AEC enabled: std::optional(false)", "Inbound NISQA enabled: true", "DNS optimization enabled: std::optional(true)",
      "Noise cancellation level: admgr::NoiseCancellationLevelConf::STRONG", "Calls hold enabled: true"}},
    {"empty text", QString(), {}, {}, {}, {}},
    {"empty object", "{}", {}, {}, {}, {}},
    {"array root", R"([{"callAecEnabled": true}])", {}, {}, {}, {}},
    {"partial",
     R"({"callAecEnabled": true, "desktop-call-new-share-mac": true})",
     with([](Values& v) {
         v.aec = true;
         v.newShareMac = true;
     }),
     {},
     {},
     {"AEC enabled: std::optional(true)"}},
    {"wrong types",
     R"({"callEnableIceRenomination": "true", "callSimulcastEnable": 1, "calls-hold-enabled": null,
         "callAudioUnitMacConfig": [true, true], "callSSLVerifyConfig": "{}", "callVideoEncodersConfig": 5,
         "callNoiseCancellationLevel": "Strong", "callAecEnabled": {}, "gc-wait-admin": []})",
     {},
     {},
     {},
     {}},
    {"huge and negative numbers",
     R"({"callSystemAgcEnabled": 1e308, "callAecEnabled": -1, "calls-sdk-dns-opt": -9223372036854775809,
         "callNoiseCancellationLevel": 2, "callVideoEncodersConfig": -1e-300})",
     {},
     {},
     {},
     {}},
    {"noise level auto",
     R"({"callNoiseCancellationLevel": "auto"})",
     with([](Values& v) { v.noiseCancellation = Level::AUTO; }),
     {},
     {},
     {"Noise cancellation level: admgr::NoiseCancellationLevelConf::AUTO"}},
    {"noise level weak",
     R"({"callNoiseCancellationLevel": "weak"})",
     with([](Values& v) { v.noiseCancellation = Level::WEAK; }),
     {},
     {},
     {"Noise cancellation level: admgr::NoiseCancellationLevelConf::WEAK"}},
    {"noise level off",
     R"({"callNoiseCancellationLevel": "off"})",
     with([](Values& v) { v.noiseCancellation = Level::OFF; }),
     {},
     {},
     {"Noise cancellation level: admgr::NoiseCancellationLevelConf::OFF"}},
    {"empty encoders text",
     R"({"callVideoEncodersConfig": ""})",
     with([](Values& v) { v.videoEncoders = std::string(); }),
     {},
     {},
     {"Video Encoders config: "}},
    {"encoders object",
     R"({"callVideoEncodersConfig": {"encoders": {"h264": true}}})",
     with([](Values& v) { v.videoEncoders = "{\n    \"encoders\": {\n        \"h264\": true\n    }\n}\n"; }),
     {},
     {},
     {"Video Encoders config: {\n    \"encoders\": {\n        \"h264\": true\n    }\n}\n"}},
    {"audio unit without agc",
     R"({"callAudioUnitMacConfig": {"enableProcessing": true}})",
     {},
     {"On parsing AudioUnitMacConfig: no enableAgc field in the config "},
     {},
     {}},
    {"audio unit without processing",
     R"({"callAudioUnitMacConfig": {"enableAgc": true}})",
     {},
     {"On parsing AudioUnitMacConfig: no enableProcessing field in the config "},
     {},
     {}},
    {"tls without api group",
     R"({"callSSLVerifyConfig": {"certVerifyConfig": {"enabled": true, "verifyRevocation": true}}})",
     {},
     {"Can't parse SSLVerifyConfig: JSON Parsing failed - provided NVP (apiVerifyConfig) not found"},
     {},
     {}},
    {"tls without a flag",
     R"({"callSSLVerifyConfig": {"certVerifyConfig": {"enabled": true},
         "apiVerifyConfig": {"callsApi": true, "signaling": true, "vuradad": true}}})",
     {},
     {"Can't parse SSLVerifyConfig: JSON Parsing failed - provided NVP (verifyRevocation) not found"},
     {},
     {}},
    {"tls flags of other types read as off",
     R"({"callSSLVerifyConfig": {"certVerifyConfig": {"enabled": 1, "verifyRevocation": "true"},
         "apiVerifyConfig": {"callsApi": null, "signaling": {}, "vuradad": true}}})",
     with([](Values& v) { v.sslVerifyConfig = sslConfig(false, false, false, false, true); }),
     {},
     {},
     {R"(SslVerifyConfig: "{\"certVerifyConfig\":{\"enabled\":false,\"verifyRevocation\":false},)"
      R"(\"apiVerifyConfig\":{\"callsApi\":false,\"signaling\":false,\"vuradad\":true}}")"}},
    {"tls groups of other types",
     R"({"callSSLVerifyConfig": {"certVerifyConfig": [true, true], "apiVerifyConfig": 5}})",
     {},
     {"Can't parse SSLVerifyConfig: JSON Parsing failed - provided NVP (enabled) not found"},
     {},
     {}},
    {"new share switches alone",
     R"({"desktop-call-new-share-lin": true, "desktop-call-new-share-win": false})",
     with([](Values& v) {
         v.newShareLin = true;
         v.newShareWin = false;
     }),
     {},
     {},
     {}},
};

class ServerCallConfigTest : public ::testing::TestWithParam<Case> {};

TEST_P(ServerCallConfigTest, ReadsValuesAndWritesTheirLines)
{
    const Case& c = GetParam();
    MessageCapture messages;
    const Zired::ConfigParser parser(c.text);

    EXPECT_EQ(valuesOf(parser), c.expected);
    // One line per message, readable when they differ.
    const auto lines = [](const QStringList& list) { return list.join('\n').toStdString(); };
    EXPECT_EQ(lines(messages.all(QtInfoMsg)), lines(c.infos));
    EXPECT_EQ(lines(messages.all(QtWarningMsg)), lines(c.warnings));
    EXPECT_EQ(lines(messages.all(QtCriticalMsg)), lines(c.criticals));
}

INSTANTIATE_TEST_SUITE_P(Texts, ServerCallConfigTest, ::testing::ValuesIn(kCases));

// Texts that are not JSON at all, down to nesting deeper than the reader takes.
TEST(ServerCallConfigMalformedTest, WritesOneCriticalLineAndYieldsNothing)
{
    const QString texts[] = {"{",
                             R"({"callAecEnabled": tru})",
                             "not json",
                             QString(5000, '[') + QString(5000, ']'),
                             R"({"callAecEnabled": true,})",
                             R"({"callAecEnabled": 1e400})"};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        MessageCapture messages;
        const Zired::ConfigParser parser(text);

        EXPECT_EQ(valuesOf(parser), Values{});
        const QStringList criticals = messages.all(QtCriticalMsg);
        ASSERT_EQ(criticals.size(), 1);
        EXPECT_TRUE(criticals.front().startsWith("On parsing features configuration: ")) << criticals.front().toStdString();
        EXPECT_GT(criticals.front().size(), QString("On parsing features configuration: ").size());
        EXPECT_TRUE(messages.all(QtInfoMsg).isEmpty());
    }
}

} // namespace
