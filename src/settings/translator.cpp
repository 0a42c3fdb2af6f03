#include "settings/translator.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTranslator>

#include "foundation/check_exception.h"
#include "settings/app_languages.h"
#include "settings_log.h"

namespace Utils {

Translator::Translator(QQmlEngine* engine)
    : m_translator(new QTranslator(this))
    , m_engine(engine)
{
    if (m_engine == nullptr) {
        throw Utilities::CheckException("QQmlEngine for translator is null");
    }
}

void Translator::selectLanguage(QStringView language)
{
    if (language == m_language) {
        return;
    }
    if (!m_translator->load(language.toString(), QStringLiteral(":/translations"))) {
        SETTINGS_LOG(Logger::Severity::Error, "Translator", "Failed to load translation file, falling back to English");
    }
    m_language = language.toString();

    const QByteArray code = m_language.toUtf8();
    const auto row = AppSettings::languageByLocale(std::string_view(code.constData(), static_cast<std::size_t>(code.size())));
    const QString qtLocale =
        row ? QString::fromUtf8(row->qtLocale.data(), static_cast<qsizetype>(row->qtLocale.size())) : QStringLiteral("en_US");
    m_locale = QLocale(qtLocale);
    QLocale::setDefault(m_locale);

    QCoreApplication::installTranslator(m_translator);
    m_engine->retranslate();
    Q_EMIT languageChanged(m_language);
}

TranslatorPresenter::TranslatorPresenter(std::unique_ptr<TranslatorInteractor> interactor)
    : m_interactor(std::move(interactor))
{
}

void TranslatorPresenter::onAppLocale(std::string_view locale)
{
    const QString language = QString::fromUtf8(locale.data(), static_cast<qsizetype>(locale.size()));
    m_interactor->safeInvoke([language](ITranslator* translator) { translator->selectLanguage(language); });
}

std::shared_ptr<ITranslatorPresenter> createTranslatorPresenter(Utilities::Ui::GuardedQObject<ITranslator, QObject>* view,
                                                                const std::shared_ptr<AppLocale::ISubscriber>& subscriber)
{
    if (!subscriber) {
        throw Utilities::CheckException("subscriber is null");
    }
    auto interactor = std::make_unique<Utilities::Ui::QtViewInteractor<ITranslator, QObject>>(view);
    auto presenter = std::make_shared<TranslatorPresenter>(std::move(interactor));
    subscriber->addObserver(presenter);
    return presenter;
}

} // namespace Utils
