#pragma once
// The nodes the cooker adds itself: grayscale conversions and type converters.

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <cstdint>

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct GraphStruct;
struct CookPassContext;

// A node the cooker adds itself: kind 0 over the base parameters, with the filter
// description of filterId (null when the library has none).
boost::intrusive_ptr<CompNodeStruct> makeFilterNode(CookPassContext& pass, GraphStruct* graph, std::uint32_t uid,
                                                    std::uint32_t type, int filterId);

// A "grayscaleconversion" node in graph reading source on "input1" with equal weights of red,
// green and blue (the grey a colour reads as elsewhere) and alpha left out.
boost::intrusive_ptr<CompNodeStruct> makeGrayscaleConversion(CookPassContext& pass, GraphStruct* graph,
                                                             CompNodeStruct& source);

// A converter node of the given type in graph: a "warp" with "intensity" 0 for an image
// type, else a "valueprocessor". Its uid is the clock in seconds plus a process-wide
// counter, or, with OptionDeterministic, the cook's own converter count.
boost::intrusive_ptr<CompNodeStruct> createConverterNode(CookPassContext& pass, GraphStruct* graph, std::uint32_t type);

// Puts a converter node of the source's type between *source and its consumer: the new
// node reads the old source on "input1" (image type) or "#input" (value type) and becomes
// *source. Returns the new node.
boost::intrusive_ptr<CompNodeStruct> insertValueConverter(CookPassContext& pass, CompNodeStruct*& source);

} // namespace Zelk::Cooker::Detail
