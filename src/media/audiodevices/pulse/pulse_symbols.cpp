#include "pulse_symbols.h"

#include <dlfcn.h>

namespace rurud_webrtc::pulse {

Symbols::~Symbols() { unload(); }

bool Symbols::load(const std::string& library, std::string& error)
{
    unload();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "dlopen failed";
        return false;
    }
#define RUDIV_PULSE_RESOLVE(name)                                                                                                \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                                                               \
    if (name == nullptr) {                                                                                                       \
        error = "missing symbol " #name;                                                                                         \
        clear();                                                                                                                 \
        dlclose(handle);                                                                                                         \
        return false;                                                                                                            \
    }
    RUDIV_PULSE_SYMBOLS(RUDIV_PULSE_RESOLVE)
#undef RUDIV_PULSE_RESOLVE
    m_handle = handle;
    return true;
}

void Symbols::unload()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    clear();
}

void Symbols::clear()
{
#define RUDIV_PULSE_CLEAR(name) name = nullptr;
    RUDIV_PULSE_SYMBOLS(RUDIV_PULSE_CLEAR)
#undef RUDIV_PULSE_CLEAR
}

} // namespace rurud_webrtc::pulse
