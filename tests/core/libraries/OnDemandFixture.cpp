/*
 * Gives the arguments different weights in the results, so that one lost or swapped on the way
 * shows as a wrong number.
 */
#include "tests/core/libraries/OnDemandFixture.h"

#include <cstdarg>
#include <stdexcept>

namespace OnDemandFixture {

Weighted weighted(long a, long b, long c, long d, long e, long f, double x0, double x1, double x2, double x3, double x4,
                  double x5, double x6, double x7, long g, double y)
{
    // Integers 1 to 6 give 654321; g = 7 with y = 9 gives 7 - 18 = -11.
    return {a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f,
            x0 + 2 * x1 + 4 * x2 + 8 * x3 + 16 * x4 + 32 * x5 + 64 * x6 + 128 * x7, g - long(2 * y)};
}

double sumOf(int count, ...)
{
    va_list values;
    va_start(values, count);
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += va_arg(values, double);
    va_end(values);
    return sum;
}

void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

} // namespace OnDemandFixture
