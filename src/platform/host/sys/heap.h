// The emulated memory of the PC: units ask for the largest free block
// before they allocate a large block, and report a shortage instead of
// failing. QZ_HEAP sets how much there is; by default there is plenty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace qz::platform {

// Reported when no QZ_HEAP limit is set.
constexpr std::int64_t kUnlimitedHeap = 0x7FFFFFFF;

// Size of the largest free block (MaxAvail) and of all free memory
// (MemAvail); one figure here, as the emulated heap does not fragment.
std::int64_t HeapMaxAvail();
std::int64_t HeapMemAvail();

// Takes n bytes from the emulated heap; false when they are not there.
bool HeapTake(std::size_t n);
void HeapGive(std::size_t n);

// Sets the emulated heap (tests); nothing = unlimited. Forgets what was taken.
void HeapReset(std::int64_t limitOrNegativeForUnlimited);

// Where the limit comes from at the heap's first use: the program frame
// names the QZ_HEAP setting here (host.cpp); without a source, unlimited.
void SetHeapLimitSource(std::optional<std::int64_t> (*limit)());

// One object on the emulated heap: counted while it lives.
template <class T>
class HeapBox {
 public:
  HeapBox() = default;
  HeapBox(const HeapBox&) = delete;
  HeapBox& operator=(const HeapBox&) = delete;
  HeapBox(HeapBox&& o) noexcept : p_(std::move(o.p_)), counted_(std::exchange(o.counted_, 0)) {}
  HeapBox& operator=(HeapBox&& o) noexcept {
    Reset();
    p_ = std::move(o.p_);
    counted_ = std::exchange(o.counted_, 0);
    return *this;
  }
  ~HeapBox() { Reset(); }

  // Allocates a value-initialised T, counted as `counted` bytes (a record
  // the heap counts at its size on the PC says so); false (and nothing)
  // when memory is short.
  bool Allocate(std::size_t counted = sizeof(T)) {
    Reset();
    if (!HeapTake(counted)) return false;
    p_.reset(new (std::nothrow) T());
    if (!p_) {
      HeapGive(counted);
      return false;
    }
    counted_ = counted;
    return true;
  }
  // Allocate with the storage of `spare` instead of a new one: counted the
  // same, but the object is left as it was (the caller clears it); false
  // (and `spare` kept) when memory is short.
  bool Adopt(std::unique_ptr<T>& spare, std::size_t counted = sizeof(T)) {
    Reset();
    if (!spare) return Allocate(counted);
    if (!HeapTake(counted)) return false;
    p_ = std::move(spare);
    counted_ = counted;
    return true;
  }
  // Gives the object up to the heap's count, keeping its storage.
  std::unique_ptr<T> Release() {
    if (p_) HeapGive(std::exchange(counted_, 0));
    return std::move(p_);
  }
  void Reset() {
    if (p_) {
      p_.reset();
      HeapGive(std::exchange(counted_, 0));
    }
  }
  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return static_cast<bool>(p_); }

 private:
  std::unique_ptr<T> p_;
  std::size_t counted_ = 0;
};

// A block of bytes on the emulated heap: counted at its size while it lives.
class HeapBlock {
 public:
  HeapBlock() = default;
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  HeapBlock(HeapBlock&& o) noexcept : p_(std::move(o.p_)), n_(std::exchange(o.n_, 0)) {}
  HeapBlock& operator=(HeapBlock&& o) noexcept {
    Reset();
    p_ = std::move(o.p_);
    n_ = std::exchange(o.n_, 0);
    return *this;
  }
  ~HeapBlock() { Reset(); }

  // Allocates n zero bytes; false (and nothing) when memory is short.
  bool Allocate(std::size_t n) { return Take(n, true); }
  // Allocates n bytes left as the system gives them, for a block whose
  // user writes every byte before reading it: pages never written are
  // never touched.
  bool AllocateUnfilled(std::size_t n) { return Take(n, false); }
  void Reset() {
    if (p_) {
      p_.reset();
      HeapGive(n_);
      n_ = 0;
    }
  }
  unsigned char* data() const { return p_.get(); }
  std::size_t size() const { return n_; }
  explicit operator bool() const { return static_cast<bool>(p_); }

 private:
  bool Take(std::size_t n, bool zeroed) {
    Reset();
    if (!HeapTake(n)) return false;
    p_.reset(zeroed ? new (std::nothrow) unsigned char[n]() : new (std::nothrow) unsigned char[n]);
    if (!p_) {
      HeapGive(n);
      return false;
    }
    n_ = n;
    return true;
  }

  std::unique_ptr<unsigned char[]> p_;
  std::size_t n_ = 0;
};

}  // namespace qz::platform
