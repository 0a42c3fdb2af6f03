#include "link/tls_block.h"

#include <QDataStream>
#include <QIODevice>

namespace Calls::Native {

QByteArray tlsBlock(const std::vector<TlsItem>& items)
{
    constexpr qint64 kMarker = 0x7E7E7E7E7E7E7E7E;
    QByteArray block;
    QDataStream stream(&block, QIODevice::WriteOnly);
    stream << kMarker;
    for (const auto& item : items) {
        stream << static_cast<qint64>(item.tag) << static_cast<qint64>(item.content.size());
        stream.writeRawData(item.content.data(), static_cast<int>(item.content.size()));
    }
    return block;
}

} // namespace Calls::Native
