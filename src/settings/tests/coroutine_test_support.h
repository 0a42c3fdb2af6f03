#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "foundation/coroutine/fire_and_forget.h"
#include "foundation/coroutine/task.h"

namespace test_support {

template <typename T>
Coroutine::FireAndForget awaitInto(Coroutine::Task<T> task, std::shared_ptr<std::promise<T>> done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            done->set_value();
        } else {
            done->set_value(co_await task);
        }
    } catch (...) {
        done->set_exception(std::current_exception());
    }
}

// Awaits the task from a coroutine of its own and waits (bounded) for its result on this thread.
template <typename T>
T runTask(Coroutine::Task<T> task)
{
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> result = done->get_future();
    awaitInto(std::move(task), done);
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        throw std::runtime_error("the task did not finish");
    }
    return result.get();
}

} // namespace test_support
