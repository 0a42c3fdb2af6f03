#include "core/metrics/log_sink.h"

#include <string>

namespace calls {

InternalLogSink::InternalLogSink(LineFunction lineFunction)
    : m_lineFunction(std::move(lineFunction))
{
}

void InternalLogSink::sink_it_(const spdlog::details::log_msg& message)
{
    try {
        spdlog::memory_buf_t formatted;
        formatter_->format(message, formatted);
        const std::string line(formatted.data(), formatted.size());
        m_lineFunction(line);
    } catch (...) {
        // The code that logs must never fail because of its log.
    }
}

} // namespace calls
