#pragma once

// The call-engine options of the calls configuration that the messenger pushes.

#include <QString>

#include <optional>
#include <string>

#include "core/types/config/audio_options.h"
#include "core/types/config/ssl_verify_config.h"
#include "core/types/json/json_fwd.h"
#include "settings/audio_device_settings.h"

namespace Zired {

// Reads the call-engine options out of one pushed configuration text. Every option is optional:
// an absent key, or one of another JSON type, leaves it empty; nothing is given a default.
class ConfigParser {
public:
    explicit ConfigParser(const QString& text);

    std::optional<bool> isIceRenominationEnabled() const { return m_iceRenomination; }
    std::optional<bool> isVpnForbiddenForMedia() const { return m_vpnForbiddenForMedia; }
    std::optional<bool> isTransparentAudioEnabled() const { return m_transparentAudio; }
    std::optional<bool> isAllowedP2PRelay() const { return m_p2pRelay; }
    std::optional<bool> isYuvToBgrOnGpuEnabled() const { return m_yuvToBgrOnGpu; }
    std::optional<bool> isGroupCallWaitForAdminEnabled() const { return m_waitForAdmin; }
    const std::optional<calls::AudioUnitMacConfig>& getAudioUnitMacConfig() const { return m_audioUnitMacConfig; }
    const std::optional<calls::SSLVerifyConfig>& getSSLVerifyConfig() const { return m_sslVerifyConfig; }
    std::optional<bool> isAudioUnitMacEnabled() const { return m_audioUnitMac; }
    std::optional<bool> isSimulcastEnabled() const { return m_simulcast; }
    std::optional<std::string> getVideoEncodersConfig() const { return m_videoEncodersConfig; }
    std::optional<bool> isSystemAgcEnabled() const { return m_systemAgc; }
    std::optional<bool> isAecEnabled() const { return m_aec; }
    std::optional<bool> isInboundNisqaEnabled() const { return m_inboundNisqa; }
    std::optional<bool> isDnsOptEnabled() const { return m_dnsOpt; }
    std::optional<admgr::NoiseCancellationLevelConf> getNoiseCancellationLevelConf() const { return m_noiseCancellationLevel; }
    std::optional<bool> getDesktopCallNewShare() const { return m_newShare; }
    std::optional<bool> getDesktopCallNewShareMac() const { return m_newShareMac; }
    std::optional<bool> getDesktopCallNewShareWin() const { return m_newShareWin; }
    std::optional<bool> getDesktopCallNewShareLin() const { return m_newShareLin; }
    std::optional<bool> isCallsHoldEnabled() const { return m_callsHold; }

private:
    std::optional<bool> m_iceRenomination;
    std::optional<bool> m_vpnForbiddenForMedia;
    std::optional<bool> m_transparentAudio;
    std::optional<bool> m_p2pRelay;
    std::optional<bool> m_yuvToBgrOnGpu;
    std::optional<bool> m_waitForAdmin;
    std::optional<calls::AudioUnitMacConfig> m_audioUnitMacConfig;
    std::optional<calls::SSLVerifyConfig> m_sslVerifyConfig;
    std::optional<bool> m_audioUnitMac;
    std::optional<bool> m_simulcast;
    std::optional<std::string> m_videoEncodersConfig;
    std::optional<bool> m_systemAgc;
    std::optional<bool> m_aec;
    std::optional<bool> m_inboundNisqa;
    std::optional<bool> m_dnsOpt;
    std::optional<admgr::NoiseCancellationLevelConf> m_noiseCancellationLevel;
    std::optional<bool> m_newShare;
    std::optional<bool> m_newShareMac;
    std::optional<bool> m_newShareWin;
    std::optional<bool> m_newShareLin;
    std::optional<bool> m_callsHold;
};

} // namespace Zired
