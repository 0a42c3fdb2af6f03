#pragma once

namespace calls::sdk {
class Server;
} // namespace calls::sdk

class IpcServerAdapter;

namespace IpcNotifications {

// Connects every notify... signal of the adapter but notifyScreencastState to its operation of the
// server, with the adapter as context: whatever thread emits, the server is called on the adapter's
// thread, in emission order. The server must live as long as the adapter's connections.
void forward(IpcServerAdapter& adapter, calls::sdk::Server& server);

} // namespace IpcNotifications
