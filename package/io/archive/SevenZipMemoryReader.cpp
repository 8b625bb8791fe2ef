/*
 * Lists and extracts the entries of a 7z archive held in memory through libarchive, whose
 * functions are called through a LibArchiveApi. open() checks the header bytes, walks the archive
 * once with a temporary handle and fills the name list and the name look-up together, so both
 * agree on the entry index. extract() uses a second, longer-lived handle, the cursor, which only
 * moves forward and is replaced when an earlier entry is wanted or after an error. It needs a
 * successful open() first, and close() drops the cursor and the list. Failures return false and
 * leave their text in m_error.
 */
#include "package/io/archive/SevenZipMemoryReader.h"

#include <algorithm>
#include <cstring>

#include "package/io/archive/LibArchive.h"
#include "package/io/archive/SevenZipHeaderCheck.h"

namespace Zelk::Archive {

// Owns one libarchive read handle and frees it on destruction; copying is deleted because two
// owners would free it twice. api must stay declared above a: members are initialised in
// declaration order, and the initialiser of a calls through api.
struct SevenZipMemoryReader::Handle
{
    explicit Handle(const LibArchiveApi& api) : api(api) {}
    ~Handle() { api.archive_read_free(a); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    const LibArchiveApi& api;
    archive* a = api.archive_read_new();

    // The C string belongs to the handle, so callers take this QString copy before they drop the
    // handle.
    QString error() const
    {
        const char* text = api.archive_error_string(a);
        return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
    }
};

namespace {

constexpr std::size_t ReadChunk = 1 << 16;

// The entry name, or a null string when it cannot be decoded.
QString entryName(const LibArchiveApi& api, archive_entry* entry)
{
    QString name;
    if (const char* utf8 = api.archive_entry_pathname_utf8(entry))
        name = QString::fromUtf8(utf8);
    else if (const wchar_t* wide = api.archive_entry_pathname_w(entry))
        name = QString::fromWCharArray(wide);
    else
        return {};
    // Without its slash a folder "a/" gets the same name as a file "a", so open() refuses the pair
    // as stored twice.
    if (api.archive_entry_filetype(entry) == AE_IFDIR && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name;
}

// Reads the rest of the current entry and drops it. libarchive's data skip over a solid block
// held in memory loses its place for entries whose size is a multiple of its 64 KiB window
// ("Truncated 7-Zip file body"), so entries are always read through in order.
bool readOver(const LibArchiveApi& api, archive* a)
{
    char scratch[ReadChunk];
    for (;;) {
        const la_ssize_t count = api.archive_read_data(a, scratch, sizeof scratch);
        if (count < 0)
            return false;
        if (count == 0)
            return true;
    }
}

} // namespace

SevenZipMemoryReader::SevenZipMemoryReader(const void* data, std::size_t size, SevenZipLimits limits)
    : m_data(data)
    , m_size(size)
    , m_limits(limits)
{
}

SevenZipMemoryReader::~SevenZipMemoryReader() = default;

bool SevenZipMemoryReader::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool SevenZipMemoryReader::isUnsafeName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return true;
    // Only a whole part counts, with either slash as separator: "a/../b" is refused, while "a..b"
    // passes.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

std::unique_ptr<SevenZipMemoryReader::Handle> SevenZipMemoryReader::openHandle()
{
    const LibArchiveApi* api = libArchive(m_error);
    if (!api)
        return {};
    auto handle = std::make_unique<Handle>(*api);
    if (!handle->a || api->archive_read_support_format_7zip(handle->a) != ARCHIVE_OK ||
        api->archive_read_open_memory(handle->a, m_data, m_size) != ARCHIVE_OK) {
        // A null handle has no error text to ask for, so that case gets a text of its own.
        m_error = handle->a ? handle->error() : QStringLiteral("out of memory");
        return {};
    }
    return handle;
}

bool SevenZipMemoryReader::open()
{
    if (m_open)
        return fail(QStringLiteral("archive already open"));
    m_names.clear();
    m_firstIndex.clear();
    // A refused archive lists nothing.
    auto refuse = [this](const QString& text) {
        m_names.clear();
        m_firstIndex.clear();
        return fail(text);
    };
    if (!m_data || m_size == 0)
        return refuse(QStringLiteral("empty buffer"));
    // libarchive allocates by what the header declares before it reads what it describes.
    if (const std::optional<QString> problem = checkSevenZipHeader(m_data, m_size))
        return refuse(*problem);
    // Serves the listing only and is freed on return; extract() opens its own handle, which starts
    // again at the first entry.
    std::unique_ptr<Handle> handle = openHandle();
    if (!handle)
        return refuse(m_error);
    const LibArchiveApi& api = handle->api;
    uint64_t total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int result = api.archive_read_next_header(handle->a, &entry);
        if (result == ARCHIVE_EOF)
            break;
        if (result != ARCHIVE_OK)
            return refuse(handle->error());
        const QString name = entryName(api, entry);
        if (name.isNull())
            return refuse(QStringLiteral("entry %1 has an undecodable name").arg(m_names.size()));
        if (isUnsafeName(name))
            return refuse(QStringLiteral("entry name \"%1\" leaves the archive").arg(name));
        if (uint32_t(m_names.size()) >= m_limits.maxEntries)
            return refuse(QStringLiteral("more than %1 entries").arg(m_limits.maxEntries));
        // An entry without a declared size counts as 0 towards the limits here; extract() then
        // bounds it by the bytes that are really decoded.
        const uint64_t size = api.archive_entry_size_is_set(entry) ? uint64_t(api.archive_entry_size(entry)) : 0;
        if (size > m_limits.maxMemberSize)
            return refuse(QStringLiteral("entry \"%1\" is larger than %2 bytes").arg(name).arg(m_limits.maxMemberSize));
        // The member limit is checked before the addition, so with the default limits the sum
        // reaches at most 2 GiB + 512 MiB before it is compared and cannot wrap.
        total += size;
        if (total > m_limits.maxTotalSize)
            return refuse(QStringLiteral("entries larger than %1 bytes in all").arg(m_limits.maxTotalSize));
        // Two entries of one name would let each reader pick its own copy.
        if (m_firstIndex.contains(name))
            return refuse(QStringLiteral("entry \"%1\" is stored twice").arg(name));
        // The size before the append is this entry's index, so the insert has to come first.
        m_firstIndex.insert(name, m_names.size());
        m_names.append(name);
        api.archive_read_data_skip(handle->a);
    }
    // Set last, after every entry has passed, because extract() takes this flag as proof that the
    // list is complete.
    m_open = true;
    m_error.clear();
    return true;
}

void SevenZipMemoryReader::close()
{
    m_cursor.reset();
    m_cursorNext = 0;
    m_names.clear();
    m_firstIndex.clear();
    m_open = false;
}

bool SevenZipMemoryReader::extract(uint32_t index, QByteArray& out, uint64_t maxSize)
{
    if (!m_open || index >= fileCount())
        return fail(QStringLiteral("no entry %1").arg(index));
    // m_cursorNext is the index of the entry whose header comes next. After extracting entry 1 it
    // is 2: asking for 4 reads over 2 and 3 and goes on, while asking for 1 again needs a new
    // handle that starts at 0.
    if (!m_cursor || index < m_cursorNext) {
        m_cursor = openHandle();
        m_cursorNext = 0;
        if (!m_cursor)
            return false;
    }
    const LibArchiveApi& api = m_cursor->api;
    archive* a = m_cursor->a;
    archive_entry* entry = nullptr;
    for (;;) {
        if (api.archive_read_next_header(a, &entry) != ARCHIVE_OK) {
            const QString error = m_cursor->error();
            m_cursor.reset();
            return fail(error);
        }
        // Counts the header just read even when it is the wanted one, so after the loop
        // m_cursorNext already names the entry that follows.
        if (m_cursorNext++ == index)
            break;
        if (!readOver(api, a)) {
            const QString error = m_cursor->error();
            m_cursor.reset();
            return fail(error);
        }
    }
    const bool sizeSet = api.archive_entry_size_is_set(entry);
    const uint64_t declared = sizeSet ? uint64_t(api.archive_entry_size(entry)) : 0;
    const uint64_t limit = std::min(maxSize, m_limits.maxMemberSize);
    if (declared > limit) {
        // Dropped: libarchive's own skip over the unread data is not reliable (see readOver).
        m_cursor.reset();
        return fail(QStringLiteral("entry %1 is larger than %2 bytes").arg(index).arg(limit));
    }
    // A declared size is the exact bound; without one, the smaller of the caller's and the member
    // limit applies. The check in the loop comes before the append, so bytes never grows past it.
    const uint64_t bound = sizeSet ? declared : limit;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<uint64_t>(declared, m_limits.maxMemberSize)));
    char buffer[ReadChunk];
    for (;;) {
        // Any negative answer, a warning included, is damage: a bad CRC comes as a warning.
        const la_ssize_t count = api.archive_read_data(a, buffer, sizeof buffer);
        if (count < 0) {
            const QString error = m_cursor->error();
            m_cursor.reset();
            return fail(error);
        }
        // Only an answer of 0 ends the entry. Stopping once the declared size is reached would
        // miss an error reported at its end.
        if (count == 0)
            break;
        if (uint64_t(bytes.size()) + uint64_t(count) > bound) {
            m_cursor.reset();
            return fail(QStringLiteral("entry %1 holds more bytes than it declares").arg(index));
        }
        bytes.append(buffer, qsizetype(count));
    }
    if (sizeSet && uint64_t(bytes.size()) != declared) {
        m_cursor.reset();
        return fail(QStringLiteral("entry %1 is shorter than it declares").arg(index));
    }
    // Assigned only after every check has passed, which keeps the caller's array unchanged on
    // failure.
    out = std::move(bytes);
    return true;
}

} // namespace Zelk::Archive
