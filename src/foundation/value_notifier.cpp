#include "foundation/value_notifier.h"

#include <QPointer>

namespace ui_utils {

void ObservedValueManager::set(const std::any& value)
{
    m_value = value;
    notify();
}

void ObservedValueManager::reset()
{
    m_value.reset();
    notify();
}

void ObservedValueManager::setOnChanged(std::function<void()> callback) { m_onChanged = std::move(callback); }

void ObservedValueManager::notify() const
{
    if (m_onChanged) {
        m_onChanged();
    }
}

ValueNotifier::ValueNotifier()
    : QObject(nullptr)
{
    setObjectName(QStringLiteral("ValueNotifier"));
}

ValueObserver::ValueObserver(ObservedValueManager& manager)
    : m_manager(&manager)
{
    setObjectName(QStringLiteral("ValueObserver"));
    // The manager keeps the callback after this observer is gone; the guarded pointer makes such a
    // late change a no-op instead of a call on a destroyed object.
    manager.setOnChanged([self = QPointer<ValueObserver>(this)] {
        if (self) {
            Q_EMIT self->gotOwnerChanged();
        }
    });
}

const std::any& ValueObserver::value() const
{
    static const std::any empty;
    return m_manager ? m_manager->value() : empty;
}

} // namespace ui_utils

#include "foundation/moc_value_notifier.cpp"
