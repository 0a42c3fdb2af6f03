#include "app/application.h"

#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QQuickStyle>

#include <array>

#include "foundation/assert.h"

namespace Zired {

namespace {

// Added after the main face; a face that fails to load is simply missing.
constexpr std::array<const char*, 9> kOtherFonts = {
    ":/font/RobotoZIREDBold",   ":/font/RobotoZIREDItalic",       ":/font/RobotoZIREDBoldItalic",
    ":/font/RobotoZIREDMedium", ":/font/RobotoZIREDMediumItalic", ":/font/SFMonoZIRED",
    ":/font/SFMonoZIREDItalic", ":/font/SFMonoZIREDBold",         ":/font/SFMonoZIREDBoldItalic",
};

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    std_utils::isAssertStackTraceEnabled(std_utils::assertStackTraceEnabled);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    connect(this, &QCoreApplication::aboutToQuit, this, [this] {
        qDebug() << "Application is about to quit";
        runQuitHandler();
    });
    setApplicationFont();
}

Application::~Application() = default;

void Application::setQuitEventHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }

bool Application::event(QEvent* event)
{
    if (event->type() == QEvent::Quit) {
        event->ignore();
        runQuitHandler();
        return true;
    }
    return QApplication::event(event);
}

void Application::setApplicationFont()
{
    const int mainFontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/RobotoZIRED"));
    if (mainFontId == -1) {
        qWarning() << "Application: failed to load font";
        return;
    }
    for (const char* path : kOtherFonts) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(mainFontId);
    if (families.isEmpty()) {
        // A font file that Qt took but that names no family cannot be asked for by name.
        qWarning() << "Application: the main font names no family";
        return;
    }
    QGuiApplication::setFont(QFont(families.first()));
}

void Application::runQuitHandler()
{
    if (m_quitHandler) {
        m_quitHandler();
    }
}

} // namespace Zired
