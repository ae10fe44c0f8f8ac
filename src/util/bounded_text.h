// A bounded writer into a caller's character buffer: it keeps at most size - 1 characters,
// drops what does not fit, and always leaves the text terminated.
#pragma once

#include <cstddef>
#include <cstdint>

class BoundedText {
public:
    BoundedText(char* buffer, int32_t size) : buffer_(buffer), size_(buffer ? size : 0)
    {
        if (size_ > 0) buffer_[0] = '\0';
    }

    void Put(char c)
    {
        if (length_ + 1 >= size_) return;
        buffer_[length_++] = c;
        buffer_[length_] = '\0';
    }
    void Put(const char* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i) Put(text[i]);
    }
    void Put(const char* text)
    {
        for (; *text != '\0'; ++text) Put(*text);
    }

    // Bytes still free, the terminator's byte included.
    int32_t Room() const { return size_ > length_ ? size_ - length_ : 0; }
    int32_t Length() const { return length_; }
    const char* Text() const { return buffer_ ? buffer_ : ""; }

    // Shortens the text to `length` characters.
    void Truncate(int32_t length)
    {
        if (length >= 0 && length < length_) {
            length_ = length;
            buffer_[length_] = '\0';
        }
    }

private:
    char* buffer_;
    int32_t size_;
    int32_t length_ = 0;
};
