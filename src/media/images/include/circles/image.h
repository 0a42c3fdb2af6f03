#pragma once

#include <circles/image_meta.h>
#include <circles/main_mem/main_memory_container_utils.h>
#include <circles/video_mem/video_memory_container.h>

#include <string_view>

namespace circles {

namespace main_mem {

// A frame in main memory: copying shares the pixel buffers, never the pixels.
class Image {
public:
    Image() = default;
    Image(Container&& container, const ImageMeta& meta)
        : container(std::move(container))
        , meta(meta)
    {
    }

    const Container& getContainer() const { return container; }
    Container& getContainer() { return container; }
    const ImageMeta& getMeta() const { return meta; }
    ImageMeta& getMeta() { return meta; }

    // The format number; -1 only for a container left valueless.
    int format() const { return container.valueless_by_exception() ? -1 : int(container.index()); }
    std::string_view getImageFormatName() const;
    bool isValid() const { return main_mem::isValid(container); }
    bool isEmpty() const { return main_mem::isEmpty(container); }
    bool hasBuffer() const { return main_mem::hasBuffer(container); }
    std::int32_t getDataSize() const { return main_mem::getDataSize(container); }
    calls::math::geometry::Size getOrientedSize() const { return orient(getSize(container), meta.rotation); }
    // The rectangle is in display orientation; the metadata stays as it is.
    void crop(const calls::math::geometry::Rect& rect);

    Container container;
    ImageMeta meta;
};

// The name text of a format number; empty outside the table.
std::string_view getImageFormatName(int format);

} // namespace main_mem

namespace video_mem {

class Image {
public:
    Image() = default;
    Image(Container&& container, const ImageMeta& meta)
        : container(std::move(container))
        , meta(meta)
    {
    }

    const ImageMeta& getMeta() const { return meta; }
    ImageMeta& getMeta() { return meta; }
    bool isValid() const { return video_mem::isValid(container); }
    bool isEmpty() const { return video_mem::isEmpty(container); }
    calls::math::geometry::Size getOrientedSize() const { return orient(getSize(container), meta.rotation); }
    void crop(const calls::math::geometry::Rect& rect);

    Container container;
    ImageMeta meta;
};

} // namespace video_mem

// A frame in main or video memory, or nothing.
class Image {
public:
    Image() = default;
    Image(main_mem::Image&& image)
        : m_imageVar(std::move(image))
    {
    }
    Image(video_mem::Image&& image)
        : m_imageVar(std::move(image))
    {
    }
    Image(main_mem::Container&& container, const ImageMeta& meta)
        : m_imageVar(std::in_place_index<1>, std::move(container), meta)
    {
    }
    Image(video_mem::Container&& container, const ImageMeta& meta)
        : m_imageVar(std::in_place_index<2>, std::move(container), meta)
    {
    }

    bool isValid() const;
    // An empty image answers the calling thread's default metadata.
    const ImageMeta& getMeta() const;
    ImageMeta& getMeta();
    calls::math::geometry::Size getOrientedSize() const;
    void crop(const calls::math::geometry::Rect& rect);

    const Variant<Monostate, main_mem::Image, video_mem::Image>& variant() const { return m_imageVar; }
    Variant<Monostate, main_mem::Image, video_mem::Image>& variant() { return m_imageVar; }

private:
    Variant<Monostate, main_mem::Image, video_mem::Image> m_imageVar;
};

} // namespace circles
