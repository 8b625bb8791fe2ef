#pragma once
// What the end-to-end tests of the render-engine tools share: whole files, PFM images and the
// rule that lavapipe runs skip where Mesa's software device is not installed.
#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <vector>

#include "tests/support/Lavapipe.h"

// The lavapipe runs skip, with the reason, where Mesa's software device is not installed.
#define KRX_TOOL_REQUIRE_LAVAPIPE()                                                                             \
    do {                                                                                                        \
        if (!QFileInfo::exists(QString::fromLatin1(VornikTest::lavapipeDriverFile)))                            \
            GTEST_SKIP() << "lavapipe is not installed: no " << VornikTest::lavapipeDriverFile;                  \
    } while (0)

// A PFM file's size and its floats (RGB, or one grey value per pixel), bottom row first.
struct Pfm {
    int width = 0, height = 0;
    int channels = 3;
    std::vector<float> values;
    const float* at(int x, int rowFromBottom) const
    {
        return values.data() + channels * (rowFromBottom * width + x);
    }
};

// Empty for a file that is not a little-endian "PF" (RGB) or "Pf" (greyscale) file of its stated
// size.
Pfm readPfm(const QString& path);
