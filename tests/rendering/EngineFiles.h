#pragma once
// Where the engine back ends and tools of the install-shaped tree lie, for the rendering tests.

#include <QString>

namespace RenderingTest {

// Our CPU back end in the install-shaped tree.
QString cpuEnginePath();
// The same code built without one of the 28 entry points.
QString missingEntryEnginePath();
// The developer tool vornik-graph of the same tree.
QString graphToolPath();
// Test back ends that differ in their version records only.
QString fakeEnginesFolder();

} // namespace RenderingTest
