#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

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

// Makes the memory of a picture present on a thread of its own while the caller starts writing
// it, top to bottom: the first writes to fresh memory otherwise stop at each page for the system
// to find and clear it, which for a picture of 150 MiB costs as much as decoding a good part of
// it. The contents are left as they are. The thread stops early and is waited for when this is
// destroyed; the picture must outlive it. Nothing happens for pictures under a few megabytes or
// where the system cannot do it (before Linux 5.14).
class Prefault
{
public:
    explicit Prefault(const QImage &image);
    Prefault(const Prefault &) = delete;
    Prefault &operator=(const Prefault &) = delete;
    ~Prefault();

private:
    std::atomic_bool m_stop { false };
    std::thread m_thread;
};

} // namespace Render
