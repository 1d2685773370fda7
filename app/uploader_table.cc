#include "app/uploader_table.h"

#include <algorithm>
#include <cstring>
#include <new>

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
// As a report reads slot i, the record of slot i + kRecordFetchAhead is
// asked for, and the second block of slot i + kBlockFetchAhead, whose
// record was asked for kRecordFetchAhead - kBlockFetchAhead slots before.
// BM_WriteReportOfOneMillionUploads with 250,000 uploaders, two runs of
// eleven rounds: the second block 1 slot on 1.05 and 1.06, 3 slots on 1.01
// and 1.04, not asked for 1.65; the record 3 slots on 1.00 and 1.05, 6 on
// 1.01, 8 on 1.01 and 1.07, not asked for 1.00. The record's own fetch
// shows no gain in this case (finding the second block reads the record
// two slots on anyway) and no cost; with 1,000 uploaders every way is
// within 4 %.
constexpr std::size_t kRecordFetchAhead = 4;
constexpr std::size_t kBlockFetchAhead = 2;
static_assert(kBlockFetchAhead < kRecordFetchAhead);

// Names and file names are texts; a longer one is refused as memory that
// cannot be had. So every record fits in a chunk.
constexpr std::size_t kMaxTextBytes = kMaxTextLength;

// A slot's first block holds 24 bytes of files, two short names with their
// lengths, or one longer file; each later one twice the last, up to 1 KiB.
constexpr std::size_t kFirstRoomUnits = 6;
constexpr std::size_t kMaxRoomUnits = 254;

std::size_t unitsFor(std::size_t bytes) { return (bytes + 3) / 4; }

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
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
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

std::string_view textAt(const char* record) {
  std::size_t length = 0;
  const std::size_t lengthBytes = getLength(record, length);
  return {record + lengthBytes, length};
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
std::uint32_t hashOf(std::string_view name) {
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
    std::uint64_t word = 0;
    if (name.size() >= 8) {
      // The last 8 bytes as one word, some of them mixed in once already.
      std::memcpy(&word, p + n - 8, 8);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
      }
    }
    h = (h ^ word) * kMix;
  }
  h ^= h >> 29;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

}  // namespace

UploaderTable::Ref UploaderTable::Store::allocate(std::size_t units) {
  if (units > kChunkUnits - used_) {
    if (chunks_.size() == kMaxChunks) throw std::bad_alloc();
    chunks_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(kChunkUnits));
    used_ = 0;
  }
  const auto ref = static_cast<Ref>((chunks_.size() - 1) << kChunkBits | used_);
  used_ += units;
  return ref;
}

UploaderTable::UploaderTable() : slots_(1, kNone), index_(16) {}

void UploaderTable::addUpload(std::string_view name, std::string_view file) {
  // A text too long is refused now, not when it is placed.
  const std::size_t fileBytes = recordBytes(file);
  recordBytes(name);
  if (index_.size() < kCachedEntries) {
    place(name, file, fileBytes);  // nothing is held back while the index is this small
    return;
  }
  // A caller's uploads come one after another: the name of the last one
  // held is kept once.
  HeldUpload held{};
  if (!held_.empty() &&
      std::string_view(heldBytes_).substr(held_.back().nameAt, held_.back().nameSize) == name) {
    held = held_.back();
  } else {
    held.hash = hashOf(name);
    held.nameAt = static_cast<std::uint32_t>(heldBytes_.size());
    held.nameSize = static_cast<std::uint32_t>(name.size());
    heldBytes_.append(name);
  }
  held.fileAt = static_cast<std::uint32_t>(heldBytes_.size());
  held.fileSize = static_cast<std::uint32_t>(file.size());
  heldBytes_.append(file);
  held_.push_back(held);
  fetchAhead(&index_[held.hash & (index_.size() - 1)]);
  if (held_.size() == kHeldBatch) placeBatch();
}

