// A fixed-size byte buffer for text that holds the admin password (the
// credentials, their encoding, a request that carries them).  Its size is
// set once, so the bytes never move, and they are wiped when it goes away.
#pragma once

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace camera {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  // `size` bytes, all zero.
  explicit SecretBuffer(size_t size) : bytes_(new char[size]()), size_(size) {}
  SecretBuffer(SecretBuffer&& other) noexcept : bytes_(std::move(other.bytes_)), size_(other.size_) { other.size_ = 0; }
  SecretBuffer& operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
      Wipe();
      bytes_ = std::move(other.bytes_);
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { Wipe(); }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  // The zero-terminated text at the start of the buffer.
  std::string_view text() const { return bytes_ ? std::string_view(bytes_.get(), strnlen(bytes_.get(), size_)) : ""; }

  void Wipe() {
    if (bytes_) explicit_bzero(bytes_.get(), size_);
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

// Wipes a string's characters in place (a copy of the password).
inline void WipeString(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace camera
