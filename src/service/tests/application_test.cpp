#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QQuickStyle>
#include <QResource>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "controller/service_components.h"
#include "foundation/assert.h"
#include "message_capture.h"

namespace {

// Each case builds the process's one application object itself, as the service does.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QCoreApplication::instance(), nullptr); }
    void TearDown() override
    {
        if (m_app) {
            QFontDatabase::removeAllApplicationFonts();
        }
        m_app.reset();
        if (m_fontSet) {
            QResource::unregisterResource(*m_fontSet);
        }
    }

    Zired::Application& makeApp()
    {
        m_app = std::make_unique<Zired::Application>(s_argc, s_argv);
        return *m_app;
    }

    // The service's fonts under ":/font/", made of system fonts by the build: "full" or "no_main".
    bool registerFontSet(const char* name)
    {
#ifdef RUDIV_TEST_FONTS_DIR
        const QString path = QStringLiteral(RUDIV_TEST_FONTS_DIR "/test_fonts_%1.rcc").arg(QString::fromLatin1(name));
        if (QResource::registerResource(path)) {
            m_fontSet = path;
            return true;
        }
#else
        static_cast<void>(name);
#endif
        return false;
    }

    // The families of the application fonts by id, in the order they were added.
    static QStringList applicationFontFamilies()
    {
        QStringList families;
        for (int id = 0; id < 64; ++id) {
            families << QFontDatabase::applicationFontFamilies(id);
        }
        return families;
    }

    static inline int s_argc = 1;
    static inline char s_name[] = "service_tests";
    static inline char* s_argv[] = {s_name, nullptr};

    std::unique_ptr<Zired::Application> m_app;
    std::optional<QString> m_fontSet;
};

TEST_F(ApplicationTest, AQuitEventIsSwallowedAndRunsTheHandler)
{
    Zired::Application& app = makeApp();
    int handled = 0;
    app.setQuitEventHandler([&handled] { ++handled; });

    for (int expected : {1, 2}) {
        QEvent quit(QEvent::Quit);
        EXPECT_TRUE(QCoreApplication::sendEvent(&app, &quit));
        EXPECT_FALSE(quit.isAccepted());
        EXPECT_EQ(handled, expected);
    }
}

TEST_F(ApplicationTest, AQuitWithoutAHandlerIsSwallowed)
{
    Zired::Application& app = makeApp();
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(&app, &quit));
    EXPECT_FALSE(quit.isAccepted());
}

TEST_F(ApplicationTest, QuittingNeitherEndsTheLoopNorClosesWindows)
{
    Zired::Application& app = makeApp();
    QWindow window;
    window.show();
    int handled = 0;
    app.setQuitEventHandler([&handled] { ++handled; });
    int handledBeforeExit = -1;
    bool visibleAfterQuit = false;
    QTimer::singleShot(0, &app, [&] {
        QCoreApplication::quit();
        QCoreApplication::quit();
        handledBeforeExit = handled;
        visibleAfterQuit = window.isVisible();
        QCoreApplication::exit(7);
    });
    MessageCapture messages;

    EXPECT_EQ(app.exec(), 7);
    EXPECT_EQ(handledBeforeExit, 2);
    EXPECT_TRUE(visibleAfterQuit);
    // Leaving the loop announces the end, which runs the handler once more.
    EXPECT_EQ(handled, 3);
    EXPECT_TRUE(messages.has(QtDebugMsg, QStringLiteral("Application is about to quit")));
}

