#include "core/engine/product_info.h"

#include <mutex>

namespace calls {

void ProductInfoProvider::setFeatureState(std::string tag, bool enabled)
{
    std::unique_lock lock(m_mutex);
    if (enabled) {
        if (m_features.insert(std::move(tag)).second)
            m_stale = true;
    } else if (m_features.erase(tag) != 0) {
        m_stale = true;
    }
}

void ProductInfoProvider::setMediaProducts(std::set<std::string> media)
{
    std::unique_lock lock(m_mutex);
    if (media == m_media)
        return;
    m_media.swap(media);
    m_stale = true;
}

std::vector<std::string> ProductInfoProvider::getProducts()
{
    {
        std::shared_lock lock(m_mutex);
        if (!m_stale)
            return m_cache;
    }
    std::unique_lock lock(m_mutex);
    if (m_stale) {
        m_cache.assign(m_features.begin(), m_features.end());
        m_cache.insert(m_cache.end(), m_media.begin(), m_media.end());
        m_stale = false;
    }
    return m_cache;
}

} // namespace calls
