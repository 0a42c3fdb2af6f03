#pragma once

#include "ipc/ipc_server_adapter.h"

// Stands in for the messenger link while the program is built without an RPC server: it serves
// nothing, says so when started, and drops every notification.
class UnavailableIpcServerAdapter final : public IpcServerAdapter {
    Q_OBJECT

public:
    void start() override;
    void stop() override;
};
