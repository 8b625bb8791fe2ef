#pragma once
// A contiguous array of values, as USD stores array-valued attributes.

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace Zelk::UsdValues {

// A contiguous array of values, as USD stores array-valued attributes.
template<class T>
class VtArray
{
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    VtArray() = default;
    explicit VtArray(std::size_t size) : m_data(size) {}
    VtArray(std::initializer_list<T> values) : m_data(values) {}

    std::size_t size() const { return m_data.size(); }
    bool empty() const { return m_data.empty(); }
    void reserve(std::size_t count) { m_data.reserve(count); }
    void push_back(const T& value) { m_data.push_back(value); }
    void clear() { m_data.clear(); }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    const T* cdata() const { return m_data.data(); }
    iterator begin() { return m_data.begin(); }
    iterator end() { return m_data.end(); }
    const_iterator begin() const { return m_data.begin(); }
    const_iterator end() const { return m_data.end(); }

    bool operator==(const VtArray& other) const { return m_data == other.m_data; }
    bool operator!=(const VtArray& other) const { return !(*this == other); }

private:
    std::vector<T> m_data;
};

} // namespace Zelk::UsdValues
