#include "calls/call_state.h"

namespace Zired {

QDebug operator<<(QDebug debug, const SessionId& id)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << id.value();
    return debug;
}

} // namespace Zired
