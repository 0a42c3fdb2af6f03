#include "ipc/ipc_server_adapter_impl.h"

#include <QDebug>

#include <functional>
#include <string>

#include "ipc/ipc_event_handlers.h"
#include "ipc/ipc_notification_forwarding.h"
#include "rpc/bootstrap.h"
#include "rpc/server.h"

namespace {

[[noreturn]] void refuse(const QString& reason)
{
    qCritical().noquote() << "Failed to create the RPC server:" << reason;
    throw IpcServerCreationError(reason.toStdString());
}

// Fills the server's and the bootstrap client's TLS material; refuses a link that would end up
// without authentication.
void applyTlsMaterial(const std::optional<calls::sdk::TlsMaterial>& material, calls::sdk::Config& server,
                      calls::sdk::Config& bootstrap)
{
    if (!material) {
        refuse(QStringLiteral("no TLS material for the messenger link and no plaintext link requested"));
    }
    if (!material->hasServerMaterial()) {
        refuse(QStringLiteral("the TLS material of the messenger link lacks the root certificate or the server's "
                              "certificate or key"));
    }
    server.rootCertificate = material->rootCertificate;
    server.certificate = material->serverCertificate;
    server.privateKey = material->serverKey;
    bootstrap.rootCertificate = material->rootCertificate;
    bootstrap.certificate = material->clientCertificate;
    bootstrap.privateKey = material->clientKey;
}

template <class Event>
void subscribeOne(calls::sdk::Server& server, IpcServerAdapter& adapter)
{
    server.subscribe(std::function<void(const Event&)>([&adapter](const Event& event) { IpcEvents::handle(adapter, event); }));
}

template <class... Events>
void subscribeAll(calls::sdk::Server& server, IpcServerAdapter& adapter)
{
    (subscribeOne<Events>(server, adapter), ...);
}

} // namespace

IpcServerAdapterImpl::IpcServerAdapterImpl(std::uint16_t port, bool bootstrapping, bool disableSSL,
                                           const std::optional<calls::sdk::TlsMaterial>& material)
{
    calls::sdk::setLogLevel(calls::sdk::LogLevel::Debug);
    calls::sdk::setLogWriter(&IpcServerAdapterImpl::writeLibraryLine);

    calls::sdk::Config config;
    config.host = "localhost";
    config.port = bootstrapping ? 0 : port;
    config.plaintext = disableSSL;
    calls::sdk::Config bootstrapConfig = config;
    bootstrapConfig.port = port;
    if (!disableSSL) {
        applyTlsMaterial(material, config, bootstrapConfig);
    }

    try {
        m_server = std::make_unique<calls::sdk::Server>(config);
        if (bootstrapping) {
            m_bootstrapClient = std::make_unique<calls::sdk::BootstrapClient>(bootstrapConfig);
        }
    } catch (const std::runtime_error& error) {
        refuse(QString::fromStdString(error.what()));
    }

    subscribeForIpcServerEventsWithSignalsForApp();
    forwardAppNotificationsToIpcServer();
}

IpcServerAdapterImpl::~IpcServerAdapterImpl()
{
    // No forwarding may reach the server while it goes.
    disconnect(this, nullptr, this, nullptr);
    m_bootstrapClient.reset();
    m_server.reset();
}

void IpcServerAdapterImpl::subscribeForIpcServerEventsWithSignalsForApp()
{
    using namespace calls::sdk;
    subscribeAll<GetInternalParamsRequestEvent, LoginRequestEvent, LogoutRequestEvent, NewCallRequestEvent,
                 ChangeCallWindowRequestEvent, ChangeMyMediaRequestEvent, ChangeMediaSettingsRequestEvent,
                 ChangeVisiblePageRequestEvent, ChangeHandStateRequestEvent, ChangeViewModeRequestEvent, HoldCallRequestEvent,
                 ResumeCallRequestEvent, EndCallRequestEvent, ProcessIncomingCallRequestEvent, ConfigEvent, CallMetadataEvent,
                 CallTokenDataEvent, UsersInfoDataEvent, UsersAvatarsDataEvent, ContactListPageDataEvent,
                 ContactListPageErrorDataEvent, ContactListClosedDataEvent, SendDiagnosticsReportRequestEvent>(*m_server, *this);
}

void IpcServerAdapterImpl::forwardAppNotificationsToIpcServer() { IpcNotifications::forward(*this, *m_server); }

void IpcServerAdapterImpl::start()
{
    m_server->start();
    if (!m_bootstrapClient) {
        return;
    }
    m_bootstrapClient->start();
    m_bootstrapClient->discover({m_server->getPort()}, [](const calls::sdk::DiscoverResponse& response) {
        // The words are written as quoted texts, as the debug stream writes any text.
        qInfo() << "DiscoverResponse:" << QString::fromLatin1(response.delivered ? "delivered" : "NOT delivered");
        qInfo() << "DiscoverResponse:" << QString::fromLatin1(response.accepted ? "accepted" : "NOT accepted");
        if (!response.delivered || !response.accepted) {
            qInfo() << "DiscoverResponse: errorCode ="
                    << (response.errorCode ? QString::number(*response.errorCode) : QStringLiteral("N/A"));
        }
    });
}

void IpcServerAdapterImpl::stop()
{
    m_server->stop();
    if (m_bootstrapClient) {
        m_bootstrapClient->stop();
    }
}

std::uint16_t IpcServerAdapterImpl::serverPort() const { return m_server->getPort(); }

void IpcServerAdapterImpl::writeLibraryLine(calls::sdk::LogLevel level, const std::string& message)
{
    const QString text = QString::fromStdString(message);
    switch (static_cast<int>(level)) {
    case 0:
        qCritical().noquote() << "[ipc]" << text;
        break;
    case 1:
        qWarning().noquote() << "[ipc]" << text;
        break;
    case 2:
        qInfo().noquote() << "[ipc]" << text;
        break;
    case 3:
    case 4:
        qDebug().noquote() << "[ipc]" << text;
        break;
    default:
        break;
    }
}
