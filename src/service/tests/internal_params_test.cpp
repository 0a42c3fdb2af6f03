#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "app/build_config.h"
#include "controller/internal_params.h"
#include "controller_fakes.h"
#include "ipc_link_fixture.h"
#include "message_capture.h"
#include "utils/locale.h"

namespace {

using namespace ControllerFakes;

std::string paramsText(const QString& deviceId, const QString& appKey, const QString& capabilities)
{
    return (QStringLiteral(R"({"protocolVersion":5,"platform":"DESKTOP","deviceId":")") + deviceId +
            QStringLiteral(R"(","sdkVersion":"26.33.0","clientAppKey":")") + appKey + QStringLiteral(R"(","capabilities":")") +
            capabilities + QStringLiteral("\"}"))
        .toStdString();
}

// What the service tells at start-up and on capability changes: the built-in key.
std::string builtInParams(const QString& capabilities)
{
    return paramsText(Utils::deviceId(), Config::DozovaApi::appKey().toString(), capabilities);
}

struct TextCase {
    const char* name;
    const char* capabilities;
    const char* appKey;
    const char* expectedKey;
};

class InternalParamsTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(InternalParamsTextTest, FillsTheFixedObjectInItsKeyOrder)
{
    const TextCase& param = GetParam();
    EXPECT_EQ(Controllers::buildInternalParamsJson(QString::fromUtf8(param.capabilities), QString::fromUtf8(param.appKey)),
              paramsText(Utils::deviceId(), QString::fromUtf8(param.expectedKey), QString::fromUtf8(param.capabilities)));
}

INSTANTIATE_TEST_SUITE_P(Cases, InternalParamsTextTest,
                         ::testing::Values(TextCase{"plain", "403F", "PMXRTQWVZLYJUKEOS", "PMXRTQWVZLYJUKEOS"},
                                           TextCase{"empty_key", "7C03F", "", ""},
                                           // One substitution of all values: a marker in a value is not filled again.
                                           TextCase{"marker_in_key", "4403F", "%4%2", "%4%2"},
                                           TextCase{"non_ascii_key", "403F", "ключ", "ключ"},
                                           // A quote or backslash stays inside its string.
                                           TextCase{"quote_in_key", "403F", R"(a"b\c)", R"(a\"b\\c)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InternalParamsText, StaysOneValidObjectWhateverTheDeviceIdHolds)
{
    const QString previous = Utils::deviceId();
    const QString odd = QStringLiteral("dev\"ice\\7\n");
    Utils::setDeviceId(odd);
    const std::string text = Controllers::buildInternalParamsJson(QStringLiteral("403F"), QStringLiteral("key"));
    Utils::setDeviceId(previous);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    const QJsonObject object = document.object();
    EXPECT_EQ(object.value(QStringLiteral("deviceId")).toString(), odd);
    EXPECT_EQ(object.value(QStringLiteral("protocolVersion")).toInt(), 5);
    EXPECT_EQ(object.keys().size(), 6);
    EXPECT_EQ(text.rfind(R"({"protocolVersion":5,"platform":"DESKTOP","deviceId":")", 0), 0u) << text;
}

class InternalParamsControllerTest : public ControllerTest {};

TEST_F(InternalParamsControllerTest, StartUpSendsHealthAndParametersBeforeTheServerStarts)
{
    run({"--rpc-plaintext", "--device-id", "device-from-messenger"}, [] { finish(); });

    const std::string expected =
        paramsText(QStringLiteral("device-from-messenger"), Config::DozovaApi::appKey().toString(), QStringLiteral("403F"));
    const Journal order{"notifyHealthy(true)", "notifyInternalParams(" + expected + ")", "ipc.start"};
    Journal seen;
    for (const auto& entry : journal) {
        if (contains(order, entry) || entry.rfind("notifyInternalParams(", 0) == 0) {
            seen.push_back(entry);
        }
    }
    EXPECT_EQ(seen, order);
}

struct RequestCase {
    const char* name;
    bool addParticipant;
    bool p2pRelay;
    bool waitForAdmin;
    bool hold;
    const char* askedFlags; // as the fake facade writes them: base, add, relay, wait, hold
};

class InternalParamsRequestTest : public ControllerTest, public ::testing::WithParamInterface<RequestCase> {};

// The answer is the three-part notification with the request's id, 200 and the request's key; the
// facade is asked about the request's flags with the base flag always set.
TEST_P(InternalParamsRequestTest, AnswersWithTheRequestsKeyAndFlags)
{
    const RequestCase& param = GetParam();
    std::size_t unrequested = 0;
    run({"--rpc-plaintext"}, [&] {
        unrequested = entriesStartingWith(journal, "notifyInternalParams({").size();
        Q_EMIT fakes->ipc->gotInternalParams(42, QStringLiteral("REQUESTKEY"), param.addParticipant, param.p2pRelay,
                                             param.waitForAdmin, param.hold);
        deliverQueued();
        finish();
    });

    EXPECT_EQ(unrequested, 1u);
    EXPECT_EQ(entriesStartingWith(journal, "notifyInternalParams({").size(), 1u) << "no unrequested text after start-up";
    const Journal answers = entriesStartingWith(journal, "notifyInternalParams(42,");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0],
              "notifyInternalParams(42,200," +
                  paramsText(Utils::deviceId(), QStringLiteral("REQUESTKEY"), QString::fromLatin1(param.askedFlags)) + ")");
}

INSTANTIATE_TEST_SUITE_P(Cases, InternalParamsRequestTest,
                         ::testing::Values(RequestCase{"none", false, false, false, false, "F10000"},
                                           RequestCase{"all", true, true, true, true, "F11111"},
                                           RequestCase{"hold_only", false, false, false, true, "F10001"},
                                           RequestCase{"add_and_wait", true, false, true, false, "F11010"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InternalParamsControllerTest, AnswersRequestsInTheirOrder)
{
    run({"--rpc-plaintext"}, [&] {
        Q_EMIT fakes->ipc->gotInternalParams(7, QString(), false, false, false, false);
        Q_EMIT fakes->ipc->gotInternalParams(3, QStringLiteral("K"), false, false, false, true);
        deliverQueued();
        finish();
    });
    const Journal answers = entriesStartingWith(journal, "notifyInternalParams(");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1],
              "notifyInternalParams(7,200," + paramsText(Utils::deviceId(), QString(), QStringLiteral("F10000")) + ")");
    EXPECT_EQ(answers[2],
              "notifyInternalParams(3,200," + paramsText(Utils::deviceId(), QStringLiteral("K"), QStringLiteral("F10001")) + ")");
}

TEST_F(InternalParamsControllerTest, ChangedCapabilitiesAreSentWithTheBuiltInKey)
{
    MessageCapture messages;
    run({"--rpc-plaintext"}, [&] {
        Q_EMIT fakes->sdk->gotCapabilitiesChanged(QStringLiteral("4403F"));
        finish();
    });
    const Journal sent = entriesStartingWith(journal, "notifyInternalParams(");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "notifyInternalParams(" + builtInParams(QStringLiteral("403F")) + ")");
    EXPECT_EQ(sent[1], "notifyInternalParams(" + builtInParams(QStringLiteral("4403F")) + ")");
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("AppController::onCapabilitiesChanged()")));
}

