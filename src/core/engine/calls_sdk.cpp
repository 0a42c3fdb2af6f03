#include "core/engine/calls_sdk_facade.h"

#include "core/exec/task_executor.h"
#include "core/exec/task_queue.h"
#include "core/signaling/enums.h"

#include <rtc_base/ssl_adapter.h>

#include <memory>

namespace calls {

void CallsSDK::createCommonExecutor(foundation::execution::ExecutionContextManagerSPtr executionContextManager)
{
    if (!executionContextManager) {
        CALLS_ASSERT_MSG(executionContextManager != nullptr, "bad execution context manager");
        return;
    }
    std::shared_ptr<webrtc::TaskQueueFactory> factory =
        tasks::createTaskQueueFactoryOnTopOfSharedThreadPool(std::move(executionContextManager));
    common::TaskExecutor::createInstance(std::move(factory));
}

namespace facade_detail {

void initializeSsl()
{
    // Process-wide and idempotent in WebRTC; its result only says whether OpenSSL came up.
    if (!rtc::InitializeSSL())
        spdlog::error("WebRTC's SSL initialisation failed");
}

void cleanupSsl() { rtc::CleanupSSL(); }

std::string_view onOff(bool flag) { return flag ? "ON" : "OFF"; }

std::string_view hangupReasonName(signaling::HangupReason reason)
{
    const auto& names = meta::EnumTexts<signaling::HangupReason>::names;
    const auto index = static_cast<std::size_t>(reason);
    return index < std::size(names) ? std::string_view(names[index]) : std::string_view("UNKNOWN");
}

std::string addParticipantsLine(const std::vector<std::string>& externalIds)
{
    if (externalIds.size() == 1)
        return fmt::format("User calls USER #{}", externalIds.front());
    return fmt::format("User calls {} USERs", externalIds.size());
}

} // namespace facade_detail

} // namespace calls
