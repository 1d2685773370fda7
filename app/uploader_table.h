// The uploaders of the whole log, in the order each first uploaded, with
// their files in upload order. Names are compared byte for byte: case and
// blanks count, and the same file uploaded twice is kept twice.
//
// The table is filled, then read. Once the index is larger than the cache,
// uploads are held back and placed in batches: the index places and slot
// records of a batch are fetched together, so that their cache misses
// overlap instead of coming one after another. placeHeld places the uploads
// still held and hands out the table's Reader, the only way to read it, so
// a reader always sees every upload added; a failure to place one (memory
// running out) may come at a later addUpload or at placeHeld, never at a
// reader.
//
// The table grows with memory alone. Its bytes live in a store of large
// chunks that never move: each name once, and each uploader's files packed
// one after another in blocks of its own, so the report reads them in order
// from few cache lines. An open-addressing index of the slots, with each
// name's hash kept beside its slot, finds a name's slot in O(1) on average.
// The store addresses 16 GiB and a slot holds up to 4,294,967,295 files of
// texts (at most 32,767 bytes each); past any of these, as when memory runs
// out, addUpload throws std::bad_alloc.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace folvane {

class UploaderTable {
 public:
  class Reader;
  class FileRange;

  // Slot 1 is in use, with the empty name and no file, from the start.
  UploaderTable();

  void addUpload(std::string_view name, std::string_view file);

  // Places the uploads held back, in the order they came, and hands out
  // the reader of the table as it now stands.
  Reader placeHeld();

 private:
  // A place in the store, in 4-byte units; kNone: no place.
  using Ref = std::uint32_t;
  static constexpr Ref kNone = 0xFFFFFFFF;

  // Chunks of 4-byte units that are never moved or freed before the table.
  class Store {
   public:
    Ref allocate(std::size_t units);
    std::uint32_t* at(Ref ref) { return chunks_[ref >> kChunkBits].get() + (ref & kOffsetMask); }
    const std::uint32_t* at(Ref ref) const {
      return chunks_[ref >> kChunkBits].get() + (ref & kOffsetMask);
    }

   private:
    static constexpr unsigned kChunkBits = 18;  // 1 MiB chunks
    static constexpr std::size_t kChunkUnits = std::size_t{1} << kChunkBits;
    static constexpr Ref kOffsetMask = kChunkUnits - 1;
    // Every allocation fits in one chunk. The last chunk number is left
    // unused, so that no place is kNone.
    static constexpr std::size_t kMaxChunks = (std::size_t{1} << (32 - kChunkBits)) - 1;

    std::vector<std::unique_ptr<std::uint32_t[]>> chunks_;
    std::size_t used_ = kChunkUnits;  // units taken in the last chunk
  };

  // A slot's record in the store: these units, its name, and its first
  // block. A lookup finds the name and everything an upload changes in one
  // place.
  enum SlotUnit : std::size_t {
    kLastBlock,
    kLastBlockRoom,  // bytes the last block holds for files
    kLastBlockUsed,
    kFileCount,
    kSlotUnits
  };
  // A slot's files are a chain of blocks: these units, then the files.
  enum BlockUnit : std::size_t { kNextBlock, kBlockUsed, kBlockUnits };
  // A name or a file is its length (7 bits a byte, the last byte below 128)
  // and its bytes; the files of a block follow one another without a gap.

  // One place of the index: a slot's record (kNone: empty) and its name's hash.
  struct IndexEntry {
    std::uint32_t hash = 0;
    Ref slot = kNone;
  };

  // An upload held back: its name's hash, and where its name and file
  // stand in heldBytes_. Once the batch is looked up in the index: the
  // first slot there whose hash is the name's (kNone: none), or else the
  // empty place where the name's path ended.
  struct HeldUpload {
    std::uint32_t hash;
    std::uint32_t nameAt;
    std::uint32_t nameSize;
    std::uint32_t fileAt;
    std::uint32_t fileSize;
    Ref found;
    std::uint32_t place;
  };

