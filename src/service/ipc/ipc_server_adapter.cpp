#include "ipc/ipc_server_adapter.h"

IpcServerAdapter::~IpcServerAdapter() = default;
