#pragma once
// Makes one compositing node from a request inside one "Create Node" command.

#include "data/attribute/Vec.h"
#include "data/object/NodeInstancePath.h"

#include <QString>

namespace Zelk::QLMDataControl {

class CompGraphController;
class CompNodeController;

// Makes one node of a compositing graph from a request, inside one command group "Create
// Node": the node and every value it starts with. A bitmap node takes its resource and reads
// the image once for its output size, colour switch and format; an SVG node its resource.
class CompNodeBuilder
{
public:
    // Kinds 0, 1, 2: an input node of type colour, greyscale, float; 3: a colour output
    // node; 4: a filter node of the kind in value, with the resource URL in text.
    struct Request
    {
        explicit Request(int kind)
            : kind(kind)
        {
        }
        Request(int filter, const QString& resource)
            : kind(4)
            , value(filter)
            , text(resource)
        {
        }

        int kind;
        int value = 0;
        QString text;
    };

    // graph: the graph that receives the node, with the instance path that leads to it (it
    // chooses the UV tile of a UDIM bitmap).
    CompNodeBuilder(const Data::NodeInstancePath& graph, CompGraphController* controller);

    // Null for a kind outside the table or when the graph controller made nothing.
    CompNodeController* createNode(const Request& request);

    // log2 of a side, rounded up; 0 for 1. A side of 0 counts as one pixel.
    static int ceilLog2(unsigned int size);
    // The "outputsize" of an image: each side's ceilLog2; (-1, -1) for an empty 0 x 0 image.
    static Data::Vec<int, 2> outputSizeOf(unsigned int width, unsigned int height);

private:
    CompNodeController* buildNode(const Request& request);
    void initialiseBitmap(CompNodeController& node, const QString& resourceUrl);

    Data::NodeInstancePath graph;
    CompGraphController* graphController;
};

} // namespace Zelk::QLMDataControl
