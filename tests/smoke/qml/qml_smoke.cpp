// A Qt Quick Controls scene loaded from resources, driven by synthetic mouse input, offscreen.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class QmlScene : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The software scene graph needs no GPU or GL context, which test machines may lack.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        static int argc = 1;
        static char name[] = "qml_smoke";
        static char* argv[] = {name, nullptr};
        s_app = std::make_unique<QGuiApplication>(argc, argv);
    }

    static void TearDownTestSuite() { s_app.reset(); }

    void SetUp() override
    {
        QObject::connect(&m_engine, &QQmlApplicationEngine::warnings, [this](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                m_warnings << warning.toString();
        });
        m_engine.load(QUrl(QStringLiteral("qrc:/smoke/scene.qml")));
        ASSERT_EQ(m_engine.rootObjects().size(), 1) << m_warnings.join('\n').toStdString();
        m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().constFirst());
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        m_button = m_window->findChild<QQuickItem*>(QStringLiteral("counter"));
        ASSERT_NE(m_button, nullptr);
        ASSERT_GT(m_button->width(), 0);
    }

    void TearDown() override { EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString(); }

    void clickAt(QPointF scenePosition) { QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, scenePosition.toPoint()); }

    QPointF buttonCentre() const { return m_button->mapToScene(QPointF(m_button->width() / 2, m_button->height() / 2)); }

    int presses() const { return m_window->property("presses").toInt(); }
    QString buttonText() const { return m_button->property("text").toString(); }

    static inline std::unique_ptr<QGuiApplication> s_app;
    QStringList m_warnings;
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    QQuickItem* m_button = nullptr;
};

TEST_F(QmlScene, ClicksOnTheButtonRunItsHandler)
{
    ASSERT_EQ(presses(), 0);
    ASSERT_EQ(buttonText(), QStringLiteral("Start"));

    clickAt(buttonCentre());
    EXPECT_EQ(presses(), 1);
    EXPECT_EQ(buttonText(), QStringLiteral("Pressed 1"));

    clickAt(buttonCentre());
    EXPECT_EQ(presses(), 2);
    EXPECT_EQ(buttonText(), QStringLiteral("Pressed 2"));
}

TEST_F(QmlScene, ClickBesideTheButtonChangesNothing)
{
    const QPointF corner(2, 2);
    ASSERT_FALSE(m_button->contains(m_button->mapFromScene(corner)));

    clickAt(corner);

    EXPECT_EQ(presses(), 0);
    EXPECT_EQ(buttonText(), QStringLiteral("Start"));
}

} // namespace
