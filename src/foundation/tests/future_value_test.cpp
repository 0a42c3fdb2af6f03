#include "foundation/future_value.h"

#include "test_support/default_log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Outsider {};

// The exception as the future's own (boost's exception_ptr), or a std::exception_ptr thrown as the
// exception object itself.
template <class T, class E>
boost::future<T> failedWith(const E& error)
{
    boost::promise<T> promise;
    promise.set_exception(boost::copy_exception(error));
    return promise.get_future();
}

TEST(FutureValueTest, ValueOrLoggedAndReportedFailure)
{
    DefaultLogCapture log;
    std::vector<std::string> errors;
    const auto collect = [&](const std::string& text) { errors.push_back(text); };

    auto ready = boost::make_ready_future(5);
    EXPECT_EQ(std_utils::tryGetFutureValue<int>(ready, collect), 5);
    EXPECT_TRUE(log.entries().empty());

    auto failed = failedWith<int>(std::runtime_error("x"));
    EXPECT_FALSE(std_utils::tryGetFutureValue<int>(failed, collect));
    auto outsider = failedWith<int>(Outsider{});
    EXPECT_FALSE(std_utils::tryGetFutureValue<int>(outsider, collect));
    const auto refused = boost::system::system_error(make_error_code(boost::system::errc::connection_refused), "dial");
    auto wrapped = failedWith<int>(std::make_exception_ptr(refused));
    EXPECT_FALSE(std_utils::tryGetFutureValue<int>(wrapped, collect));
    auto direct = failedWith<int>(refused);
    EXPECT_FALSE(std_utils::tryGetFutureValue<int>(direct, nullptr));

    EXPECT_EQ(errors, (std::vector<std::string>{"x", "", refused.code().message()}));
    EXPECT_TRUE(log.contains("error x\n"));
    EXPECT_TRUE(log.contains("error unexpected error\n"));
    EXPECT_TRUE(log.contains(std::string("error ") + refused.what()));

    // A thrown std::exception_ptr holding something outside std::exception is not the reader's.
    auto foreign = failedWith<int>(std::make_exception_ptr(Outsider{}));
    EXPECT_THROW(std_utils::tryGetFutureValue<int>(foreign, collect), Outsider);
}

} // namespace
