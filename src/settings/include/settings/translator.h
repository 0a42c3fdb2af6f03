#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <string_view>

#include "foundation/not_nullable_ptr.h"
#include "foundation/view_interactor.h"
#include "settings/app_locale.h"

class QQmlEngine;
class QTranslator;

namespace Utils {

class ITranslator {
public:
    virtual ~ITranslator() = default;
    virtual void selectLanguage(QStringView language) = 0;
};

// Switches the QML interface to the catalogue ":/translations/<locale code>.qm" and the matching
// default QLocale. A UI-thread object.
class Translator : public Utilities::Ui::GuardedQObject<ITranslator, QObject> {
    Q_OBJECT

public:
    // Throws Utilities::CheckException for a null engine.
    explicit Translator(QQmlEngine* engine);

    Q_INVOKABLE void selectLanguage(QStringView language) override;

Q_SIGNALS:
    void languageChanged(const QString& language);

private:
    QTranslator* m_translator;
    QQmlEngine* m_engine;
    QString m_language;
    QLocale m_locale;
};

class ITranslatorPresenter {
public:
    virtual ~ITranslatorPresenter() = default;
};

using TranslatorInteractor = Utilities::Ui::IViewInteractor<ITranslator>;

// Follows the application locale and has the translator switch on the UI thread.
class TranslatorPresenter final : public ITranslatorPresenter, public AppLocale::IObserver {
public:
    // Throws Utilities::CheckException for a null interactor.
    explicit TranslatorPresenter(std::unique_ptr<TranslatorInteractor> interactor);

    void onAppLocale(std::string_view locale) override;

private:
    Utilities::NotNullablePtr<std::unique_ptr<TranslatorInteractor>> m_interactor;
};

// Subscribes a presenter over the translator to the locale subscriber; the subscriber holds it
// weakly, so the caller keeps it. On the UI thread the current language is selected before this
// returns.
std::shared_ptr<ITranslatorPresenter> createTranslatorPresenter(Utilities::Ui::GuardedQObject<ITranslator, QObject>* view,
                                                                const std::shared_ptr<AppLocale::ISubscriber>& subscriber);

} // namespace Utils
