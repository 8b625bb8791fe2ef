// The marker of an undefined value: a quiet NaN with a payload no computation produces, so a
// field the host left unset can be told from every number, zero and infinities included.
#ifndef IS_DEFINED_H
#define IS_DEFINED_H

#define UNDEFINED_FLOAT_BITS 0x7FC0DEADu
#define UNDEFINED_UINT 0xFFFFFFFFu

float undefinedFloat() { return uintBitsToFloat(UNDEFINED_FLOAT_BITS); }

bool isDefined(float value) { return floatBitsToUint(value) != UNDEFINED_FLOAT_BITS; }
bool isDefined(uint value) { return value != UNDEFINED_UINT; }

// The value, or the fallback when it is undefined.
float definedOr(float value, float fallback) { return isDefined(value) ? value : fallback; }

#endif
