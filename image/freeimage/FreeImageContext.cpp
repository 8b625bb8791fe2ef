#include "image/freeimage/FreeImageContext.h"

#include "image/freeimage/FreeImageLibrary.h"

#include <QDebug>

namespace Zelk::Image::Codec {

using namespace Surfaces;

FreeImageContext::FreeImageContext()
{
    priorityMap = {
        {PF_RGBA32F, {PF_RGBA16F, PF_RGBA16, PF_BGRA8, PF_LUM32F, PF_LUM16, PF_LUM8}},
        {PF_RGBA16F, {PF_RGBA32F, PF_RGBA16, PF_BGRA8, PF_LUM32F, PF_LUM16, PF_LUM8}},
        {PF_RGB32F, {PF_RGB16F, PF_RGB16, PF_RGB8, PF_BGR8, PF_LUM32F, PF_LUM16F, PF_LUM16, PF_LUM8}},
        {PF_RGB16F, {PF_RGB32F, PF_RGB16, PF_BGRA8, PF_LUM32F, PF_LUM16, PF_LUM8}},
        {PF_LUM32F, {PF_LUM16, PF_LUM8, PF_RGBA32F, PF_RGBA16, PF_BGRA8}},
        {PF_LUM16F, {PF_LUM32F, PF_LUM16, PF_LUM8, PF_RGBA32F, PF_RGBA16, PF_BGRA8}},
        {PF_RGBA16, {PF_RGBA32F, PF_BGRA8, PF_LUM16, PF_LUM32F, PF_LUM8}},
        {PF_RGB16, {PF_RGB32F, PF_BGR8, PF_LUM16, PF_LUM32F, PF_LUM8}},
        {PF_LUM16, {PF_LUM32F, PF_LUM8, PF_RGBA16, PF_RGBA32F, PF_BGRA8}},
        {PF_BGRA8, {PF_RGBA8, PF_RGBA16, PF_RGBA32F, PF_LUM8, PF_LUM16, PF_LUM32F}},
        {PF_RGBA8, {PF_BGRA8, PF_RGBA16, PF_RGBA32F, PF_LUM8, PF_LUM16, PF_LUM32F}},
        {PF_LUM8, {PF_LUM16, PF_LUM32F, PF_BGRA8, PF_RGBA16, PF_RGBA32F}},
        {PF_RGB8, {PF_BGR8, PF_RGB16, PF_RGB32F, PF_LUM8, PF_LUM16, PF_LUM32F}},
        {PF_BGR8, {PF_RGB8, PF_RGB16, PF_RGB32F, PF_LUM8, PF_LUM16, PF_LUM32F}},
        {PF_LUMALPHA32F, {PF_LUMALPHA16F, PF_LUMALPHA16, PF_LUMALPHA8, PF_RGBA32F, PF_LUM32F}},
    };
}

QList<int> exportTypesForFormat(SurfaceFormat format)
{
    switch (format) {
    case PF_LUM8:
    case PF_BGR8:
    case PF_BGRA8: return {FIT_BITMAP};
    case PF_LUM16: return {FIT_UINT16};
    case PF_RGB16: return {FIT_RGB16};
    case PF_RGBA16: return {FIT_RGBA16, FIT_RGB16};
    case PF_LUM32F: return {FIT_FLOAT};
    case PF_RGB32F: return {FIT_RGBF};
    case PF_RGBA32F: return {FIT_RGBAF, FIT_RGBF};
    default: return {};
    }
}

std::pair<int, int> bitmapLayoutFor(SurfaceFormat format)
{
    switch (format) {
    case PF_LUM8: return {FIT_BITMAP, 8};
    case PF_RGB8:
    case PF_BGR8: return {FIT_BITMAP, 24};
    case PF_RGBA8:
    case PF_BGRA8: return {FIT_BITMAP, 32};
    case PF_LUM16: return {FIT_UINT16, 16};
    case PF_RGB16: return {FIT_RGB16, 48};
    case PF_RGBA16: return {FIT_RGBA16, 64};
    case PF_LUM32F: return {FIT_FLOAT, 32};
    case PF_RGB32F: return {FIT_RGBF, 96};
    case PF_RGBA32F: return {FIT_RGBAF, 128};
    default: return {FIT_UNKNOWN, 0};
    }
}

bool FreeImageContext::supportsExportType(int fif, int imageType)
{
    // PNG files are written by our own writer: its types are those of FreeImage's PNG plug-in,
    // and a PNG save loads no FreeImage.
    if (fif == FIF_PNG)
        return imageType == FIT_BITMAP || imageType == FIT_UINT16 || imageType == FIT_RGB16 || imageType == FIT_RGBA16;
    return FreeImageLibrary::available() &&
           freeImage().FIFSupportsExportType(FREE_IMAGE_FORMAT(fif), FREE_IMAGE_TYPE(imageType));
}

bool FreeImageContext::chooseExportType(int fif, SurfaceFormat format, int& imageType, SurfaceFormat& chosen) const
{
    static const int kUsable[] = {FIT_BITMAP, FIT_UINT16, FIT_FLOAT, FIT_RGB16, FIT_RGBA16, FIT_RGBF, FIT_RGBAF};
    if (fif != FIF_PNG && !FreeImageLibrary::available())
        return false;
    QList<int> supported;
    for (int t : kUsable)
        if (supportsExportType(fif, t))
            supported.append(t);
    if (supported.isEmpty())
        return false;
    auto it = priorityMap.find(format);
    if (it == priorityMap.end()) {
        qDebug().noquote() << QStringLiteral("No priority map defined for format '%1'").arg(uint32_t(format));
        return false;
    }
    QList<SurfaceFormat> candidates{format};
    candidates.append(it->second);
    for (SurfaceFormat f : candidates) {
        for (int t : exportTypesForFormat(f)) {
            if (supported.contains(t)) {
                imageType = t;
                chosen = f;
                return true;
            }
        }
    }
    return false;
}

QSharedPointer<QMutexLocker<QMutex>> FreeImageContext::lockForFormat(int fif)
{
    if (fif != FIF_EXR)
        return {};
    return QSharedPointer<QMutexLocker<QMutex>>::create(&mutex);
}

} // namespace Zelk::Image::Codec
