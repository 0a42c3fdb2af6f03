// The media, diagnostics and settings requests of the call controller.

#include <gsl/narrow>

#include <string>
#include <utility>

#include "call_controller.h"
#include "link/logged_users.h"
#include "call_controller_answers.h"
#include "foundation/once_callback.h"

namespace Calls::Native {
using CallControllerLog::kCategory;
using CallControllerLog::kSource;
using CallControllerLog::logFailedAnswer;

namespace {

calls::sdk::DisplayMode toSdk(OvTypes::Calls::DisplayMode mode)
{
    return mode == OvTypes::Calls::DisplayMode::Replicated ? calls::sdk::DisplayMode::Replicated
                                                           : calls::sdk::DisplayMode::Individual;
}

std::string textOrDash(const std::optional<std::string>& text) { return text.value_or("-"); }

template <class T>
std::string numberOrDash(const std::optional<T>& value)
{
    return value ? fmt::format("{}", static_cast<unsigned>(*value)) : "-";
}

// Every field of the request as it will be sent.
void logMediaRequest(const char* function, const calls::sdk::ChangeMediaSettingsArgs& args)
{
    if (!Logger::needWriteSeverity(Logger::Severity::Info)) {
        return;
    }
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, function,
              "{}: callId:'{}'; mic:'{}',speaker:'{}',cam:'{}',volume:'{}',screencast:{},display:'{}',mode:{}", function,
              args.callId.value_or("no_call"), textOrDash(args.targetMicro), textOrDash(args.targetSpeaker),
              textOrDash(args.targetCamera), numberOrDash(args.volumeLevel),
              args.screencastOn ? (*args.screencastOn ? "true" : "false") : "-", textOrDash(args.targetDisplay),
              numberOrDash(args.displayMode));
}

} // namespace

void CallController::setDevicesState(std::string callId, OvTypes::Calls::MediaDevicesState state)
{
    calls::sdk::ChangeMyMediaArgs args;
    args.callId = callId;
    args.microOn = state.microOn;
    args.cameraOn = state.cameraOn;
    m_client->changeMyMedia(std::move(args), logFailedAnswer<calls::sdk::ChangeMyMediaResponse>("changeMyMedia failed"));
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "setDevicesState", "sent changeMyMedia to SDK by callId: '{}'", callId);
}

void CallController::setMediaSettings(std::optional<std::string> callId, OvTypes::Calls::MediaDevicesState state)
{
    calls::sdk::ChangeMediaSettingsArgs args;
    args.callId = callId;
    args.targetMicro = state.microId;
    args.targetCamera = state.cameraId;
    args.targetSpeaker = state.speakerId;
    args.targetDisplay = state.displayId;
    // Volume and screen sharing belong to a call.
    if (callId) {
        args.volumeLevel = state.volumeLevel;
        args.screencastOn = state.screencastOn;
    }
    if (state.displayMode) {
        args.displayMode = toSdk(*state.displayMode);
    }
    args.selectDeviceById = true;
    logMediaRequest("setMediaSettings", args);
    m_client->changeMediaSettings(std::move(args),
                                  logFailedAnswer<calls::sdk::ChangeMediaSettingsResponse>("setMediaSettings failed: {}"));
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "setMediaSettings", "sent setMediaSettings to SDK");
}

std::int64_t CallController::changeMediaSettings(std::optional<std::string> callId, MediaSettingsSpan settings)
{
    calls::sdk::ChangeMediaSettingsArgs args;
    args.selectDeviceById = true;
    args.callId = callId;
    const bool withCall = callId && !callId->empty();
    if (settings.empty()) {
        return -1;
    }
    bool applied = false;
    const auto apply = [&applied](auto& field, const auto* value) {
        if (value != nullptr) {
            field = *value;
            applied = true;
        }
    };
    for (const auto& setting : settings) {
        const auto* flag = std::get_if<bool>(&setting.value);
        const auto* text = std::get_if<std::string>(&setting.value);
        switch (setting.kind) {
        case MediaSettingKind::MicroOn:
            apply(args.microOn, withCall ? flag : nullptr);
            break;
        case MediaSettingKind::CameraOn:
            apply(args.cameraOn, withCall ? flag : nullptr);
            break;
        case MediaSettingKind::ScreencastOn:
            apply(args.screencastOn, withCall ? flag : nullptr);
            break;
        case MediaSettingKind::Micro:
            apply(args.targetMicro, text);
            break;
        case MediaSettingKind::Camera:
            apply(args.targetCamera, text);
            break;
        case MediaSettingKind::Speaker:
            apply(args.targetSpeaker, text);
            break;
        case MediaSettingKind::Display:
            apply(args.targetDisplay, text);
            break;
        case MediaSettingKind::DisplayMode:
            if (const auto* mode = std::get_if<OvTypes::Calls::DisplayMode>(&setting.value)) {
                args.displayMode = toSdk(*mode);
                applied = true;
            }
            break;
        case MediaSettingKind::VolumeLevel:
            apply(args.volumeLevel, std::get_if<unsigned int>(&setting.value));
            break;
        }
    }
    if (!applied) {
        return -1;
    }
    logMediaRequest("changeMediaSettings", args);
    const auto id = m_client->changeMediaSettings(
        std::move(args), logFailedAnswer<calls::sdk::ChangeMediaSettingsResponse>("changeMediaSettings failed: {}"));
    if (id == 0) {
        return -1;
    }
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "changeMediaSettings", "sent changeMediaSettings to SDK");
    return gsl::narrow<std::int64_t>(id);
}

