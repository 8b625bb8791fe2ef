#pragma once
// A mixin that forbids copies and keeps moves.

namespace Zelk::noncopyable_ {

// Mixin that forbids copies; derived classes may still define moves.
class noncopyable
{
protected:
    noncopyable() = default;
    ~noncopyable() = default;
    noncopyable(noncopyable&&) = default;
    noncopyable& operator=(noncopyable&&) = default;

public:
    noncopyable(const noncopyable&) = delete;
    noncopyable& operator=(const noncopyable&) = delete;
};

} // namespace Zelk::noncopyable_
