// Owned bytes that are wiped before their memory is given back: passphrases,
// key files and decrypted key material. Part of key loading inside pkg/sign.
#ifndef SEALWRIGHT_PKG_SIGN_SECRET_BYTES_H_
#define SEALWRIGHT_PKG_SIGN_SECRET_BYTES_H_

#include <openssl/crypto.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace sign {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size)
      : data_(size ? new unsigned char[size] : nullptr), size_(size), capacity_(size) {}
  explicit SecretBytes(std::string_view bytes) : SecretBytes(bytes.size()) {
    if (size_) std::memcpy(data_.get(), bytes.data(), size_);
  }
  ~SecretBytes() { clear(); }

  SecretBytes(SecretBytes&& other) noexcept { *this = std::move(other); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      clear();
      data_ = std::move(other.data_);
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  unsigned char* data() { return data_.get(); }
  const unsigned char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

  // Shortens the bytes in use; the dropped tail is wiped with the rest.
  void truncate(size_t size) {
    if (size < size_) size_ = size;
  }

  void clear() {
    if (data_) OPENSSL_cleanse(data_.get(), capacity_);
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  std::unique_ptr<unsigned char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_SECRET_BYTES_H_
