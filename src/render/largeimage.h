#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

namespace Render {

// Memory for one large picture or pixel buffer, zero-filled. Buffers of several megabytes are
// mapped straight from the system and marked for huge pages where the system offers them: a
// picture of 40 million pixels then takes a few hundred page faults instead of tens of
// thousands, which on virtual machines cost more than writing the pixels. Smaller ones come from
// the ordinary heap. Null when memory runs out. Any thread; the memory is released by whichever
// thread drops the last reference.
class LargeBuffer
{
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t size);
    LargeBuffer(LargeBuffer &&other) noexcept;
    LargeBuffer &operator=(LargeBuffer &&other) noexcept;
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;
    ~LargeBuffer();

    [[nodiscard]] std::uint8_t *data() const { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool isNull() const { return !m_data; }

private:
    static void release(std::uint8_t *data, std::size_t size);

    std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

// A picture of `size` in `format` over a LargeBuffer: every pixel zero (transparent black, or
// black for formats without alpha), rows laid out as QImage lays them out itself. A null picture
// for an empty size or when memory runs out.
[[nodiscard]] QImage largeImage(QSize size, QImage::Format format);

} // namespace Render
