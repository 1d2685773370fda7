#include "app/uploader_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <span>

#include "runtime/text.h"

namespace folvane {

namespace {

// What tunes the table. Each figure is a bench case's time with the value
// changed, as a ratio to its time with the value chosen: the median of the
// ratios within eleven rounds of folvane_bench on one CPU of a shared
// machine, where one round differs from the next by up to 15 %, so that
// only the larger differences count. Instructions are callgrind's, of a
// whole run on the first million lines of bench/run.sh's 300,000-uploader
// log.
//
// An index of this many places (256 KiB) or more is larger than the cache:
// uploads are then held back and placed in batches. BM_InsertUploadsOfALog
// with 500,000 uploaders (/1000000): 8 K places 1.26, 16 K 1.01, 64 K 1.10,
// 128 K 1.06, no batches at all 1.34; with 50,000 (/100000): 8 K 1.10,
// 16 K 1.03, 64 K 1.01, no batches 1.06. Batches cost instructions: 16 K
// takes 0.7 % more than 32 K, 64 K 1.4 % fewer, no batches 3.3 % fewer.
constexpr std::size_t kCachedEntries = 32 * 1024;
// Uploads held back before they are placed together. BM_InsertUploadsOfALog
// with 500,000 uploaders: 8 uploads 1.10, 16 1.04, 64 1.13, 128 1.08; the
// instructions change by less than 0.1 %.
constexpr std::size_t kHeldBatch = 32;

// Names and file names are texts; a longer one is refused as memory that
// cannot be had. So every block fits in a chunk, and its counts in 16 bits.
constexpr std::size_t kMaxTextBytes = kMaxTextLength;

// The first block past a record's own files holds 56 bytes (with its
// header, one cache line), or one longer file; each later one twice the
// last, up to 1 KiB.
constexpr std::size_t kFirstRoomUnits = 14;
constexpr std::size_t kMaxRoomUnits = 254;

// Records in the first chunk of the records (2 MiB) have ordinary pages;
// the chunks after it are asked for large pages.
constexpr std::size_t kLargeRecordChunksFrom = 1;
// The store never asks for them: the files of a log of few uploaders fill
// it one block after another, and its last large page would be mostly
// untouched memory taken all the same.
constexpr std::size_t kNoLargeChunks = SIZE_MAX;

std::size_t unitsFor(std::size_t bytes) { return (bytes + 3) / 4; }

// Copies n bytes as two pieces of a fixed size that overlap, Word bytes
// each (Word <= n <= 2 * Word): no library call for a size known only now.
template <std::size_t Word>
inline void copyAsTwo(char* to, const char* from, std::size_t n) {
  char head[Word];
  char tail[Word];
  std::memcpy(head, from, Word);
  std::memcpy(tail, from + n - Word, Word);
  std::memcpy(to, head, Word);
  std::memcpy(to + n - Word, tail, Word);
}

// Copies n bytes, sizeof(Word) <= n <= 4 * sizeof(Word), as four words
// that overlap: the first, the last, and two between them placed by the
// size, with no branch on it. For texts whose lengths vary at random within
// that span from one text to the next, as the callers' names of a log of
// many callers do (13 to 18 bytes), where a branch on the length goes wrong
// about as often as right.
template <class Word>
inline void copyAsFour(char* to, const char* from, std::size_t n) {
  constexpr std::size_t kWord = sizeof(Word);
  const std::size_t middle = n >= 2 * kWord ? kWord : 0;
  Word a, b, c, d;
  std::memcpy(&a, from, kWord);
  std::memcpy(&b, from + middle, kWord);
  std::memcpy(&c, from + n - kWord - middle, kWord);
  std::memcpy(&d, from + n - kWord, kWord);
  std::memcpy(to, &a, kWord);
  std::memcpy(to + middle, &b, kWord);
  std::memcpy(to + n - kWord - middle, &c, kWord);
  std::memcpy(to + n - kWord, &d, kWord);
}

// Copies a name of n <= 32 bytes: from 8 bytes on with no branch on its
// length.
inline void copyShortName(char* to, const char* from, std::size_t n) {
  if (n >= 8) return copyAsFour<std::uint64_t>(to, from, n);
  if (n >= 4) return copyAsFour<std::uint32_t>(to, from, n);
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// Copies a file name of n <= 32 bytes: from 4 bytes to 16 (8.3 names are 5
// to 12) with no branch on its length.
inline void copyShortFile(char* to, const char* from, std::size_t n) {
  if (n > 16) return copyAsFour<std::uint64_t>(to, from, n);
  if (n >= 4) return copyAsFour<std::uint32_t>(to, from, n);
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// Copies n <= 32 bytes without a library call.
inline void copyShortText(char* to, const char* from, std::size_t n) {
  if (n >= 16) return copyAsTwo<16>(to, from, n);
  if (n >= 8) return copyAsTwo<8>(to, from, n);
  if (n >= 4) return copyAsTwo<4>(to, from, n);
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// Copies n <= 64 bytes, a name in its record, without a library call.
inline void copyNameText(char* to, const char* from, std::size_t n) {
  if (n > 32) return copyAsTwo<32>(to, from, n);
  copyShortName(to, from, n);
}

// Copies n bytes; most names and file names are short, and go without a
// library call.
inline void copyText(char* to, const char* from, std::size_t n) {
  if (n >= 16 && n <= 32) return copyAsTwo<16>(to, from, n);
  if (n >= 8 && n < 16) return copyAsTwo<8>(to, from, n);
  if (n >= 4 && n < 8) return copyAsTwo<4>(to, from, n);
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  std::memcpy(to, from, n);
}

// Whether n >= 8 bytes at a and at b are the same: a word at a time, the
// last word ending with the last byte.
inline bool sameLongBytes(const char* a, const char* b, std::size_t n) {
  std::uint64_t x, y;
  for (std::size_t i = 0; i < n - 8; i += 8) {
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  std::memcpy(&x, a + n - 8, 8);
  std::memcpy(&y, b + n - 8, 8);
  return x == y;
}

// Whether the n bytes at a and at b, sizeof(Word) <= n <= 2 * sizeof(Word),
// are the same: as the first and the last word of each, which overlap.
template <class Word>
inline bool sameAsTwoWords(const char* a, const char* b, std::size_t n) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof a0);
  std::memcpy(&a1, a + n - sizeof a1, sizeof a1);
  std::memcpy(&b0, b, sizeof b0);
  std::memcpy(&b1, b + n - sizeof b1, sizeof b1);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether n bytes at a and at b are the same: up to 16 bytes as two words
// each that overlap, more a word at a time; never a library call, so that
// a caller that makes no other call saves no register.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8 && n <= 16) return sameAsTwoWords<std::uint64_t>(a, b, n);
  if (n >= 4 && n < 8) return sameAsTwoWords<std::uint32_t>(a, b, n);
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  return sameLongBytes(a, b, n);
}

// A stored text: its length, 7 bits a byte with the last byte below 128,
// then its bytes.
std::size_t recordBytes(std::string_view text) {
  if (text.size() > kMaxTextBytes) throw std::bad_alloc();
  std::size_t bytes = 1;
  for (std::size_t n = text.size(); n >= 0x80; n >>= 7) ++bytes;
  return bytes + text.size();
}

void putRecord(char* out, std::string_view text) {
  std::size_t n = text.size();
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>(0x80 | (n & 0x7F));
  *out++ = static_cast<char>(n);
  copyText(out, text.data(), text.size());
}

// The length stored at record; returns the bytes it takes.
std::size_t getLength(const char* record, std::size_t& length) {
  length = 0;
  std::size_t i = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(record[i++]);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return i;
  }
}

// Asks for the cache lines of `bytes` bytes from p, to be read soon; no
// more than a hint, and nothing where the compiler offers no prefetch.
inline void fetchAhead(const void* p, std::size_t bytes = 1) {
#if defined(__GNUC__)
  const char* const at = static_cast<const char*>(p);
  for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(at + offset);
#else
  static_cast<void>(p);
  static_cast<void>(bytes);
#endif
}

// Eight bytes at a time, each word mixed in by a multiply, then the bits
// folded down so that the index's low bits depend on every byte. Names are
// short: a library hash spent more on its setup than on the bytes.
inline std::uint32_t longHashOf(std::string_view name) {
  constexpr std::uint64_t kMix = 0xff51afd7ed558ccdu;
  std::uint64_t h = 0x9e3779b97f4a7c15u ^ name.size();
  const char* p = name.data();
  std::size_t n = name.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * kMix;
    h ^= h >> 32;
  }
  if (n > 0) {
    // The last 8 bytes as one word, some of them mixed in once already.
    std::uint64_t word;
    std::memcpy(&word, p + n - 8, 8);
    h = (h ^ word) * kMix;
  }
  h ^= h >> 29;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

// A name of at most 16 bytes, most of them, is two words that overlap (or
// that are its bytes and 0), each mixed by a multiply of its own, the two
// side by side; the bits are then folded down so that the index's low bits
// depend on every byte. Longer names go to longHashOf.
inline std::uint32_t hashOf(std::string_view name) {
  const char* const p = name.data();
  const std::size_t n = name.size();
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n >= 8) {
    if (n > 16) return longHashOf(name);
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t a32;
    std::uint32_t b32;
    std::memcpy(&a32, p, 4);
    std::memcpy(&b32, p + n - 4, 4);
    a = a32;
    b = b32;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      a |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
  }
  std::uint64_t h = ((a ^ 0x9e3779b97f4a7c15u) * 0xff51afd7ed558ccdu) ^
                    std::rotl((b ^ n) * 0xc4ceb9fe1a85ec53u, 32);
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

}  // namespace

UploaderTable::Chunks::~Chunks() {
  for (char* chunk : chunks_) freeLargeBlock(chunk, kLargePageBytes);
}

char* UploaderTable::Chunks::add(std::size_t largeFrom) {
  // Room first, so that the push below cannot fail and leak the chunk.
  if (chunks_.size() == chunks_.capacity()) chunks_.reserve(2 * chunks_.size() + 8);
  auto* const chunk = static_cast<char*>(allocateLargeBlock(kLargePageBytes));
  if (chunk == nullptr) throw std::bad_alloc();
  if (chunks_.size() >= largeFrom) adviseLargePages(chunk, kLargePageBytes);
  chunks_.push_back(chunk);
  return chunk;
}

UploaderTable::Ref UploaderTable::Store::allocate(std::size_t units) {
  if (units > kChunkUnits - used_) {
    if (chunks_.size() == kMaxChunks) throw std::bad_alloc();
    chunks_.add(kNoLargeChunks);
    used_ = 0;
  }
  const auto ref = static_cast<Ref>((chunks_.size() - 1) << kChunkBits | used_);
  used_ += units;
  return ref;
}

UploaderTable::IndexEntry* UploaderTable::newIndex(std::size_t places) {
  const std::size_t bytes = places * sizeof(IndexEntry);
  if (bytes < kLargePageBytes) return new IndexEntry[places]();
  // An index of a large page or more is read at random places: large pages
  // spare it most of its TLB misses and page faults.
  void* const block = allocateLargeBlock(bytes);
  if (block == nullptr) throw std::bad_alloc();
  adviseLargePages(block, bytes);
  return static_cast<IndexEntry*>(block);
}

void UploaderTable::freeIndex(IndexEntry* index, std::size_t places) noexcept {
  const std::size_t bytes = places * sizeof(IndexEntry);
  if (bytes < kLargePageBytes) {
    delete[] index;
  } else {
    freeLargeBlock(index, bytes);
  }
}

UploaderTable::UploaderTable() : index_(newIndex(16)), indexSize_(16), held_(kHeldBatch) {}

UploaderTable::~UploaderTable() {
  if (index_ != nullptr) freeIndex(index_, indexSize_);
}

UploaderTable::UploaderTable(UploaderTable&& other) noexcept
    : records_(std::move(other.records_)),
      recordCount_(std::exchange(other.recordCount_, 0)),
      store_(std::move(other.store_)),
      index_(std::exchange(other.index_, nullptr)),
      indexSize_(std::exchange(other.indexSize_, 0)),
      lastRecord_(std::exchange(other.lastRecord_, kNone)),
      held_(std::move(other.held_)),
      heldCount_(std::exchange(other.heldCount_, 0)),
      heldBytes_(std::move(other.heldBytes_)),
      heldUsed_(std::exchange(other.heldUsed_, 0)) {}

UploaderTable& UploaderTable::operator=(UploaderTable&& other) noexcept {
  // Swapped: what this table held goes with the other one.
  std::swap(records_, other.records_);
  std::swap(recordCount_, other.recordCount_);
  std::swap(store_, other.store_);
  std::swap(index_, other.index_);
  std::swap(indexSize_, other.indexSize_);
  std::swap(lastRecord_, other.lastRecord_);
  std::swap(held_, other.held_);
  std::swap(heldCount_, other.heldCount_);
  std::swap(heldBytes_, other.heldBytes_);
  std::swap(heldUsed_, other.heldUsed_);
  return *this;
}

void UploaderTable::growHeld(std::size_t bytes) {
  heldBytes_.resize(2 * (heldUsed_ + bytes) + 1024);
}

template <UploaderTable::HeldText kText>
inline std::uint32_t UploaderTable::hold(std::string_view text) {
  const std::size_t at = heldUsed_;
  if constexpr (kText == HeldText::shortName) {
    copyShortName(heldBytes_.data() + at, text.data(), text.size());
  } else if constexpr (kText == HeldText::shortFile) {
    copyShortFile(heldBytes_.data() + at, text.data(), text.size());
  } else {
    copyText(heldBytes_.data() + at, text.data(), text.size());
  }
  heldUsed_ = at + text.size();
  return static_cast<std::uint32_t>(at);
}

inline bool UploaderTable::hasName(const Record& candidate, std::string_view name) const {
  if (candidate.nameSize != name.size()) return false;
  if (name.size() <= kInlineNameBytes) return sameBytes(candidate.room, name.data(), name.size());
  return sameLongBytes(storedNameOf(candidate).data(), name.data(), name.size());
}

inline void UploaderTable::appendFile(Record& to, std::string_view file) {
  // Most files have at most 32 bytes (their length one byte, their bytes
  // copied without a call) and fit in the piece the last file went to:
  // appended here.
  const std::size_t n = file.size();
  if (n <= 32 && to.count != UINT32_MAX) {
    if (to.lastBlock == kNone) {
      const std::size_t at = std::size_t{to.ownStart} + to.ownUsed;
      if (n < kRecordRoom - at) {
        to.room[at] = static_cast<char>(n);
        copyShortText(to.room + at + 1, file.data(), n);
        to.ownUsed = static_cast<std::uint8_t>(to.ownUsed + n + 1);
        ++to.count;
        return;
      }
    } else if (n < std::size_t{to.lastRoom} - to.lastUsed) {
      std::uint32_t* const block = store_.at(to.lastBlock);
      char* const out = reinterpret_cast<char*>(block + kBlockUnits) + to.lastUsed;
      out[0] = static_cast<char>(n);
      copyShortText(out + 1, file.data(), n);
      const auto used = static_cast<std::uint16_t>(to.lastUsed + n + 1);
      to.lastUsed = used;
      block[kBlockUsed] = used;
      ++to.count;
      return;
    }
  }
  appendFileAnyLength(to, file);
}

void UploaderTable::addUpload(std::string_view name, std::string_view file) {
  // A text too long is refused now, not when it is placed.
  if (name.size() > kMaxTextBytes || file.size() > kMaxTextBytes) throw std::bad_alloc();
  if (indexSize_ >= kCachedEntries) return holdUpload(name, file);
  // Nothing is held back while the index is this small. A caller's uploads
  // come one after another: the record of the last upload is tried before
  // the index. Here only for a name in the record, compared without a
  // call; every other case is a call at the end, so that this path saves
  // no register.
  if (lastRecord_ != kNone && name.size() <= kInlineNameBytes) {
    Record& last = record(lastRecord_);
    if (last.nameSize == name.size() && sameBytes(last.room, name.data(), name.size())) {
      return appendFile(last, file);
    }
  }
  placeAnother(name, file);
}

void UploaderTable::placeAnother(std::string_view name, std::string_view file) {
  // A short name was compared with the last upload's already. Again every
  // call is at the end: a new name's record is made in addRecordFor.
  if (name.size() > kInlineNameBytes && lastRecord_ != kNone &&
      hasName(record(lastRecord_), name)) {
    return appendFile(record(lastRecord_), file);
  }
  const std::uint32_t hash = hashOf(name);
  const std::size_t mask = indexSize_ - 1;
  for (std::size_t p = hash & mask;; p = (p + 1) & mask) {
    const IndexEntry& entry = index_[p];
    if (entry.recordPlusOne == 0) return addRecordFor(name, hash, p, file);
    if (entry.hash == hash && hasName(record(entry.recordPlusOne - 1), name)) {
      lastRecord_ = entry.recordPlusOne - 1;
      return appendFile(record(lastRecord_), file);
    }
  }
}

void UploaderTable::addRecordFor(std::string_view name, std::uint32_t hash, std::size_t place,
                                 std::string_view file) {
  lastRecord_ = addRecord(name, hash, place);
  appendFile(record(lastRecord_), file);
}

void UploaderTable::holdUpload(std::string_view name, std::string_view file) {
  // Texts of at most 32 bytes, most of them, with room held for them are
  // copied without a call, and the batch placed by a call at the end.
  if (name.size() <= 32 && file.size() <= 32 &&
      name.size() + file.size() <= heldBytes_.size() - heldUsed_) {
    return holdUploadAs<true>(name, file);
  }
  holdUploadAnyLength(name, file);
}

void UploaderTable::holdUploadAnyLength(std::string_view name, std::string_view file) {
  if (heldBytes_.size() - heldUsed_ < name.size() + file.size()) {
    growHeld(name.size() + file.size());
  }
  holdUploadAs<false>(name, file);
}

template <bool kShort>
inline void UploaderTable::holdUploadAs(std::string_view name, std::string_view file) {
  // A caller's uploads come one after another: the name of the last one
  // held is kept once, and the upload is marked as that caller's.
  HeldUpload& held = held_[heldCount_];
  if (heldCount_ > 0 && held_[heldCount_ - 1].nameSize == name.size() &&
      sameBytes(heldBytes_.data() + held_[heldCount_ - 1].nameAt, name.data(), name.size())) {
    held = held_[heldCount_ - 1];
    held.sameAsBefore = 1;
  } else {
    held.hash = hashOf(name);
    held.nameAt = hold < kShort ? HeldText::shortName : HeldText::any > (name);
    held.nameSize = static_cast<std::uint32_t>(name.size());
    held.sameAsBefore = 0;
    fetchAhead(&index_[held.hash & (indexSize_ - 1)]);
  }
  held.fileAt = hold < kShort ? HeldText::shortFile : HeldText::any > (file);
  held.fileSize = static_cast<std::uint32_t>(file.size());
  if (++heldCount_ == kHeldBatch) placeBatch();
}

void UploaderTable::placeBatch() {
  // Whatever happens, the batch is placed at most once.
  struct Clear {
    UploaderTable& table;
    ~Clear() {
      table.heldCount_ = 0;
      table.heldUsed_ = 0;
    }
  } clear{*this};
  // The index places were fetched as the uploads came; now each name is
  // looked up there, and the records found are fetched all at once. An
  // upload of the caller of the one before it needs no look-up.
  const std::size_t mask = indexSize_ - 1;
  const std::span<HeldUpload> batch(held_.data(), heldCount_);
  for (HeldUpload& held : batch) {
    if (held.sameAsBefore) continue;
    std::size_t p = held.hash & mask;
    while (index_[p].recordPlusOne != 0 && index_[p].hash != held.hash) p = (p + 1) & mask;
    held.found = index_[p].recordPlusOne - 1;  // kNone for an empty place
    held.place = static_cast<std::uint32_t>(p);
    if (held.found != kNone) fetchAhead(&record(held.found));
  }
  const std::size_t indexSize = indexSize_;
  const char* const bytes = heldBytes_.data();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const HeldUpload& held = batch[i];
    const std::string_view file(bytes + held.fileAt, held.fileSize);
    // The same caller as the upload before, whose record is lastRecord_.
    if (held.sameAsBefore) {
      appendFile(record(lastRecord_), file);
      continue;
    }
    const std::string_view name(bytes + held.nameAt, held.nameSize);
    if (i == 0 && lastRecord_ != kNone && hasName(record(lastRecord_), name)) {
      // The same caller as the last upload of the batch before. Within the
      // batch, a name not marked differs from the one before it.
    } else if (held.found != kNone && hasName(record(held.found), name)) {
      lastRecord_ = held.found;
    } else if (held.found == kNone && indexSize_ == indexSize &&
               index_[held.place].recordPlusOne == 0) {
      // Every place before it on the name's path was taken when it was
      // found empty, and still is: the name is new, and goes there.
      lastRecord_ = addRecord(name, held.hash, held.place);
    } else {
      // A hash shared with another name, or the index changed since.
      lastRecord_ = recordFor(name, held.hash);
    }
    appendFile(record(lastRecord_), file);
  }
}

inline std::uint32_t UploaderTable::recordFor(std::string_view name, std::uint32_t hash) {
  const std::size_t mask = indexSize_ - 1;
  for (std::size_t p = hash & mask;; p = (p + 1) & mask) {
    const IndexEntry& entry = index_[p];
    if (entry.recordPlusOne == 0) return addRecord(name, hash, p);
    if (entry.hash == hash && hasName(record(entry.recordPlusOne - 1), name)) {
      return entry.recordPlusOne - 1;
    }
  }
}

std::uint32_t UploaderTable::addRecord(std::string_view name, std::uint32_t hash,
                                       std::size_t place) {
  // Most names fit in the record, and most records go where the chunk and
  // the index have room: made here without a call; the rest, and the
  // limit, in addRecordAnyCase.
  const std::uint32_t r = recordCount_;
  if (name.size() > kInlineNameBytes || records_.size() <= r >> kChunkRecordBits ||
      (std::size_t{r} + 1) * 4 > indexSize_ * 3 || r == kNone - 1) {
    return addRecordAnyCase(name, hash, place);
  }
  Record& added = *new (&record(r)) Record;
  added.start(name.size(), name.size());
  copyNameText(added.room, name.data(), name.size());
  index_[place] = IndexEntry{hash, r + 1};
  recordCount_ = r + 1;
  return r;
}

std::uint32_t UploaderTable::addRecordAnyCase(std::string_view name, std::uint32_t hash,
                                              std::size_t place) {
  // The record after the last, which may start a chunk; the first upload
  // names slot 1, which has been in use since the start.
  if (recordCount_ == kNone - 1) throw std::bad_alloc();
  const std::uint32_t r = recordCount_;
  if (records_.size() <= r >> kChunkRecordBits) records_.add(kLargeRecordChunksFrom);
  // A longer name is stored first, so that a failure leaves no record.
  Ref nameRef = kNone;
  if (name.size() > kInlineNameBytes) {
    nameRef = store_.allocate(unitsFor(name.size()));
    std::memcpy(store_.at(nameRef), name.data(), name.size());
  }
  Record& added = *new (&record(r)) Record;
  if (nameRef == kNone) {
    added.start(name.size(), name.size());
    copyText(added.room, name.data(), name.size());
  } else {
    added.start(name.size(), sizeof nameRef);
    std::memcpy(added.room, &nameRef, sizeof nameRef);
  }
  indexRecord(r, hash, place);
  recordCount_ = r + 1;
  return r;
}

std::string_view UploaderTable::storedNameOf(const Record& record) const {
  Ref nameRef;
  std::memcpy(&nameRef, record.room, sizeof nameRef);
  return {reinterpret_cast<const char*>(store_.at(nameRef)), record.nameSize};
}

UploaderTable::Reader UploaderTable::placeHeld() {
  if (heldCount_ > 0) placeBatch();
  return Reader(*this);
}

inline void UploaderTable::indexRecord(std::uint32_t r, std::uint32_t hash, std::size_t place) {
  // Three quarters full with this one: twice the places. Grown first, so
  // that a failure leaves the index as it was and the record uncounted.
  if ((recordCount_ + 1) * 4 > indexSize_ * 3) place = growIndex(hash);
  index_[place] = IndexEntry{hash, r + 1};
}

std::size_t UploaderTable::growIndex(std::uint32_t hash) {
  // Every entry moved by its kept hash.
  const std::size_t grownSize = indexSize_ * 2;
  IndexEntry* const grown = newIndex(grownSize);
  const std::size_t mask = grownSize - 1;
  for (std::size_t i = 0; i < indexSize_; ++i) {
    const IndexEntry& entry = index_[i];
    if (entry.recordPlusOne == 0) continue;
    std::size_t p = entry.hash & mask;
    while (grown[p].recordPlusOne != 0) p = (p + 1) & mask;
    grown[p] = entry;
  }
  freeIndex(index_, indexSize_);
  index_ = grown;
  indexSize_ = grownSize;
  // The place the look-up gave was in the old index.
  std::size_t place = hash & mask;
  while (index_[place].recordPlusOne != 0) place = (place + 1) & mask;
  return place;
}

void UploaderTable::appendFileAnyLength(Record& to, std::string_view file) {
  const std::size_t bytes = recordBytes(file);
  if (to.count == UINT32_MAX) throw std::bad_alloc();
  if (to.lastBlock == kNone) {
    // The record's own room while the file fits there.
    if (bytes <= kRecordRoom - to.ownStart - to.ownUsed) {
      putRecord(to.room + to.ownStart + to.ownUsed, file);
      to.ownUsed = static_cast<std::uint8_t>(to.ownUsed + bytes);
      ++to.count;
      return;
    }
  }
  if (to.lastBlock == kNone || bytes > std::size_t{to.lastRoom} - to.lastUsed) {
    // A new block at the end of the chain: twice the room of the last one
    // up to the cap, and always room for this file.
    const std::size_t grownRoom = to.lastBlock == kNone
                                      ? kFirstRoomUnits
                                      : std::min<std::size_t>(2 * (to.lastRoom / 4), kMaxRoomUnits);
    const std::size_t room = std::max(unitsFor(bytes), grownRoom);
    const Ref block = store_.allocate(kBlockUnits + room);
    store_.at(block)[kNextBlock] = kNone;
    store_.at(block)[kBlockUsed] = 0;
    if (to.lastBlock == kNone) {
      to.firstBlock = block;
    } else {
      store_.at(to.lastBlock)[kNextBlock] = block;
    }
    to.lastBlock = block;
    to.lastRoom = static_cast<std::uint16_t>(room * 4);
    to.lastUsed = 0;
  }
  // The record keeps the bytes used, so that an upload never has to read
  // the block it writes to; the block's own count is for the readers.
  std::uint32_t* block = store_.at(to.lastBlock);
  const auto used = static_cast<std::uint16_t>(to.lastUsed + bytes);
  putRecord(reinterpret_cast<char*>(block + kBlockUnits) + to.lastUsed, file);
  to.lastUsed = used;
  block[kBlockUsed] = used;
  ++to.count;
}

void UploaderTable::FileRange::Iterator::enterBlock(Ref block) {
  if (block == kNone) {
    record_ = nullptr;  // the end
    return;
  }
  const std::uint32_t* header = store_->at(block);
  // The blocks of a slot lie apart, among those of the other slots: the
  // next one is asked for now, and is there by the time this one is read.
  // It holds up to twice the room of this one (which is at least what this
  // one uses), and no more than the largest block.
  if (const Ref next = header[kNextBlock]; next != kNone) {
    fetchAhead(store_->at(next), std::min<std::size_t>(4 * kBlockUnits + 2 * header[kBlockUsed],
                                                       4 * (kBlockUnits + kMaxRoomUnits)));
  }
  next_ = header[kNextBlock];
  record_ = reinterpret_cast<const char*>(header + kBlockUnits);
  pieceEnd_ = record_ + header[kBlockUsed];
  readLength();
}

void UploaderTable::FileRange::Iterator::readLongLength() {
  lengthBytes_ = getLength(record_, length_);
}

}  // namespace folvane
