#pragma once

#include <memory>
#include <string>

#include "ipc/ipc_server_adapter.h"
#include "sdk/contracts/fast_call_hanguper.h"

namespace SDK {

// Hangs a call up through the messenger: one notification, no answer awaited. Main thread only.
class FastCallHanguperImpl final : public FastCallHanguper {
public:
    explicit FastCallHanguperImpl(std::shared_ptr<IpcServerAdapter> ipcServerAdapter);

    void rip(const QString& callId, calls::signaling::HangupReason reason) override;

    // The reason as the messenger reads it; reasons it has no word for are failures.
    static std::string reasonText(calls::signaling::HangupReason reason);

private:
    std::shared_ptr<IpcServerAdapter> m_ipcServerAdapter;
};

} // namespace SDK
