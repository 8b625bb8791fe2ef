#pragma once
// The cooker's entry to the SVG pipeline: document in, command list out.

#include "cooker/svg/SvgJob.h"

#include <string>
#include <vector>

class QIODevice;

namespace Zelk::Cooker::Detail {

class TypedWriter;

struct SvgCookSettings
{
    float flatteningStep = 4.0f; // segment length of flattened curves and arcs, user units
    bool mask = false;           // a vector mask: geometry only, no colour commands
    bool greyscale = false;      // every colour written as its grey
    std::string documentName;    // the file a refusal of the document names
};

// The cooker's entry to the SVG pipeline: reads the document on `source`, tessellates it and
// writes its command list into `stream` (a fresh data block). Every message goes to
// `messages` when given. False when an error was reported; a document refused by the
// reader's limits, or not well-formed anywhere, writes nothing at all.
bool cookSvgResource(TypedWriter& stream, QIODevice* source, const SvgCookSettings& settings,
    std::vector<Svg::SvgMessage>* messages = nullptr);

} // namespace Zelk::Cooker::Detail
