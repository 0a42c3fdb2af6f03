#pragma once

// The product tags that describe what the client currently uses: feature tags the application
// switches on and off, and the local participant's media tags ("CAMERA", "SCREEN", "MICROPHONE").
// Writers and readers may be on different threads.

#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace calls {

class ProductInfoProvider {
public:
    void setFeatureState(std::string tag, bool enabled);
    // The set is taken over when it differs from the one held.
    void setMediaProducts(std::set<std::string> media);
    // The feature tags, then the media tags in ascending order.
    std::vector<std::string> getProducts();

private:
    std::shared_mutex m_mutex;
    std::unordered_set<std::string> m_features;
    std::set<std::string> m_media;
    std::vector<std::string> m_cache;
    bool m_stale = false;
};

} // namespace calls
