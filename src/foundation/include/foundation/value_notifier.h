#pragma once

#include <QObject>
#include <any>
#include <functional>

namespace ui_utils {

// One value of any type and one callback that hears every change. Not thread-safe: the value
// belongs to the thread of the model that owns it.
class ObservedValueManager {
public:
    ObservedValueManager() = default;

    // Replaces the value, then calls the change callback (also when nothing changed).
    void set(const std::any& value);
    // Empties the value, then calls the change callback (also when it was empty already).
    void reset();
    // Takes the callback over; the previous one is dropped without being called.
    void setOnChanged(std::function<void()> callback);

    const std::any& value() const { return m_value; }

private:
    void notify() const;

    std::any m_value;
    std::function<void()> m_onChanged;
};

class ValueNotifier : public QObject {
    Q_OBJECT

public:
    ValueNotifier();

Q_SIGNALS:
    void gotOwnerChanged();
};

// Turns the changes of one ObservedValueManager into gotOwnerChanged(). A manager notifies only
// the observer attached last, and must not change after that observer is gone.
class ValueObserver : public ValueNotifier {
public:
    ValueObserver() = default;
    explicit ValueObserver(ObservedValueManager& manager);

    // The manager's value; an empty value when attached to nothing.
    const std::any& value() const;

private:
    ObservedValueManager* m_manager = nullptr;
};

} // namespace ui_utils
