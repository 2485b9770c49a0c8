#include "render/largeimage.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <utility>

namespace {

// Below this a buffer comes from the heap: few page faults either way.
constexpr std::size_t mappedFrom = std::size_t(4) << 20;
constexpr std::size_t hugePage = std::size_t(2) << 20;

// The mapping of a buffer of `size` bytes, starting on a huge-page boundary so that all of it can
// be backed by huge pages.
std::uint8_t *mapAligned(std::size_t size)
{
    const std::size_t length = size + hugePage;
    void *raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (at + hugePage - 1) & ~(std::uintptr_t(hugePage) - 1);
    // Give back the slack before and after the aligned range.
    if (aligned > at)
        munmap(raw, aligned - at);
    const std::uintptr_t end = at + length;
    const std::uintptr_t used = aligned + size;
    const std::uintptr_t usedEnd = (used + 4095) & ~std::uintptr_t(4095);
    if (end > usedEnd)
        munmap(reinterpret_cast<void *>(usedEnd), end - usedEnd);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE); // a hint; failure is harmless
#endif
    return reinterpret_cast<std::uint8_t *>(aligned);
}

void cleanupImage(void *info)
{
    auto *buffer = static_cast<Render::LargeBuffer *>(info);
    delete buffer;
}

} // namespace

namespace Render {

LargeBuffer::LargeBuffer(std::size_t size)
{
    if (size == 0)
        return;
    if (size < mappedFrom) {
        m_data = static_cast<std::uint8_t *>(std::calloc(size, 1));
    } else {
        if (size > std::numeric_limits<std::size_t>::max() - 2 * hugePage)
            return;
        m_data = mapAligned(size);
    }
    if (m_data)
        m_size = size;
}

LargeBuffer::LargeBuffer(LargeBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{ }

LargeBuffer &LargeBuffer::operator=(LargeBuffer &&other) noexcept
{
    if (this != &other) {
        release(m_data, m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

LargeBuffer::~LargeBuffer()
{
    release(m_data, m_size);
}

void LargeBuffer::release(std::uint8_t *data, std::size_t size)
{
    if (!data)
        return;
    if (size < mappedFrom)
        std::free(data);
    else
        munmap(data, (size + 4095) & ~std::size_t(4095));
}

QImage largeImage(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    // The row layout QImage would choose: whole 32-bit words.
    const qint64 bitsPerLine = qint64(size.width()) * QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (bitsPerLine + 31) / 32 * 4;
    if (bytesPerLine > std::numeric_limits<int>::max() / 2
        || double(bytesPerLine) * size.height() > double(std::numeric_limits<qsizetype>::max() / 2))
        return {};
    auto *buffer
        = new (std::nothrow) LargeBuffer(std::size_t(bytesPerLine) * size_t(size.height()));
    if (!buffer)
        return {};
    if (buffer->isNull()) {
        delete buffer;
        return {};
    }
    QImage image(
        buffer->data(), size.width(), size.height(), bytesPerLine, format, cleanupImage, buffer);
    if (image.isNull()) {
        delete buffer;
        return {};
    }
    return image;
}

Prefault::Prefault(const QImage &image)
{
#ifdef MADV_POPULATE_WRITE
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    if (bytes < mappedFrom)
        return;
    // Whole pages inside the picture's memory.
    const auto from
        = (reinterpret_cast<std::uintptr_t>(image.constBits()) + 4095) & ~std::uintptr_t(4095);
    const auto to
        = (reinterpret_cast<std::uintptr_t>(image.constBits()) + bytes) & ~std::uintptr_t(4095);
    if (to <= from)
        return;
    try {
        m_thread = std::thread([this, from, to] {
            // A huge page at a time, so that a stop is heard soon.
            for (std::uintptr_t at = from; at < to && !m_stop.load(std::memory_order_relaxed);
                 at += hugePage) {
                const std::size_t length = std::min<std::uintptr_t>(hugePage, to - at);
                if (madvise(reinterpret_cast<void *>(at), length, MADV_POPULATE_WRITE) != 0)
                    return; // an older system, or memory that cannot be made present: writes fault
            }
        });
    } catch (const std::system_error &) {
        // No thread to spare: the writes fault the pages in themselves.
    }
#else
    (void)image;
#endif
}

Prefault::~Prefault()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace Render
