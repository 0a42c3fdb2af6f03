#pragma once

#include "foundation/assert.h"

// A failed check of the controller, reported through the Qt message log with the given
// expression text; the caller goes on by its own path.
#define CONTROLLER_CHECK_MSG(condition, expressionText, message)                                                                 \
    do {                                                                                                                         \
        if (!(condition)) [[unlikely]] {                                                                                         \
            ::std_utils::assertFailed(::std_utils::assertStackTraceEnabled, expressionText, BOOST_CURRENT_LOCATION,              \
                                      ::ui_utils::qtAssertHandler, message);                                                     \
        }                                                                                                                        \
    } while (false)

#define CONTROLLER_CHECK(condition, expressionText) CONTROLLER_CHECK_MSG(condition, expressionText, nullptr)
