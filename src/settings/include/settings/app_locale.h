#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "foundation/not_nullable_ptr.h"
#include "foundation/observer_storage.h"
#include "settings/app_settings.h"

// The interface language of the messenger components: a locale code of the languages table.
namespace AppLocale {

class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void onAppLocale(std::string_view locale) = 0;
};

class IReader {
public:
    virtual ~IReader() = default;
    virtual std::string getAppLocale() const = 0;
};

class IWriter {
public:
    virtual ~IWriter() = default;
    virtual void setAppLocale(std::string_view locale) = 0;
};

class ISubscriber {
public:
    virtual ~ISubscriber() = default;
    // Calls the observer at once with the current locale, then keeps it (weakly).
    virtual void addObserver(std::weak_ptr<IObserver> observer) = 0;
    virtual void removeObserver(std::weak_ptr<IObserver> observer) = 0;
};

class IProvider : public IReader, public IWriter, public ISubscriber {};

using SettingsReaderPtr = std::shared_ptr<AppSettings::IAppSettingsReader>;
using SettingsWriterPtr = std::shared_ptr<AppSettings::IAppSettingsWriter>;

// Starts from the remembered language or the system's, remembers every choice in the application
// settings and tells the observers. Any thread may call it.
class Provider final : public IProvider {
public:
    // The system language source answers with a two-letter code; the desktop's by default.
    Provider(SettingsReaderPtr reader, SettingsWriterPtr writer, std::function<std::string()> systemLanguage = {});

    std::string getAppLocale() const override;
    void setAppLocale(std::string_view locale) override;
    void addObserver(std::weak_ptr<IObserver> observer) override;
    void removeObserver(std::weak_ptr<IObserver> observer) override;

    void init();

private:
    std::string readSystemLocale() const;
    void makeCurrent(std::string_view locale);

    Utilities::NotNullablePtr<SettingsReaderPtr> m_reader;
    Utilities::NotNullablePtr<SettingsWriterPtr> m_writer;
    Utilities::BaseObserverStorage<IObserver> m_observers;
    mutable std::shared_mutex m_localeMutex;
    std::shared_ptr<std::string> m_locale;
    std::function<std::string()> m_systemLanguage;
};

// A provider over the application settings, initialised.
std::shared_ptr<IProvider> createProvider(SettingsReaderPtr reader, SettingsWriterPtr writer);

} // namespace AppLocale
