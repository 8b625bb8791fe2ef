#pragma once

// Text pieces of the assembly description: escaping, value texts, optional attributes and
// channel lists, written by hand in the "C" notation.

#include "cooker/structures/ParamValue.h"
#include "cooker/structures/UsageView.h"

#include <boost/container/small_vector.hpp>

#include <QString>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace Zelk::Cooker::Detail {

// The ampersand, less-than, greater-than and double quote as character references; nothing
// else changes (apostrophes stay). A null text gives "".
std::string escapeXmlText(const char* text);
std::string escapeXmlText(std::string_view text);
// Every byte 0x0A removed (carriage returns stay). A null text gives "".
std::string removeLineFeeds(const char* text);
// The text two, three or four times joined by "," for the vector engine codes (1/8, 2/9,
// 3/10), once otherwise.
std::string repeatComponents(const std::string& text, std::uint32_t typeCode);
// The URL without its "dependency" query item, every ":///" written "://".
QString toDescriptionUrl(const QString& url);
// A stream's default float text: general notation, 6 significant digits, "." as point.
std::string formatFloat(float value);

template <class T, int N>
std::string printVec(const Data::Vec<T, N>& vector);

// ` name="escaped value"` when the value is neither null nor empty, before or after escaping.
void writeOptionalAttribute(std::ostream& out, const char* name, const char* value);
// The value text of a value by its QLM type flags; flags without a text, or a value that
// does not hold what they name, log "Bindings: Unhandled type" and write nothing.
void writeParamValue(std::ostream& out, std::uint32_t typeFlags, const ParamValue& value);
// The channels block of an input or output.
void writeChannels(std::ostream& out, const boost::container::small_vector<UsageView, 1>& channels);

} // namespace Zelk::Cooker::Detail
