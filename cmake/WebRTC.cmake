# The one place that knows how Debian's WebRTC build is laid out. Everything else links rudiv::webrtc.
#
# - The archive was built without NDEBUG; a unit that sees its headers with NDEBUG must keep DCHECKs
#   on, or class layouts differ from the archive's and the heap gets corrupted.
# - The archive is not position-independent: link rudiv::webrtc into programs only.
find_package(tg_owt CONFIG REQUIRED)

add_library(rudiv_webrtc INTERFACE)
target_link_libraries(rudiv_webrtc INTERFACE tg_owt::tg_owt)
target_compile_definitions(rudiv_webrtc INTERFACE
  $<$<NOT:$<CONFIG:Debug>>:DCHECK_ALWAYS_ON>)
add_library(rudiv::webrtc ALIAS rudiv_webrtc)
