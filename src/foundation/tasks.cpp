#include "execution_log.h"
#include "foundation/check_exception.h"
#include "foundation/task.h"

namespace Utilities {

namespace {

// The body runs unless cancelled; an exception that leaves it is logged and goes no further.
void runBody(const std::function<void()>& body, bool cancelled, std::string_view category, const char* file, int line)
{
    if (cancelled) {
        return;
    }
    try {
        body();
    } catch (...) {
        Detail::logCurrentException(Logger::Severity::Error, category, file, line, "execute");
    }
}

} // namespace

FunctionalTask::FunctionalTask(std::function<void()> body)
    : m_body(std::move(body))
{
    if (!m_body) {
        throw CheckException("FunctionalTask: task is empty!");
    }
}

void FunctionalTask::execute()
{
    runBody(m_body, isCancelled(), "FunctionalTask", "orvane_components/utils/utilities/include/utilities/functional_task", 34);
}

FunctionalPriorityTask::FunctionalPriorityTask(std::function<void()> body, std::int32_t priority)
    : m_body(std::move(body))
    , m_priority(priority)
{
}

void FunctionalPriorityTask::execute()
{
    runBody(m_body, isCancelled(), "FunctionalPriorityTask",
            "orvane_components/utils/utilities/include/utilities/functional_priority_task", 35);
}

} // namespace Utilities
