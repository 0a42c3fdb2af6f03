#pragma once

// The messenger's application settings as the calls manager reads and writes them. The messenger
// implements these interfaces; the library only calls them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/export.h"

namespace CoreTypes::Settings {

// Alternatives in this order: path, text, unsigned, signed, double, bool, texts, signed numbers.
using SettingValue = std::variant<std::filesystem::path, std::string, std::uint64_t, std::int64_t, double, bool,
                                  std::vector<std::string>, std::vector<std::int64_t>>;

template <class Id>
class ISettingsReader {
public:
    virtual ~ISettingsReader() = default;
    // Empty when the store holds nothing for the id.
    virtual std::optional<SettingValue> settingValue(Id id) const = 0;
};

template <class Id>
class ISettingsWriter {
public:
    virtual ~ISettingsWriter() = default;
    virtual void set(Id id, SettingValue value) = 0;
};

} // namespace CoreTypes::Settings

namespace AppSettings {

struct AppSettingId {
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
        // "calls/sdk_port", unsigned: the RPC port the service was last given.
        SdkPort = 9,
        // "calls/useGrpcCert", bool: the RPC link uses locally generated certificates.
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
};

using AppSettingsReader = CoreTypes::Settings::ISettingsReader<AppSettingId::Id>;
using AppSettingsWriter = CoreTypes::Settings::ISettingsWriter<AppSettingId::Id>;

class RUDIV_EXPORT IAppSettingsManager {
public:
    virtual ~IAppSettingsManager() = default;
    virtual std::shared_ptr<AppSettingsReader> getSettingsReader() const = 0;
    virtual std::shared_ptr<AppSettingsWriter> getSettingsWriter() const = 0;
};

} // namespace AppSettings
