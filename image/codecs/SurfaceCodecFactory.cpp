/*
 * Keeps options by format in two tables, one for reading and one for writing, each entry pairing
 * the declared options with their current values. Registration creates the entry, which the setter
 * and getters need: they return false without it.
 */
#include "image/codecs/SurfaceCodecFactory.h"

namespace Zelk::Image::Codec {

QByteArray SurfaceCodecFactory::formatForSuffix(const QByteArray&)
{
    // An empty answer makes the manager ask its next factory.
    return QByteArray();
}

FormatList SurfaceCodecFactory::suffixesForFormat(const QByteArray&)
{
    return FormatList();
}

const SurfaceCodecFactory::FormatOptions* SurfaceCodecFactory::findOptions(int mode, const QByteArray& format) const
{
    // The mode indexes a two-element array, so other values must be turned away first.
    if (mode != ReadOptions && mode != WriteOptions)
        return nullptr;
    auto it = formatOptions[mode].constFind(format);
    return it == formatOptions[mode].cend() ? nullptr : &it.value();
}

bool SurfaceCodecFactory::registerFormatOptions(int mode, const QByteArray& format, const SurfaceCodecOptions& options)
{
    if (mode != ReadOptions && mode != WriteOptions)
        return false;
    FormatOptions& entry = formatOptions[mode][format];
    entry.declared = options;
    for (const QString& name : entry.declared.names()) {
        // A format registered again keeps its current values; only names without one get their
        // default.
        if (entry.current.contains(name))
            continue;
        if (auto desc = entry.declared.descriptor(name))
            entry.current.setValue(name, desc->defaultValue);
    }
    return true;
}

bool SurfaceCodecFactory::setFormatOptions(int mode, const QByteArray& format, const SurfaceCodecOptions& options)
{
    // Looked up first because operator[] below would insert an entry for an unknown format.
    if (!findOptions(mode, format))
        return false;
    FormatOptions& entry = formatOptions[mode][format];
    if (entry.declared.descriptors.isEmpty())
        return false;
    for (auto it = options.values.cbegin(); it != options.values.cend(); ++it) {
        // Invalid values are skipped, leaving the current ones in place.
        if (it.value().isValid())
            entry.current.setValue(it.key(), it.value());
    }
    return true;
}

bool SurfaceCodecFactory::getFormatOptions(SurfaceCodecOptions& options, int mode, const QByteArray& format) const
{
    const FormatOptions* entry = findOptions(mode, format);
    if (!entry)
        return false;
    options = entry->current;
    return true;
}

bool SurfaceCodecFactory::getDefaultFormatOptions(SurfaceCodecOptions& options, int mode,
                                                  const QByteArray& format) const
{
    const FormatOptions* entry = findOptions(mode, format);
    if (!entry)
        return false;
    options = entry->declared;
    return true;
}

} // namespace Zelk::Image::Codec
