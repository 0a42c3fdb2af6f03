#include "contracts/join_connection_info_resolver_impl.h"

#include <type_traits>

#include "foundation/assert.h"

namespace SDK {

JoinConnectionInfoResolverImpl::JoinConnectionInfoResolverImpl(JoinConnectionResolvedCallback resolved,
                                                               JoinConnectionErrorCallback error)
    : m_resolved(std::move(resolved))
    , m_error(std::move(error))
{
    CALLS_ASSERT(m_resolved);
    CALLS_ASSERT(m_error);
}

void JoinConnectionInfoResolverImpl::resolve(const JoinConnectionInfo& info)
{
    std::visit(
        [this](const auto& alternative) {
            using Alternative = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<Alternative, JoinCallLinkConnectionInfo> ||
                          std::is_same_v<Alternative, JoinCallFastConnectionInfo>) {
                // An empty callback was reported at construction; calling it would end the process.
                if (m_resolved) {
                    m_resolved(ResolvedJoinConnectionInfo(alternative));
                }
            } else if (m_error) {
                m_error(Error{ErrorType::INVALID_INPUT_ARGUMENTS, std::nullopt, std::nullopt});
            }
        },
        info);
}

} // namespace SDK
