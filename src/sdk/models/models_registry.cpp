#include "sdk/models/models_registry.h"

#include <QDebug>

#include <stdexcept>
#include <string>

#include "foundation/assert.h"

namespace Models {

namespace {

// Getters must not hand out a reference to a missing member: after the report they throw.
[[noreturn]] void missingMember(const char* member)
{
    throw std::logic_error(std::string("Models::ModelsRegistry: ") + member + " is missing");
}

} // namespace

void CommonStateModel::setActiveCall(SDK::CallId callId)
{
    m_activeCallId = std::move(callId);
    Q_EMIT gotActiveCallChanged(m_activeCallId);
}

ModelsRegistry::ModelsRegistry(std_utils::SinglePtr<SDK::SDKConfig> config,
                               std::shared_ptr<account::AccountManager> accountManager, std::unique_ptr<ApiAdapter> apiAdapter,
                               std::shared_ptr<void> optionalHandle)
    : m_config(std::move(config))
    , m_accountManager(std::move(accountManager))
    , m_apiAdapter(std::move(apiAdapter))
    , m_optionalHandle(std::move(optionalHandle))
{
    setObjectName(QStringLiteral("ModelsRegistry"));
    setModelsRegistry(this);
}

ModelsRegistry::~ModelsRegistry()
{
    m_callStorage = nullptr;
    withdrawModelsRegistry(this);
}

void ModelsRegistry::init(SDK::SDKCallbacks callbacks)
{
    m_sdkCallbacks = std::move(callbacks);
    m_callStorage = std_utils::makeSingle<CallStorage>();
}

void ModelsRegistry::deinit() { m_callStorage = nullptr; }

ModelsRegistry& ModelsRegistry::instance() { return getModelsRegistryRef(); }

ApiAdapter& ModelsRegistry::getApiAdapterRef() { return const_cast<ApiAdapter&>(std::as_const(*this).getApiAdapterRef()); }

const ApiAdapter& ModelsRegistry::getApiAdapterRef() const
{
    if (!m_apiAdapter) {
        CALLS_ASSERT(m_apiAdapter);
        missingMember("m_apiAdapter");
    }
    return *m_apiAdapter;
}

CallStorage& ModelsRegistry::getCallStorageRef() { return const_cast<CallStorage&>(std::as_const(*this).getCallStorageRef()); }

const CallStorage& ModelsRegistry::getCallStorageRef() const
{
    if (!m_callStorage) {
        CALLS_ASSERT(m_callStorage);
        missingMember("m_callStorage");
    }
    return *m_callStorage;
}

const SDK::SDKCallbacks& ModelsRegistry::getSDKCallbacksRef() const
{
    if (!m_sdkCallbacks) {
        CALLS_ASSERT_MSG(m_sdkCallbacks, "SDK Callbacks must be alive");
        missingMember("m_sdkCallbacks");
    }
    return *m_sdkCallbacks;
}

QString ModelsRegistry::getCapabilities() const
{
    SDK::CapabilityFlags flags;
    flags.base = true;
    if (m_config) {
        flags.p2pRelay = m_config->p2pRelayAllowed;
        flags.waitForAdmin = m_config->waitForAdminEnabled;
        flags.hold = m_config->holdEnabled;
    }
    return SDK::capabilitiesText(flags);
}

} // namespace Models
