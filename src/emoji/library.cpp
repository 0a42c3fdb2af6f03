#include "platform/export.h"
#include "platform/version.h"

// Lets a loader check which build of the library it has before it uses anything else.
RUDIV_EXPORT_C const char* emoji_library_version() { return Platform::kVersion; }
