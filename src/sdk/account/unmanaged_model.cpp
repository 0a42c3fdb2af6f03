#include "sdk/account/unmanaged_model.h"

#include "foundation/assert.h"

namespace account {

namespace {
// Main thread only, like the models themselves.
ModelId g_lastModelId = 0;
} // namespace

UnmanagedModelBase::UnmanagedModelBase(UnmanagedContainer* container)
    : QObject(nullptr)
    , m_id(++g_lastModelId)
{
    CALLS_ASSERT(container);
    if (container) {
        container->registerModel(this);
    }
}

UnmanagedModelBase::~UnmanagedModelBase() { Q_EMIT gotDeleted(m_id); }

void UnmanagedModelBase::deactivate()
{
    QObject::disconnect(this, nullptr, this, nullptr);
    m_active = false;
}

} // namespace account
