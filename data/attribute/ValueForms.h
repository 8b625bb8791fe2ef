#pragma once
// How each kind of attribute's text is written: one table for the reader's refusals and the
// reference of the built-in nodes.

namespace Zelk::Data {

class AttributeBase;

// The form the attribute's text takes ("0 or 1", "3 floats separated by spaces"), as the XML
// reader names it when it refuses a text and the node reference (examples/NODES.md) shows it
// beside each type; "a value of its type" for a kind the table lacks.
const char* valueFormOf(const AttributeBase& attribute);

} // namespace Zelk::Data
