// The parser's tokens: read from the lexer as the parser looks ahead, forgotten once no
// production refers to them, so that a long module is parsed in a window of its tokens, and
// skipped to the end of a broken declaration, whose braces the window counted as it forgot them.
#include "platform/mdl_runtime/lang/Parser.h"

#include "platform/mdl_runtime/lang/Lexer.h"

#include <algorithm>

namespace mdlrt::lang {

const Token& Parser::lexedToken(std::size_t index) const
{
    while (m_tokens.size() <= index && !m_lexedEnd) {
        Token t = m_lexer.next();
        m_lexedEnd = t.kind == Tok::End;
        m_tokens.push(std::move(t));
    }
    return m_tokens[index < m_tokens.size() ? index : m_tokens.size() - 1];
}

namespace {

int braceStep(Tok kind) { return kind == Tok::LBrace ? 1 : kind == Tok::RBrace ? -1 : 0; }

} // namespace

// Between declarations no token is referenced any more: forget what has been read.
void Parser::dropConsumedTokens()
{
    // The end token, once read, stays: reading past the end answers it.
    m_pos -= m_tokens.dropBefore(m_lexedEnd ? std::min(m_pos, m_tokens.size() - 1) : m_pos);
    m_declarationStart = m_pos;
    m_droppedDepth = 0;
}

void Parser::dropFinishedTokens()
{
    const std::size_t before = m_lexedEnd ? std::min(m_pos, m_tokens.size() - 1) : m_pos;
    const std::size_t dropped = TokenWindow::droppedBefore(before);
    for (std::size_t i = m_declarationStart; i < dropped; ++i)
        m_droppedDepth += braceStep(m_tokens[i].kind);
    m_declarationStart -= std::min(m_declarationStart, dropped);
    m_pos -= m_tokens.dropBefore(before);
}

// Skips to the end of the broken declaration: a ';' or a closing '}' at nesting level 0,
// counting the braces opened since its start.
void Parser::synchronize()
{
    int depth = m_droppedDepth;
    for (std::size_t i = m_declarationStart; i < m_pos; ++i)
        depth += braceStep(token(i).kind);
    while (!is(Tok::End)) {
        const Tok k = cur().kind;
        ++m_pos;
        if (k == Tok::LBrace)
            ++depth;
        else if (k == Tok::RBrace) {
            if (--depth <= 0) {
                accept(Tok::Semicolon);
                return;
            }
        } else if (k == Tok::Semicolon && depth <= 0)
            return;
    }
}

} // namespace mdlrt::lang
