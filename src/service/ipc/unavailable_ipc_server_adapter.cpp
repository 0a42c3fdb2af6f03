#include "ipc/unavailable_ipc_server_adapter.h"

#include <QDebug>

void UnavailableIpcServerAdapter::start()
{
    qCritical() << "IpcServerAdapter::start(): the messenger RPC server is not available in this build;"
                << "no request can reach the service";
}

void UnavailableIpcServerAdapter::stop()
{
    qInfo() << "IpcServerAdapter::stop(): nothing to stop";
}
