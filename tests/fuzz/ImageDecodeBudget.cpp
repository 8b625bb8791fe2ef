// The image fuzz targets decode within 256 MiB, lowered as a user lowers the budget: a legal
// file of a few dozen bytes may declare an image of one colour near the program's 2 GiB, whose
// decode takes seconds under the sanitizers and as much memory as the fuzzer may use.
#include "image/decoders/DecodeBudget.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv(Zelk::Image::Checks::kDecodeBudgetVariable, "256", 0);
    return 0;
}