  // Places the uploads held back, in the order they came.
  void placeBatch();
  // Places one upload now.
  void place(std::string_view name, std::string_view file, std::size_t fileBytes);
  // The record of name's slot; a new one, room made for the first file of
  // fileBytes, for a new name.
  Ref slotFor(std::string_view name, std::uint32_t hash, std::size_t fileBytes);
  // A new slot for name, indexed at the empty place findSlot gave.
  Ref addSlot(std::string_view name, std::uint32_t hash, std::size_t fileBytes, std::size_t place);
  Ref newSlot(std::string_view name, std::size_t fileBytes);
  std::string_view nameOf(Ref slot) const;
  Ref firstBlockOf(Ref slot) const;
  // The record of name's slot; kNone when there is none, with where it would go.
  Ref findSlot(std::string_view name, std::uint32_t hash, std::size_t& place) const;
  // Puts the slot at the place findSlot gave; grows the index when 3/4 full.
  void indexSlot(Ref slot, std::uint32_t hash, std::size_t place);
  void appendFile(Ref slot, std::string_view file, std::size_t bytes);

  Store store_;
  std::vector<Ref> slots_;         // in slot order; kNone: slot 1 before the first upload
  std::vector<IndexEntry> index_;  // a power of two in size, at most 3/4 full
  std::size_t indexed_ = 0;
  Ref lastSlot_ = kNone;  // the slot of the last upload placed
  bool firstUploadSeen_ = false;
  std::vector<HeldUpload> held_;  // at most kHeldBatch (see uploader_table.cc)
  std::string heldBytes_;         // their names and files
};

// The table read, as placeHeld left it: only placeHeld hands one out. It
// reads the table it came from, which must outlive it, and is right until
// the next addUpload; a debug build checks at each read that no upload has
// been held back since.
class UploaderTable::Reader {
 public:
  // Slots in use, 1 before the first upload.
  std::size_t uploaderCount() const {
    assertPlaced();
    return table_->slots_.size();
  }
  // True once slot 1 has been given the name of the first upload.
  bool firstUploadSeen() const {
    assertPlaced();
    return table_->firstUploadSeen_;
  }
  // Uploaders that really uploaded: uploaderCount(), or 0 with no upload.
  std::size_t reportedUploaderCount() const {
    assertPlaced();
    return table_->firstUploadSeen_ ? table_->slots_.size() : 0;
  }

  // Slot i from 1 to uploaderCount(): its name, its number of files and the
  // files themselves, file 1 first.
  std::string_view name(std::size_t i) const;
  std::size_t count(std::size_t i) const;
  FileRange files(std::size_t i) const;

 private:
  friend class UploaderTable;
  explicit Reader(const UploaderTable& table) : table_(&table) {}
  void assertPlaced() const { assert(table_->held_.empty() && "an upload added after placeHeld"); }

  const UploaderTable* table_;
};

// The files of one slot in upload order, for a range-for.
class UploaderTable::FileRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    std::string_view operator*() const { return {record_ + lengthBytes_, length_}; }
    Iterator& operator++() {
      record_ += lengthBytes_ + length_;
      if (record_ == blockEnd_) {
        enterBlock(store_->at(block_)[kNextBlock]);
      } else {
        readLength();
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const noexcept { return record_ == other.record_; }

   private:
    friend class FileRange;
    Iterator(const Store* store, Ref block);
    void enterBlock(Ref block);
    void readLength() {
      const auto first = static_cast<unsigned char>(*record_);
      if (first < 0x80) {
        length_ = first;
        lengthBytes_ = 1;
      } else {
        readLongLength();
      }
    }
    void readLongLength();

    const Store* store_ = nullptr;
    Ref block_ = kNone;
    const char* record_ = nullptr;  // null at the end
    const char* blockEnd_ = nullptr;
    std::size_t length_ = 0;
    std::size_t lengthBytes_ = 0;
  };

  Iterator begin() const { return Iterator(store_, firstBlock_); }
  Iterator end() const { return Iterator(); }

 private:
  friend class Reader;
  FileRange(const Store* store, Ref firstBlock) : store_(store), firstBlock_(firstBlock) {}

  const Store* store_;
  Ref firstBlock_;
};

}  // namespace folvane
