#pragma once
// The program's image codecs registered for the image tools, as a run of vornik registers them.

class QString;

// The codec factories the program registers, in the program's order (DDS, FreeImage, PSD),
// so the image tools load and save exactly as a run of vornik does.
void registerImageCodecs();

// Both of the above once per process (the fuzz targets' set-up, on their first input).
void registerQuietImageCodecsOnce();

// The codec manager warns through Qt's message log; an image tool reports its own failure in
// one line instead.
void silenceLibraryMessages();

// Prints "<tool>: <message>" as the one error line of a failed run; returns the exit code 1.
int reportFailure(const char* tool, const QString& message);
