#pragma once

#include "calls_server.h"
#include "form_fields.h"
#include "test_client.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rudiv::callsserver::test {

constexpr const char* kAppKey = "PMXRTQWVZLYJUKEOS";

struct Login {
    std::string sessionKey;
    std::int64_t uid = 0;
};

// A calls server on its own thread, with a certificate from a throwaway CA, two users who can log
// in ("1001" and "2002") and short signaling limits, plus helpers that speak to it.
class CallsServerTest : public ::testing::Test {
protected:
    CallsServerTest();
    ~CallsServerTest() override;

    static std::string encodeForm(const FormFields& fields);

    HttpResult rest(std::string_view method, std::string_view path, const FormFields& fields);
    // An authorized GET with the session's keys in front of the fields.
    HttpResult restAs(const Login& login, std::string_view path, FormFields fields, std::string_view method = "GET");
    HttpResult control(std::string_view method, std::string_view target, std::string_view body = {});
    Login login(const std::string& authToken);
    // Journal entries of one kind.
    boost::json::array journal(std::string_view kind);
    std::unique_ptr<SignalingClient> connect(const std::string& target, bool answerPings = true);

    std::string m_caPem;
    CallsServerOptions m_options;
    std::unique_ptr<CallsServer> m_server;
    CallsServerPorts m_ports;
};

} // namespace rudiv::callsserver::test