TEST_F(ApplicationTest, TheHandlerCanBeReplaced)
{
    Zired::Application& app = makeApp();
    int first = 0;
    int second = 0;
    app.setQuitEventHandler([&first] { ++first; });
    app.setQuitEventHandler([&second] { ++second; });
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(&app, &quit);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(ApplicationTest, OtherEventsReachQt)
{
    Zired::Application& app = makeApp();
    int handled = 0;
    app.setQuitEventHandler([&handled] { ++handled; });
    bool ran = false;
    QTimer::singleShot(0, &app, [&] {
        ran = true;
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(app.exec(), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(handled, 1); // only the end of the loop
}

TEST_F(ApplicationTest, UsesTheBasicControlsStyle)
{
    makeApp();
    EXPECT_EQ(QQuickStyle::name(), QStringLiteral("Basic"));
}

TEST_F(ApplicationTest, LoadsTheServiceFontsAndUsesTheFirst)
{
    ASSERT_TRUE(registerFontSet("full"))
        << "the build made no font set: the system DejaVu fonts are missing (scripts/setup installs fonts-dejavu-core)";
    MessageCapture messages;
    makeApp();

    QStringList expected{QStringLiteral("DejaVu Serif")};
    for (int face = 0; face < 9; ++face) {
        expected << QStringLiteral("DejaVu Sans Mono");
    }
    EXPECT_EQ(applicationFontFamilies(), expected);
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_FALSE(messages.has(QtWarningMsg, QStringLiteral("Application: failed to load font")));
}

TEST_F(ApplicationTest, WithoutTheMainFontNoOtherFontIsTried)
{
    ASSERT_TRUE(registerFontSet("no_main"))
        << "the build made no font set: the system DejaVu fonts are missing (scripts/setup installs fonts-dejavu-core)";
    MessageCapture messages;
    makeApp();

    EXPECT_EQ(messages.all(QtWarningMsg).filter(QStringLiteral("Application: failed to load font")).size(), 1);
    EXPECT_TRUE(applicationFontFamilies().isEmpty());
    EXPECT_NE(QGuiApplication::font().family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST_F(ApplicationTest, WithoutAnyFontResourceTheDefaultFontStays)
{
    MessageCapture messages;
    makeApp();
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("Application: failed to load font")));
    EXPECT_TRUE(applicationFontFamilies().isEmpty());
}

TEST_F(ApplicationTest, TheProgramsComponentsMakeTheServiceApplication)
{
    auto components = Controllers::makeProductionComponents();
    std::unique_ptr<QApplication> app = components->createApplication(s_argc, s_argv);
    ASSERT_NE(qobject_cast<Zired::Application*>(app.get()), nullptr);
    int handled = 0;
    components->installQuitHandler(*app, [&handled] { ++handled; });

    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(app.get(), &quit));
    EXPECT_EQ(handled, 1);
    QFontDatabase::removeAllApplicationFonts();
}

struct StackTraceCase {
    const char* label;
    std::optional<const char*> value;
    bool withStack;
};

class AssertStackTraceTest : public ApplicationTest, public ::testing::WithParamInterface<StackTraceCase> {
protected:
    void TearDown() override
    {
        if (m_previous) {
            qputenv("CALLS_ENABLE_ASSERT_STACK_TRACE", *m_previous);
        } else {
            qunsetenv("CALLS_ENABLE_ASSERT_STACK_TRACE");
        }
        std_utils::assertStackTraceEnabled = m_switch;
        ApplicationTest::TearDown();
    }

    std::optional<QByteArray> m_previous = qEnvironmentVariableIsSet("CALLS_ENABLE_ASSERT_STACK_TRACE")
        ? std::optional(qgetenv("CALLS_ENABLE_ASSERT_STACK_TRACE"))
        : std::nullopt;
    bool m_switch = std_utils::assertStackTraceEnabled;
};

TEST_P(AssertStackTraceTest, TheEnvironmentSwitchesCallStacksInAssertionReports)
{
    const StackTraceCase& param = GetParam();
    if (param.value) {
        qputenv("CALLS_ENABLE_ASSERT_STACK_TRACE", *param.value);
    } else {
        qunsetenv("CALLS_ENABLE_ASSERT_STACK_TRACE");
    }
    // The opposite of what the application is to set, so that the application's setting shows.
    std_utils::assertStackTraceEnabled = !param.withStack;
    makeApp();
    EXPECT_EQ(std_utils::assertStackTraceEnabled, param.withStack);

    MessageCapture messages;
    const bool holds = false;
    CALLS_QT_ASSERT(holds);
    const QStringList reports = messages.all(QtCriticalMsg);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].contains(QStringLiteral("call stack")), param.withStack) << reports[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Values, AssertStackTraceTest,
                         ::testing::Values(StackTraceCase{"unset", std::nullopt, true}, StackTraceCase{"one", "1", true},
                                           StackTraceCase{"starts_with_one", "10", true}, StackTraceCase{"zero", "0", false},
                                           StackTraceCase{"yes", "yes", false}, StackTraceCase{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
