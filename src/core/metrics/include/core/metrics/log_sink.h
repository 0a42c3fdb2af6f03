#pragma once

// The sink behind the calls core's default logger: each message, formatted in the logger's pattern,
// goes to a line function as one line of text. Logging never throws through it.

#include <spdlog/sinks/base_sink.h>

#include <functional>
#include <mutex>
#include <string_view>

namespace calls {

class InternalLogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    using LineFunction = std::function<void(std::string_view)>;

    explicit InternalLogSink(LineFunction lineFunction);

protected:
    // A message that cannot be formatted or delivered is dropped.
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    LineFunction m_lineFunction;
};

} // namespace calls
