#include "account/orvane_toggles_stub.h"

#include <QString>

namespace account {

std::optional<ToggleValue> OrvaneTogglesStub::getToggleRaw(ToggleName name) const
{
    // These two are left to the calls core's own defaults.
    if (name == ToggleName::call_ice_renomination || name == ToggleName::call_inbound_nisqa) {
        return std::nullopt;
    }
    return getToggle(name);
}

ToggleValue OrvaneTogglesStub::getToggle(ToggleName name) const
{
    switch (name) {
    case ToggleName::call_df_atten_lim_par_desktop:
    case ToggleName::call_webrtc_audiodelay_desktop:
    case ToggleName::call_all_hands_down:
    case ToggleName::call_use_texture_uploader_std:
        return ToggleValue(true, QStringLiteral("25"));
    case ToggleName::call_noise_reduction_auto_mode:
        return ToggleValue(true, QStringLiteral("strong"));
    case ToggleName::call_screen_share_base_bitrate:
        return ToggleValue(true, QStringLiteral("800"));
    case ToggleName::call_screen_share_max_qp:
        return ToggleValue(true, QStringLiteral("10"));
    case ToggleName::call_screen_share_msg_size_kb:
        return ToggleValue(true, QStringLiteral("64"));
    case ToggleName::call_video_encoders_config:
        return ToggleValue(true,
                           QStringLiteral(R"({"values":{"WINDOWS_X86_64":"default","MACOS_X86_64":"native",)"
                                          R"("MACOS_ARM":"native","DEFAULT":"default"}})"));
    case ToggleName::call_fast_screen_share:
        return ToggleValue(true,
                           QStringLiteral(R"({"values":{"WINDOWS_X86_64":"disabled", "MACOS_X86_64":"disabled", )"
                                          R"("DEFAULT":"enabled"}})"));
    default:
        return ToggleValue();
    }
}

bool OrvaneTogglesStub::isLocal(ToggleName) const { return false; }

void OrvaneTogglesStub::setLocalToggle(ToggleName, const ToggleValue&) {}

void OrvaneTogglesStub::unsetLocalToggle(ToggleName) {}

void OrvaneTogglesStub::resetLocalToggles() {}

} // namespace account
