#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Every pair of values that compares equal must hash equal.
template <class T>
void expectHashAgreesWithEquality(const std::vector<T>& values)
{
    const std::hash<T> hash;
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values.size(); ++j) {
            if (values[i] == values[j]) {
                EXPECT_EQ(hash(values[i]), hash(values[j])) << "values " << i << " and " << j;
            }
        }
    }
}
