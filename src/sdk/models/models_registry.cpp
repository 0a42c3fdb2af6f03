#include "sdk/models/models_registry.h"

#include <QDebug>

#include <algorithm>

#include "foundation/assert.h"

namespace Models {

namespace {

const SDK::SDKCallbacks& emptyCallbacks()
{
    static const SDK::SDKCallbacks callbacks;
    return callbacks;
}

} // namespace

std::vector<CallStorage::Entry>::const_iterator CallStorage::find(const SDK::CallId& callId) const
{
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.callId == callId; });
}

bool CallStorage::hasCallModel(const SDK::CallId& callId) const { return find(callId) != m_entries.end(); }

CallModel& CallStorage::getCallModelRefByCallId(const SDK::CallId& callId)
{
    return const_cast<CallModel&>(std::as_const(*this).getCallModelRefByCallId(callId));
}

const CallModel& CallStorage::getCallModelRefByCallId(const SDK::CallId& callId) const
{
    auto found = find(callId);
    CALLS_ASSERT(hasAnyCallModel());
    if (found == m_entries.end()) {
        // Callers check first; a reference cannot be formed otherwise.
        CALLS_ASSERT_MSG(false, "Expected existing CallModel");
        std::abort();
    }
    return *found->model;
}

CallModel* CallStorage::findCallModelByTicket(const SDK::CallConnectionTicket& ticket) const
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.ticket == ticket; });
    return found == m_entries.end() ? nullptr : found->model.data();
}

void CallStorage::addCallModel(const SDK::CallId& callId, QSharedPointer<CallModel> model, SDK::CallConnectionTicket ticket)
{
    auto found = find(callId);
    if (found != m_entries.end()) {
        qWarning() << "CallStorage::addCallModel(): replaces the call model of" << callId;
        m_entries.erase(found);
    }
    m_entries.push_back(Entry{callId, std::move(model), ticket});
}

void CallStorage::removeCallModel(const SDK::CallId& callId)
{
    auto found = find(callId);
    if (found != m_entries.end()) {
        m_entries.erase(found);
    }
}

SDK::CallId CallStorage::getFirstCallId() const { return m_entries.empty() ? SDK::CallId() : m_entries.front().callId; }

void CallStorage::deinit()
{
    qInfo() << "CallStorage::deinit()";
    // A model's deinit may reach the storage again; work on what was stored when this began.
    std::vector<Entry> entries;
    entries.swap(m_entries);
    for (Entry& entry : entries) {
        entry.model->deinit();
    }
}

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
        std::abort();
    }
    return *m_apiAdapter;
}

CallStorage& ModelsRegistry::getCallStorageRef() { return const_cast<CallStorage&>(std::as_const(*this).getCallStorageRef()); }

const CallStorage& ModelsRegistry::getCallStorageRef() const
{
    if (!m_callStorage) {
        CALLS_ASSERT(m_callStorage);
        std::abort();
    }
    return *m_callStorage;
}

const SDK::SDKCallbacks& ModelsRegistry::getSDKCallbacksRef() const
{
    if (!m_sdkCallbacks) {
        CALLS_ASSERT_MSG(m_sdkCallbacks, "SDK Callbacks must be alive");
        return emptyCallbacks();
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
