#include <gtest/gtest.h>

#include "controller_fakes.h"
#include "message_capture.h"

namespace {

using namespace ControllerFakes;

// The messenger's login and logout requests against the active account of the calls SDK.
class UserLoginTest : public ControllerTest {
protected:
    UserLoginTest()
    {
        fakes->presetAccounts = {{QStringLiteral("key-u1"), QStringLiteral("u1")}, {QStringLiteral("anon"), QStringLiteral("")}};
    }

    // Runs the controller with the user `active` signed in (none when empty) and records what the
    // messenger hears about users.
    void runWith(const QString& active, const std::function<void()>& requests)
    {
        if (!active.isEmpty()) {
            fakes->presetActiveKey = QStringLiteral("key-") + active;
        }
        run({"--rpc-plaintext"}, [&] {
            fakes->accounts->anonymous = {QStringLiteral("anon")};
            fakes->accounts->defaultKey = QStringLiteral("anon");
            QObject::connect(fakes->ipc, &IpcServerAdapter::notifyUserLoggedIn, [this](const auto& reqId, const QString& userId) {
                heard.push_back("in(" + text(reqId) + "," + userId.toStdString() + ")");
            });
            QObject::connect(fakes->ipc, &IpcServerAdapter::notifyUserLoggedOut,
                             [this](const auto& reqId, const QString& userId) {
                                 heard.push_back("out(" + text(reqId) + "," + userId.toStdString() + ")");
                             });
            journal.clear();
            requests();
            deliverQueued();
            finish();
        });
    }

    Journal heard;
    MessageCapture messages;
};

TEST_F(UserLoginTest, LoginWithoutTokenUsesThePlaceholderAndIsAnnouncedByTheAccountChange)
{
    runWith({}, [&] { Q_EMIT fakes->ipc->gotUserLogin(QStringLiteral("r1"), QStringLiteral("u2"), std::nullopt); });
    EXPECT_EQ(entriesStartingWith(journal, "accounts."), Journal{"accounts.login(u2,stub_grant)"});
    // The request's own id is never echoed.
    EXPECT_EQ(heard, Journal{"in(-,u2)"});
    // Call tokens are asked for on behalf of the new account, through the service's contracts.
    EXPECT_EQ(entriesStartingWith(journal, "sdk.resetCallAuthManager"), Journal{"sdk.resetCallAuthManager"});
}

TEST_F(UserLoginTest, UserTokenIsHandedOnAndCallTokenRefused)
{
    runWith({}, [&] {
        Q_EMIT fakes->ipc->gotUserLogin(QStringLiteral("r1"), QStringLiteral("u2"), SDK::ApiUserToken{QStringLiteral("t"), 1});
        Q_EMIT fakes->ipc->gotUserLogin(QStringLiteral("r2"), QStringLiteral("u3"), SDK::ApiUserToken{QStringLiteral("t3"), 0});
    });
    EXPECT_EQ(entriesStartingWith(journal, "accounts."), Journal{"accounts.login(u3,t3)"});
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("call token is not supported within this API flow")));
    EXPECT_EQ(heard, Journal{"in(-,u3)"});
}

TEST_F(UserLoginTest, RepeatedLoginAndForeignLogoutAreIgnoredWithAWarning)
{
    runWith(QStringLiteral("u1"), [&] {
        Q_EMIT fakes->ipc->gotUserLogin(QStringLiteral("r1"), QStringLiteral("u1"), std::nullopt);
        Q_EMIT fakes->ipc->gotUserLogout(QStringLiteral("r2"), QStringLiteral("u9"));
    });
    EXPECT_TRUE(entriesStartingWith(journal, "accounts.").empty());
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("user #u1 is already logged in, ignore")));
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("user #u9 is already logged out, ignore")));
}

TEST_F(UserLoginTest, ActiveUserReachesCrashReportingAndTheIntegration)
{
    fakes->integration = std::make_unique<JournalIntegration>(journal);
    runWith(QStringLiteral("u1"), [&] {
        Q_EMIT fakes->ipc->gotUserLogout(QStringLiteral("r1"), QStringLiteral("u1"));
        Q_EMIT fakes->ipc->gotUserLogin(QStringLiteral("r2"), QStringLiteral("u2"), std::nullopt);
    });
    const Journal expected{"integration.onUserLogout(u1)", "crash.setUserId(u2)", "integration.onUserLogin(u2)"};
    Journal seen;
    for (const auto& entry : journal) {
        if (entry.rfind("integration.onUser", 0) == 0 || entry.rfind("crash.", 0) == 0) {
            seen.push_back(entry);
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(UserLoginTest, WithoutCrashReportingTheUserIsStillAnnounced)
{
    fakes->crashReportingFails = true;
    fakes->integration = std::make_unique<JournalIntegration>(journal);
    runWith({}, [&] { Q_EMIT fakes->ipc->gotUserLogin(QStringLiteral("r1"), QStringLiteral("u2"), std::nullopt); });
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("Failed to init CrashHandler")));
    EXPECT_TRUE(entriesStartingWith(journal, "crash.").empty());
    EXPECT_EQ(heard, Journal{"in(-,u2)"});
    EXPECT_TRUE(contains(journal, "integration.onUserLogin(u2)"));
}

TEST_F(UserLoginTest, LogoutDeactivatesAndAnswersButTheAnonymousDefaultIsNotAnnounced)
{
    runWith(QStringLiteral("u1"), [&] { Q_EMIT fakes->ipc->gotUserLogout(QStringLiteral("r3"), QStringLiteral("u1")); });
    EXPECT_EQ(entriesStartingWith(journal, "accounts."), Journal{"accounts.deactivate"});
    EXPECT_EQ(heard, Journal{"out(r3,u1)"});
    // The anonymous default asks for no tokens of its own.
    EXPECT_TRUE(entriesStartingWith(journal, "sdk.resetCallAuthManager").empty());
}

} // namespace
