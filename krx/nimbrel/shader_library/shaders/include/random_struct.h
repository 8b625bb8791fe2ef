// The state of a stream of random numbers of one pixel and sample.
#ifndef RANDOM_STRUCT_H
#define RANDOM_STRUCT_H

struct RandomState {
    uint seed;       // hash of the pixel and frame
    uint sampleIndex; // the sample's index in the progressive sequence
    uint dimension;   // the next dimension to draw
};

#endif