// Without the calls SDK the capabilities are unknown: the service stays healthy, tells no
// parameters and refuses a request at once instead of leaving the messenger waiting.
TEST_F(InternalParamsControllerTest, WithoutTheCallsSdkRequestsAreRefused)
{
    fakes->withCallsSdk = false;
    MessageCapture messages;
    run({"--rpc-plaintext"}, [&] {
        Q_EMIT fakes->ipc->gotInternalParams(5, QStringLiteral("K"), true, true, true, true);
        deliverQueued();
        finish();
    });
    EXPECT_TRUE(contains(journal, "notifyHealthy(true)"));
    EXPECT_EQ(entriesStartingWith(journal, "notifyInternalParams("), Journal{"notifyInternalParams(5,503,-)"});
    EXPECT_TRUE(messages.hasCritical(QStringLiteral("CallsSDK must be alive")));
}

// The messenger's end of a real link to the controller: what it reads from the status and what its
// request is answered with.
class InternalParamsLinkTest : public ControllerTest {
protected:
    InternalParamsLinkTest()
        : m_authority("Internal Params Test")
        , m_server(m_authority.issueServer())
        , m_client(m_authority.issueClient())
    {
        fakes->sslBlock = QByteArray::fromStdString(calls::sdk::encodeTlsBlock(m_authority.tlsMaterial(m_server)));
        fakes->ipcServerAdapterFactory = [this](const Controllers::IpcServerSettings& settings) {
            auto adapter = std::make_shared<IpcServerAdapterImpl>(settings.port, settings.bootstrapping, settings.disableSSL,
                                                                  settings.tlsMaterial);
            m_adapter = adapter.get();
            return adapter;
        };
    }

