#include "settings/enums.h"
