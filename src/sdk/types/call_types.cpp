#include "sdk/types/call_types.h"

namespace SDK {

QString capabilitiesText(const CapabilityFlags& flags)
{
    // Bits every client of this kind announces.
    std::uint64_t mask = (1u << 0) | (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 14);
    if (flags.base) {
        mask |= 1u << 2;
        if (flags.waitForAdmin) {
            mask |= 1u << 17;
        }
    }
    if (flags.addParticipant) {
        mask |= 1u << 15;
    }
    if (flags.p2pRelay) {
        mask |= 1u << 16;
    }
    if (flags.hold) {
        mask |= 1u << 18;
    }
    return QString::number(mask, 16).toUpper();
}

} // namespace SDK

QDebug operator<<(QDebug debug, const SDK::CallConnectionTicket& ticket)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << ticket.value();
    return debug;
}
