#pragma once

#include <QMetaType>

// Q_DECLARE_METATYPE for a type that is also known under an alias: both names are registered on
// the first request for the id and resolve to one metatype. TYPE is written in normalised form.
#define RUDIV_DECLARE_METATYPE_WITH_ALIAS(TYPE, ALIAS)                                                                           \
    template <>                                                                                                                  \
    struct QMetaTypeId<TYPE> {                                                                                                   \
        enum { Defined = 1 };                                                                                                    \
        static int qt_metatype_id()                                                                                              \
        {                                                                                                                        \
            Q_CONSTINIT static QBasicAtomicInt metatypeId = Q_BASIC_ATOMIC_INITIALIZER(0);                                       \
            if (const int known = metatypeId.loadAcquire()) {                                                                    \
                return known;                                                                                                    \
            }                                                                                                                    \
            const int newId = qRegisterNormalizedMetaType<TYPE>(#TYPE);                                                          \
            qRegisterNormalizedMetaType<TYPE>(ALIAS);                                                                            \
            metatypeId.storeRelease(newId);                                                                                      \
            return newId;                                                                                                        \
        }                                                                                                                        \
    };