void UploaderTable::placeBatch() {
  // Whatever happens, the batch is placed at most once.
  struct Clear {
    UploaderTable& table;
    ~Clear() {
      table.held_.clear();
      table.heldBytes_.clear();
    }
  } clear{*this};
  // The index places were fetched as the uploads came; now each name is
  // looked up there, and the records found are fetched all at once.
  const std::size_t mask = index_.size() - 1;
  for (HeldUpload& held : held_) {
    std::size_t p = held.hash & mask;
    while (index_[p].slot != kNone && index_[p].hash != held.hash) p = (p + 1) & mask;
    held.found = index_[p].slot;
    held.place = static_cast<std::uint32_t>(p);
    if (held.found != kNone) fetchAhead(store_.at(held.found));
  }
  const std::size_t indexSize = index_.size();
  const std::string_view bytes = heldBytes_;
  for (const HeldUpload& held : held_) {
    const std::string_view name = bytes.substr(held.nameAt, held.nameSize);
    const std::string_view file = bytes.substr(held.fileAt, held.fileSize);
    const std::size_t fileBytes = recordBytes(file);
    if (lastSlot_ != kNone && nameOf(lastSlot_) == name) {
      // The same caller as the upload before.
    } else if (held.found != kNone && nameOf(held.found) == name) {
      lastSlot_ = held.found;
    } else if (held.found == kNone && index_.size() == indexSize &&
               index_[held.place].slot == kNone) {
      // Every place before it on the name's path was taken when it was
      // found empty, and still is: the name is new, and goes there.
      lastSlot_ = addSlot(name, held.hash, fileBytes, held.place);
    } else {
      // A hash shared with another name, or the index changed since.
      lastSlot_ = slotFor(name, held.hash, fileBytes);
    }
    appendFile(lastSlot_, file, fileBytes);
  }
}

void UploaderTable::place(std::string_view name, std::string_view file, std::size_t fileBytes) {
  // A caller's uploads come one after another: the slot of the last upload
  // is tried before the index.
  if (lastSlot_ == kNone || nameOf(lastSlot_) != name) {
    lastSlot_ = slotFor(name, hashOf(name), fileBytes);
  }
  appendFile(lastSlot_, file, fileBytes);
}

UploaderTable::Ref UploaderTable::slotFor(std::string_view name, std::uint32_t hash,
                                          std::size_t fileBytes) {
  std::size_t place = 0;
  const Ref slot = findSlot(name, hash, place);
  return slot != kNone ? slot : addSlot(name, hash, fileBytes, place);
}

UploaderTable::Ref UploaderTable::addSlot(std::string_view name, std::uint32_t hash,
                                          std::size_t fileBytes, std::size_t place) {
  // A new name takes the next slot; the first upload names slot 1, which
  // has been in use since the start.
  const Ref slot = newSlot(name, fileBytes);
  if (firstUploadSeen_) {
    slots_.push_back(slot);
  } else {
    slots_.front() = slot;
    firstUploadSeen_ = true;
  }
  indexSlot(slot, hash, place);
  return slot;
}

UploaderTable::Reader UploaderTable::placeHeld() {
  if (!held_.empty()) placeBatch();
  return Reader(*this);
}

std::string_view UploaderTable::Reader::name(std::size_t i) const {
  assertPlaced();
  const Ref slot = table_->slots_[i - 1];
  return slot == kNone ? std::string_view() : table_->nameOf(slot);
}

std::size_t UploaderTable::Reader::count(std::size_t i) const {
  assertPlaced();
  const Ref slot = table_->slots_[i - 1];
  return slot == kNone ? 0 : table_->store_.at(slot)[kFileCount];
}

UploaderTable::FileRange UploaderTable::Reader::files(std::size_t i) const {
  assertPlaced();
  const std::vector<Ref>& slots = table_->slots_;
  const Store& store = table_->store_;
  // A report reads the slots in order, and each record (its counts, its name
  // and its first files) lies apart from the one before when other callers'
  // uploads came between, as does the block after its first: the record
  // kRecordFetchAhead slots on is asked for now, and the second block of
  // the one kBlockFetchAhead slots on, whose record was asked for before.
  // Slot i is slots[i - 1].
  if (const std::size_t ahead = i - 1 + kRecordFetchAhead;
      ahead < slots.size() && slots[ahead] != kNone) {
    fetchAhead(store.at(slots[ahead]), 128);
  }
  if (const std::size_t ahead = i - 1 + kBlockFetchAhead;
      ahead < slots.size() && slots[ahead] != kNone) {
    if (const Ref second = store.at(table_->firstBlockOf(slots[ahead]))[kNextBlock];
        second != kNone) {
      fetchAhead(store.at(second));
    }
  }
  const Ref slot = slots[i - 1];
  return FileRange(&store, slot == kNone ? kNone : table_->firstBlockOf(slot));
}

