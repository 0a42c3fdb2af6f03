#include "core/transport/dns_proxy.h"

#include "test_support/default_log_capture.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

struct Answer {
    boost::system::error_code error;
    std::vector<std::string> endpoints;
};

class DNSProxyTest : public testing::Test {
protected:
    // The answer when it came inside the call, nothing otherwise.
    std::optional<Answer> resolveNow(const std::string& host, std::string_view port)
    {
        // A host for the system resolver is answered after this returns, so the slot outlives the call.
        auto answer = std::make_shared<std::optional<Answer>>();
        proxy.asyncResolve(host, port, [answer](const boost::system::error_code& error, calls::DNSProxy::Results results) {
            Answer a{error, {}};
            for (const auto& entry : results)
                a.endpoints.push_back(entry.endpoint().address().to_string() + ":" + std::to_string(entry.endpoint().port()));
            *answer = a;
        });
        return *answer;
    }

    boost::asio::io_context loop;
    calls::DNSProxy proxy{loop.get_executor()};
};

} // namespace

TEST_F(DNSProxyTest, KnownHostIsAnsweredInsideTheCallInTheGivenOrder)
{
    DefaultLogCapture log;
    proxy.addName("calls.test", {"127.0.0.2", "127.0.0.1"});
    proxy.addName("calls.test", {"10.0.0.1"});
    const auto answer = resolveNow("calls.test", "443");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->error);
    EXPECT_EQ(answer->endpoints, (std::vector<std::string>{"127.0.0.2:443", "127.0.0.1:443"}));
    EXPECT_TRUE(log.contains("info DNS proxy: add name calls.test -> 127.0.0.2, 127.0.0.1"));
    EXPECT_TRUE(log.contains("debug DNS proxy: request for calls.test:443"));
    EXPECT_TRUE(log.contains("debug DNS proxy: cached found"));
    // Any port: the port comes from the request.
    EXPECT_EQ(resolveNow("calls.test", "8443")->endpoints.front(), "127.0.0.2:8443");
}

TEST_F(DNSProxyTest, EmptyListAnswersEmptyWithoutError)
{
    proxy.addName("empty.test", {});
    const auto answer = resolveNow("empty.test", "443");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->error);
    EXPECT_TRUE(answer->endpoints.empty());
}

TEST_F(DNSProxyTest, UnusableKnownEntryFailsTheStepInsteadOfThrowing)
{
    proxy.addName("v6.test", {"::1"});
    proxy.addName("bad.test", {"127.0.0.1"});
    for (const auto& [host, port] : {std::pair<std::string, std::string>{"v6.test", "443"}, {"bad.test", "https"}}) {
        const auto answer = resolveNow(host, port);
        ASSERT_TRUE(answer) << host;
        EXPECT_EQ(answer->error, boost::system::errc::invalid_argument) << host;
    }
}

TEST_F(DNSProxyTest, OtherHostsGoToTheSystemResolverOnTheExecutor)
{
    DefaultLogCapture log;
    proxy.addName("calls.test", {"10.0.0.1"});
    // Letter case matters: this is not the known host.
    EXPECT_FALSE(resolveNow("localhost", "80"));
    std::optional<Answer> answer;
    proxy.asyncResolve("CALLS.test", "80", [&](const boost::system::error_code& error, calls::DNSProxy::Results) {
        answer = Answer{error, {}};
    });
    EXPECT_FALSE(answer);
    loop.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(log.contains("DNS proxy: response recevied"));
}

TEST_F(DNSProxyTest, CancelAbortsAPendingResolution)
{
    std::optional<Answer> answer;
    proxy.asyncResolve("localhost", "80", [&](const boost::system::error_code& error, calls::DNSProxy::Results) {
        answer = Answer{error, {}};
    });
    proxy.cancel();
    loop.run_for(std::chrono::seconds(10));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, boost::asio::error::operation_aborted);
}
