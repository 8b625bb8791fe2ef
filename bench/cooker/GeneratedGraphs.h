#pragma once

// Generated packages shared by the benchmarks that cook (cooker_bench) and link (linker_bench)
// the same graphs.

#include <QByteArray>

namespace VornikBench {

// One compositing node of a filter with one output (its uid) and the given connections.
QByteArray filterNode(int uid, const char* filter, const QByteArray& connections);
// A connection of `input` to the output of node `source`.
QByteArray connection(const char* input, int source);
// A package of one graph "g" of about `count` filter nodes and one output node: a chain of
// levels nodes after a uniform, or a wide fan-in (uniform nodes reduced pairwise by blends).
QByteArray packageText(int count, bool chain);
// A package whose blend node's "opacitymult" is a function graph of `count` nodes: a chain of
// additions, each of the previous value and a constant of its own. With `written` the chain
// starts at "$time", so every addition is written as an instruction; otherwise it folds.
QByteArray functionGraphPackageText(int count, bool written);

} // namespace VornikBench
