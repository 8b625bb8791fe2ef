// Numeric constants of the shader library.
#ifndef CONSTANTS_H
#define CONSTANTS_H

#define PI 3.14159265358979323846
#define TWO_PI 6.28318530717958647692
#define INV_PI 0.31830988618379067154
#define INV_TWO_PI 0.15915494309189533577
#define INV_FOUR_PI 0.07957747154594766788
#define FLT_MAX 3.402823466e+38
#define FLT_EPSILON 1.192092896e-07
// Below this, a roughness is treated as a perfect mirror.
#define MIN_ROUGHNESS 1e-3

#endif
