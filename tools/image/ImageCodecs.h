#pragma once

// The codec factories the program registers, in the program's order (DDS, FreeImage, PSD),
// so the image tools load and save exactly as a run of vornik does.
void registerImageCodecs();

// The codec manager warns through Qt's message log; an image tool reports its own failure in
// one line instead.
void silenceLibraryMessages();
