#include "linker/output/ByteBuffer.h"

#include "core/memory/HugePages.h"

#include <cstring>
#include <new>

namespace Dyx::Linker::Detail {

void ByteBuffer::Free::operator()(uint8_t* bytes) const
{
    ::operator delete[](bytes, std::align_val_t(Alignment));
}

void ByteBuffer::resize(uint64_t size)
{
    if (size > m_capacity) {
        std::unique_ptr<uint8_t[], Free> block(static_cast<uint8_t*>(::operator new[](size, std::align_val_t(Alignment))));
        // A linked buffer is as large as its bitmaps: huge pages make its first touch cheap.
        Zelk::Core::adviseHugePages(block.get(), size);
        if (m_size != 0)
            std::memcpy(block.get(), m_data.get(), m_size);
        m_data = std::move(block);
        m_capacity = size;
    }
    m_size = size;
}

uint8_t* ByteBuffer::release()
{
    uint8_t* bytes = m_data.release();
    clear();
    return bytes;
}

void ByteBuffer::freeBlock(uint8_t* bytes)
{
    Free()(bytes);
}

void ByteBuffer::clear()
{
    m_data.reset();
    m_size = 0;
    m_capacity = 0;
}

} // namespace Dyx::Linker::Detail
