#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// Every known feature toggle: X(wire text, value). The enumerators carry the wire texts, which
// the servers compare exactly (case-sensitive).
#define RUDIV_ACCOUNT_TOGGLE_NAMES(X)                                                                                            \
    X(call_chats, 1)                                                                                                             \
    X(call_chat_bubble_notifications, 2)                                                                                         \
    X(call_contacts, 3)                                                                                                          \
    X(call_contacts_deanon, 4)                                                                                                   \
    X(call_default_view_mode, 5)                                                                                                 \
    X(call_dereverb_settings, 6)                                                                                                 \
    X(call_download_records, 7)                                                                                                  \
    X(call_invite, 8)                                                                                                            \
    X(call_join_via_id, 9)                                                                                                       \
    X(call_debug_menu, 10)                                                                                                       \
    X(call_debug_menu_extended, 11)                                                                                              \
    X(call_groups, 12)                                                                                                           \
    X(call_accounts_limit, 13)                                                                                                   \
    X(call_rooms_guest_wifi_qr, 14)                                                                                              \
    X(call_rooms_hdmi_capture_mode, 15)                                                                                          \
    X(call_rooms_native_TV_manager, 16)                                                                                          \
    X(call_rooms_settings_pin, 17)                                                                                               \
    X(call_noise_auto_mode_rooms, 18)                                                                                            \
    X(call_df_atten_lim_par_desktop, 19)                                                                                         \
    X(call_df_atten_lim_par_rooms, 20)                                                                                           \
    X(call_theme_settings, 21)                                                                                                   \
    X(call_use_rnnaec_desktop, 22)                                                                                               \
    X(call_use_rnnaec_rooms, 23)                                                                                                 \
    X(call_webrtc_audiodelay_desktop, 24)                                                                                        \
    X(call_webrtc_audio_delay_rooms, 25)                                                                                         \
    X(call_noise_reduction_auto_mode, 26)                                                                                        \
    X(call_noise_rooms_force_change, 27)                                                                                         \
    X(call_reset_config_file, 28)                                                                                                \
    X(call_screen_share_base_bitrate, 29)                                                                                        \
    X(call_screen_share_max_qp, 30)                                                                                              \
    X(call_rate_call_page, 31)                                                                                                   \
    X(call_screen_share_msg_size_kb, 32)                                                                                         \
    X(call_custom_process_affinity, 33)                                                                                          \
    X(call_video_encoders_config, 34)                                                                                            \
    X(call_camera_constant_fps, 35)                                                                                              \
    X(call_share_constant_fps, 36)                                                                                               \
    X(call_yuv_texture_upload, 37)                                                                                               \
    X(call_write_audio_dumps, 38)                                                                                                \
    X(call_use_dereverb_desktop, 39)                                                                                             \
    X(call_use_dereverb_rooms, 40)                                                                                               \
    X(call_webrtc_aec3_disbl_desktop, 41)                                                                                        \
    X(call_webrtc_aec3_disbl_rooms, 42)                                                                                          \
    X(call_rooms_disable_update, 43)                                                                                             \
    X(call_rooms_enable_update_btn, 44)                                                                                          \
    X(call_show_short_credentials, 45)                                                                                           \
    X(call_allow_bad_gpu_driver, 46)                                                                                             \
    X(call_custom_logging_settings, 47)                                                                                          \
    X(call_session_rooms_timer, 48)                                                                                              \
    X(call_email_ui, 49)                                                                                                         \
    X(call_email_settings, 50)                                                                                                   \
    X(call_email_device_lost, 51)                                                                                                \
    X(call_autoupdate, 52)                                                                                                       \
    X(call_fast_screen_share, 53)                                                                                                \
    X(call_fast_screen_share_no_vqu, 54)                                                                                         \
    X(call_all_hands_down, 55)                                                                                                   \
    X(call_mic_activity, 56)                                                                                                     \
    X(call_webrtc_experiment, 57)                                                                                                \
    X(call_output_reduction_desktop, 58)                                                                                         \
    X(call_output_reduction_rooms, 59)                                                                                           \
    X(call_participant_order, 60)                                                                                                \
    X(call_picture_in_picture, 61)                                                                                               \
    X(call_picture_in_picture_udl, 62)                                                                                           \
    X(call_push_to_talk, 63)                                                                                                     \
    X(call_use_texture_uploader_std, 64)                                                                                         \
    X(call_use_default_audiodevice, 65)                                                                                          \
    X(call_event_bus_persistence, 66)                                                                                            \
    X(call_enable_live_audio_dump, 67)                                                                                           \
    X(call_screen_share_use_new_lib, 68)                                                                                         \
    X(call_rooms_ext_mute_control, 69)                                                                                           \
    X(call_audio_unit_config, 70)                                                                                                \
    X(call_bgfx, 71)                                                                                                             \
    X(call_dozova_ssl_config, 72)                                                                                                \
    X(call_simulcast_config, 73)                                                                                                 \
    X(call_disable_request_realloc, 74)                                                                                          \
    X(call_ice_renomination, 75)                                                                                                 \
    X(call_allow_p2p_relay, 76)                                                                                                  \
    X(call_inbound_nisqa, 77)                                                                                                    \
    X(call_history_report, 78)                                                                                                   \
    X(call_nisqa_use_rms, 79)

namespace account {

// The feature toggles the calls servers hand out. 0 names no toggle.
enum class ToggleName : std::int32_t {
    UNKNOWN = 0,
#define RUDIV_ACCOUNT_TOGGLE_ENUMERATOR(text, value) text = value,
    RUDIV_ACCOUNT_TOGGLE_NAMES(RUDIV_ACCOUNT_TOGGLE_ENUMERATOR)
#undef RUDIV_ACCOUNT_TOGGLE_ENUMERATOR
};

inline constexpr std::int32_t kToggleNameCount = 79;

// The wire text; "UNKNOWN" for 0 and for values outside the known range.
QString toggleNameToString(ToggleName name);
// The toggle whose wire text equals `text` exactly; UNKNOWN when none does ("UNKNOWN" included).
ToggleName toggleNameFromString(const QString& text);

} // namespace account

Q_DECLARE_METATYPE(account::ToggleName)