void CallController::sendDiagnosticsReport(std::optional<std::string> text,
                                           std::optional<std::vector<std::variant<RegexCollectorSpec>>> collectors)
{
    calls::sdk::SendDiagnosticsReportArgs args;
    if (text && !text->empty()) {
        args.text = std::move(*text);
    }
    args.reportType = 0;
    if (collectors) {
        std::vector<calls::sdk::CollectorSpec> specs;
        specs.reserve(collectors->size());
        for (const auto& collector : *collectors) {
            const auto& regex = std::get<RegexCollectorSpec>(collector);
            specs.emplace_back(std::in_place_index<1>,
                               calls::sdk::RegexCollectorSpec{regex.name, regex.directory, regex.pattern});
        }
        args.additionalCollectors = std::move(specs);
    }
    m_client->sendDiagnosticsReport(
        std::move(args), logFailedAnswer<calls::sdk::SendDiagnosticsReportResponse>("sendDiagnosticsReport failed: {}"));
    CALLS_LOG(Logger::Severity::Info, kCategory, kSource, "sendDiagnosticsReport", "sent sendDiagnosticsReport to SDK");
}

void CallController::pushSettings(OvTypes::ContactId userId, std::string config, std::function<void(OperationResult)> callback)
{
    // Not const: the answer moves its copy into the calls-thread step, which releases it there.
    auto result = std::make_shared<Utilities::OnceCallback<OperationResult>>(
        std::move(callback), OperationResult{OperationResult::ServiceError, 0, -1});
    calls::sdk::PushConfigArgs args;
    args.ownerId = toSdkUserId(userId);
    args.config = std::move(config);
    // The answer holds no reference to the controller, so it reaches the messenger after it is gone.
    const auto id = m_client->pushConfig(
        std::move(args),
        inCallsThreadCallback<calls::sdk::PushConfigResponse>([result](const calls::sdk::PushConfigResponse& response) {
            if (response.apiError != calls::sdk::result::Success) {
                CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()",
                          "Calls SDK PushConfig failed! error code = {}", response.errorCode.value_or(0));
                result->invoke(OperationResult{OperationResult::ServiceError, 0, -1});
            } else {
                result->invoke(OperationResult{OperationResult::Success, 0, -1});
            }
        }));
    if (id != 0) {
        result->setDefault(OperationResult{OperationResult::Success, gsl::narrow<std::int64_t>(id), -1});
    }
}

void CallController::requestInternalParams(Utilities::Flags<Capability> capabilities, std::function<void(std::string)> callback)
{
    // Not const: the answer moves its copy into the calls-thread step, which releases it there.
    auto result = std::make_shared<Utilities::OnceCallback<std::string>>(std::move(callback), std::string{});
    calls::sdk::GetInternalParamsArgs args;
    args.appKey = std::string(m_constants->appKey());
    args.supportsAddParticipant = capabilities.test(Capability::AddParticipant);
    args.supportsP2PRelay = capabilities.test(Capability::P2PRelay);
    args.supportsWaitForAdmin = capabilities.test(Capability::WaitForAdmin);
    args.supportsHold = capabilities.test(Capability::Hold);
    m_client->getInternalParams(std::move(args),
                                inCallsThreadCallback<calls::sdk::GetInternalParamsResponse>(
                                    [result](const calls::sdk::GetInternalParamsResponse& response) {
                                        if (response.apiError == calls::sdk::result::Success) {
                                            result->invoke(response.internalParams);
                                            return;
                                        }
                                        CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()",
                                                  "Response internal params has been failed with error ({}), error code = {}",
                                                  response.apiError,
                                                  response.errorCode ? std::to_string(*response.errorCode) : "N/A");
                                    }));
}

} // namespace Calls::Native
