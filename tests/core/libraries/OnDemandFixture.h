#pragma once
// The functions of a small library that a test program calls through entry points opened on
// demand: every integer and vector argument register, the stack, a result in memory, a
// variadic call and an exception.

#include <string>

namespace OnDemandFixture {

// Returned in memory (the caller's pointer in the first integer register).
struct Weighted
{
    long integers; // a + 10 b + 100 c + ... + 10^5 f
    double reals;  // x0 + 2 x1 + 4 x2 + ... + 128 x7
    long stacked;  // g - 2 y (both passed on the stack)
};

Weighted weighted(long a, long b, long c, long d, long e, long f, double x0, double x1, double x2, double x3, double x4,
                  double x5, double x6, double x7, long g, double y);
// The sum of `count` doubles.
double sumOf(int count, ...);
// Throws std::runtime_error(what).
void fail(const std::string& what);

} // namespace OnDemandFixture
