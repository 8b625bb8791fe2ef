#pragma once
// A file that travels beside a compiled assembly and its description.

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

// A file that travels beside a compiled assembly and its description: a relative path and
// immutable bytes.
class ExternalFile
{
public:
    explicit ExternalFile(std::string path)
        : path(std::move(path))
    {
    }
    virtual ~ExternalFile() = default;
    ExternalFile(const ExternalFile&) = delete;
    ExternalFile& operator=(const ExternalFile&) = delete;

    virtual const char* data() const = 0;
    virtual uint64_t size() const = 0;

    const std::string path;
};

using ExternalFiles = std::vector<std::unique_ptr<ExternalFile>>;

class ExternalFileStd final : public ExternalFile
{
public:
    ExternalFileStd(std::string path, std::string content)
        : ExternalFile(std::move(path))
        , m_content(std::move(content))
    {
    }

    const char* data() const override { return m_content.data(); }
    uint64_t size() const override { return m_content.size(); }

private:
    const std::string m_content;
};

class ExternalFileQByteArray final : public ExternalFile
{
public:
    // The array is shared implicitly: later changes to the caller's array do not reach it.
    ExternalFileQByteArray(std::string path, const QByteArray& content)
        : ExternalFile(std::move(path))
        , m_content(content)
    {
    }

    const char* data() const override { return m_content.constData(); }
    uint64_t size() const override { return uint64_t(m_content.size()); }

private:
    const QByteArray m_content;
};

std::unique_ptr<ExternalFile> makeExternalFile(std::string path, std::string content);
std::unique_ptr<ExternalFile> makeExternalFile(std::string path, const QByteArray& content);

} // namespace Zelk::Cooker::Detail
