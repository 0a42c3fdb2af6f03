#pragma once

#include <cstdint>

namespace AppSettings {

namespace AppSettingId {
// Positions in the defaults table; kept in other programs' code too: never renumber.
enum Id : std::uint64_t {
    Language = 0,
    Theme = 1,
    ClientTheme = 2,
    Pattern = 3,
    SessionId = 4,
    PermissionStatusSentTimestamp = 5,
    MessageSendShortcut = 6,
    PeriodOnDoubleSpaceEnabled = 7,
    OutputVolume = 8,
    // "calls/sdk_port", unsigned: the RPC port the calls service was last given.
    SdkPort = 9,
    // "calls/useGrpcCert", bool: the service link uses locally generated certificates.
    UseGrpcCert = 10,
    // "calls/desktopCallBootstrap", bool: the service reports its RPC port through bootstrap.
    DesktopCallBootstrap = 11,
    UnderlineErrors = 12,
    AutoCorrect = 13,
    OpenChatPreviewFromCounterEnabled = 14,
    MediaPlayerPlaybackRate = 15,
    EnableAllRegCountries = 16,
    CodecAudioAttach = 17,
    ShowOnlyPreview = 18,
    BaseDownloadPath = 19,
    LastDownloadPath = 20,
    CurrentAccountIndex = 21,
};
} // namespace AppSettingId

} // namespace AppSettings
