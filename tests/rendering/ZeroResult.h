#pragma once
// The value-initialised result the fake back ends' recorded calls answer, void included
// (a macro's `result()` cannot spell `void*()`).

namespace RenderingTest {

template <typename T>
T zero()
{
    return T();
}

} // namespace RenderingTest