UploaderTable::Ref UploaderTable::newSlot(std::string_view name, std::size_t fileBytes) {
  // The record, its name and its first block in one piece, so that a new
  // uploader touches one place of the store.
  const std::size_t nameUnits = unitsFor(recordBytes(name));
  const std::size_t room = std::max(unitsFor(fileBytes), kFirstRoomUnits);
  const Ref slot = store_.allocate(kSlotUnits + nameUnits + kBlockUnits + room);
  std::uint32_t* record = store_.at(slot);
  putRecord(reinterpret_cast<char*>(record + kSlotUnits), name);
  const auto block = static_cast<Ref>(slot + kSlotUnits + nameUnits);
  record[kLastBlock] = block;
  record[kLastBlockRoom] = static_cast<std::uint32_t>(room * 4);
  record[kLastBlockUsed] = 0;
  record[kFileCount] = 0;
  store_.at(block)[kNextBlock] = kNone;
  store_.at(block)[kBlockUsed] = 0;
  return slot;
}

std::string_view UploaderTable::nameOf(Ref slot) const {
  return textAt(reinterpret_cast<const char*>(store_.at(slot) + kSlotUnits));
}

UploaderTable::Ref UploaderTable::firstBlockOf(Ref slot) const {
  return static_cast<Ref>(slot + kSlotUnits + unitsFor(recordBytes(nameOf(slot))));
}

UploaderTable::Ref UploaderTable::findSlot(std::string_view name, std::uint32_t hash,
                                           std::size_t& place) const {
  const std::size_t mask = index_.size() - 1;
  for (std::size_t p = hash & mask;; p = (p + 1) & mask) {
    const IndexEntry& entry = index_[p];
    if (entry.slot == kNone) {
      place = p;
      return kNone;
    }
    if (entry.hash == hash && nameOf(entry.slot) == name) return entry.slot;
  }
}

void UploaderTable::indexSlot(Ref slot, std::uint32_t hash, std::size_t place) {
  index_[place] = IndexEntry{hash, slot};
  if (++indexed_ * 4 <= index_.size() * 3) return;
  // Three quarters full: twice the places, every entry moved by its kept hash.
  std::vector<IndexEntry> grown(index_.size() * 2);
  const std::size_t mask = grown.size() - 1;
  for (const IndexEntry& entry : index_) {
    if (entry.slot == kNone) continue;
    std::size_t p = entry.hash & mask;
    while (grown[p].slot != kNone) p = (p + 1) & mask;
    grown[p] = entry;
  }
  index_.swap(grown);
}

void UploaderTable::appendFile(Ref slot, std::string_view file, std::size_t bytes) {
  std::uint32_t* record = store_.at(slot);
  if (record[kFileCount] == UINT32_MAX) throw std::bad_alloc();
  if (bytes > record[kLastBlockRoom] - record[kLastBlockUsed]) {
    // A new block at the end of the chain: twice the room of the last one
    // up to the cap, and always room for this file.
    const std::size_t grownRoom =
        std::min<std::size_t>(2 * (record[kLastBlockRoom] / 4), kMaxRoomUnits);
    const std::size_t room = std::max(unitsFor(bytes), grownRoom);
    const Ref block = store_.allocate(kBlockUnits + room);
    store_.at(block)[kNextBlock] = kNone;
    store_.at(block)[kBlockUsed] = 0;
    store_.at(record[kLastBlock])[kNextBlock] = block;
    record[kLastBlock] = block;
    record[kLastBlockRoom] = static_cast<std::uint32_t>(room * 4);
    record[kLastBlockUsed] = 0;
  }
  // The slot keeps the bytes used, so that an upload never has to read the
  // block it writes to; the block's own count is for the readers.
  std::uint32_t* block = store_.at(record[kLastBlock]);
  const auto used = static_cast<std::uint32_t>(record[kLastBlockUsed] + bytes);
  putRecord(reinterpret_cast<char*>(block + kBlockUnits) + record[kLastBlockUsed], file);
  record[kLastBlockUsed] = used;
  block[kBlockUsed] = used;
  ++record[kFileCount];
}

UploaderTable::FileRange::Iterator::Iterator(const Store* store, Ref block) : store_(store) {
  enterBlock(block);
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
  block_ = block;
  record_ = reinterpret_cast<const char*>(header + kBlockUnits);
  blockEnd_ = record_ + header[kBlockUsed];
  readLength();
}

void UploaderTable::FileRange::Iterator::readLongLength() {
  lengthBytes_ = getLength(record_, length_);
}

}  // namespace folvane
