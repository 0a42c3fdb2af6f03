#pragma once

#include "tool_http/connection_limits.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rudiv::reportserver {

struct ReportServerOptions {
    // PEM texts of the TLS certificate chain and its private key.
    std::string certificateChain;
    std::string privateKey;
    // Ports on 127.0.0.1; 0 picks a free one.
    std::uint16_t reportPort = 0;
    std::uint16_t controlPort = 0;
    toolhttp::ConnectionLimits limits;
    // The most a gzipped part may unpack to.
    std::size_t unpackLimit = 64 * 1024 * 1024;
    // Journal entries kept; older ones are dropped, their numbers stay taken.
    std::size_t journalLimit = 1000;
};

// The local stand-in of the reporting service: every request over HTTPS is journaled (query, user
// agent, JSON body, multipart parts gunzipped, the entry names of zip archives) and answered as the test scripted it on the plain
// HTTP control port:
//   GET    /journal?since=N  -> {"entries": [...]} (entries after number N)
//   POST   /answers {"kind", "status"?, "body"?, "count"?, "path"?} -> {"queued": n}
//          kind "json": status (200) with body (any JSON value, default {}); "html": status (503)
//          with an HTML page; "garbage": status (200) with bytes that are no JSON; "stall": no
//          answer until the connection's time runs out; "reset": a TCP reset. count (1) requests
//          whose path begins with path ("") take it, in the order scripted.
//   DELETE /answers          -> {"dropped": n}
// Without a script a request is answered 200 "{}"; a body that cannot be read is answered 400.
class ReportServer {
public:
    // Binds both ports; throws when a port or the TLS material cannot be used.
    explicit ReportServer(const ReportServerOptions& options);
    ~ReportServer();

    // {"report":..,"control":..}
    std::string portsJson() const;

    // Serves on the calling thread until stop().
    void run();
    // Callable from any thread.
    void stop();
    // SIGINT and SIGTERM stop the server.
    void stopOnTerminationSignals();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rudiv::reportserver