    std::unique_ptr<calls::sdk::Client> connectMessenger()
    {
        auto messenger = std::make_unique<calls::sdk::Client>(m_authority.clientConfig(m_client, m_adapter->serverPort()));
        messenger->start();
        return messenger;
    }

    struct Exchange {
        std::optional<calls::sdk::StatusNotification> status;
        std::optional<calls::sdk::GetInternalParamsResponse> answer;
    };

    // Runs the service and, as the messenger, reads its status and sends one request.
    Exchange askOverTheLink(calls::sdk::GetInternalParamsArgs request)
    {
        Exchange exchange;
        run({"--rpc-port", "0", "--rpc-dssl"}, [&] {
            auto messenger = connectMessenger();
            exchange.status = answerOf<calls::sdk::StatusNotification>([&](auto sink) { return messenger->getStatus({}, sink); });
            exchange.answer = answerOf<calls::sdk::GetInternalParamsResponse>(
                [&](auto sink) { return messenger->getInternalParams(request, sink); });
            messenger->stop();
            finish();
        });
        return exchange;
    }

    // Waits for one answer while the main thread's loop runs.
    template <class Response, class Send>
    std::optional<Response> answerOf(Send send)
    {
        auto inbox = makeInbox<Response>();
        if (send(inbox->sink()) == 0) {
            return std::nullopt;
        }
        if (!QTest::qWaitFor([&] { return inbox->size() >= 1; }, kEventWaitMs)) {
            return std::nullopt;
        }
        return inbox->at(0);
    }

    rudiv::test_support::CertificateAuthority m_authority;
    rudiv::test_support::Identity m_server;
    rudiv::test_support::Identity m_client;
    IpcServerAdapterImpl* m_adapter = nullptr;
};

TEST_F(InternalParamsLinkTest, MessengerReadsTheStartUpParametersAndGetsItsAnswer)
{
    const Exchange exchange = askOverTheLink({"PMXRTQWVZLYJUKEOS", false, true, false, true});

    ASSERT_TRUE(exchange.status);
    EXPECT_EQ(exchange.status->health, 1);
    EXPECT_EQ(exchange.status->internalParams, builtInParams(QStringLiteral("403F")));
    ASSERT_TRUE(exchange.answer);
    EXPECT_EQ(exchange.answer->apiError, calls::sdk::result::Success);
    EXPECT_FALSE(exchange.answer->errorCode);
    EXPECT_EQ(exchange.answer->internalParams,
              paramsText(Utils::deviceId(), QStringLiteral("PMXRTQWVZLYJUKEOS"), QStringLiteral("F10101")));
}

TEST_F(InternalParamsLinkTest, MessengerHearsTheRefusalOfAServiceWithoutCallsSdk)
{
    fakes->withCallsSdk = false;
    const Exchange exchange = askOverTheLink({"KEY", false, false, false, false});

    ASSERT_TRUE(exchange.status);
    EXPECT_EQ(exchange.status->health, 1);
    EXPECT_FALSE(exchange.status->internalParams);
    ASSERT_TRUE(exchange.answer);
    EXPECT_EQ(exchange.answer->apiError, calls::sdk::result::ServiceFailure);
    EXPECT_EQ(exchange.answer->errorCode, 503);
    EXPECT_EQ(exchange.answer->internalParams, "");
}

} // namespace
