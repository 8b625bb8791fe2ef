#pragma once
// The tokens of MDL source text: kinds, keywords, spelling and position.

#include "platform/mdl_runtime/lang/Diagnostics.h"

#include <cstdint>
#include <string>

namespace mdlrt::lang {

enum class Tok {
    End,
    Ident,
    IntLit,
    FloatLit,  // unsuffixed or 'f'/'F'
    DoubleLit, // 'd'/'D' suffix
    StringLit,
    // keywords
    KwAnnotation, KwBreak, KwCase, KwCast, KwConst, KwContinue, KwDefault, KwDo, KwElse, KwEnum,
    KwExport, KwFalse, KwFor, KwIf, KwImport, KwIn, KwLet, KwMdl, KwModule, KwNative, KwReturn,
    KwStruct, KwSwitch, KwTrue, KwTypedef, KwUniform, KwUsing, KwVarying, KwWhile,
    // punctuation
    Semicolon, Comma, Colon, ColonColon, Dot, LParen, RParen, LBracket, RBracket, LBrace, RBrace,
    Question, Assign, PlusAssign, MinusAssign, StarAssign, SlashAssign, PercentAssign,
    ShlAssign, ShrAssign, UshrAssign, AndAssign, XorAssign, OrAssign,
    OrOr, AndAnd, Or, Xor, And, Eq, Ne, Lt, Le, Gt, Ge, Shl, Shr, Ushr,
    Plus, Minus, Star, Slash, Percent, PlusPlus, MinusMinus, Not, Tilde
};

struct Token {
    Tok kind = Tok::End;
    SourcePos pos;
    std::string text;       // identifier name, string contents (unescaped), literal spelling
    std::uint64_t intValue = 0;
    double floatValue = 0.0;
    bool spaceBefore = false; // whitespace or comment precedes (tells "[[" from "[ [")
};

const char* tokenSpelling(Tok kind);

} // namespace mdlrt::lang
