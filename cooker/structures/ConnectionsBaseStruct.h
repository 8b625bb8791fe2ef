#pragma once
// The input connections of a function or FX-map node, a few held inline.

#include "cooker/structures/Connection.h"

#include <boost/container/small_vector.hpp>

namespace Zelk::Cooker::Detail {

// The input connections of a function node or FX-map node, N held inline. Movable only: a
// move copies inline entries or takes the heap buffer, and leaves the source empty.
template <class T, unsigned N>
struct ConnectionsBaseStruct
{
    ConnectionsBaseStruct() = default;
    ConnectionsBaseStruct(const ConnectionsBaseStruct&) = delete;
    ConnectionsBaseStruct(ConnectionsBaseStruct&& other) noexcept
        : inputs(std::move(other.inputs))
    {
        other.inputs.clear();
    }

    boost::container::small_vector<BasicConnection<T>, N> inputs;
};

} // namespace Zelk::Cooker::Detail
