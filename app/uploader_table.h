// The uploaders of the whole log, in the order each first uploaded, with
// their files in upload order. Names are compared byte for byte: case and
// blanks count, and the same file uploaded twice is kept twice.
//
// The table is filled, then read. Once the index is larger than the cache,
// uploads are held back and placed in batches: the index places and records
// of a batch are fetched together, so that their cache misses overlap
// instead of coming one after another. placeHeld places the uploads still
// held and hands out the table's Reader, the only way to read it, so a
// reader always sees every upload added; a failure to place one (memory
// running out) may come at a later addUpload or at placeHeld, never at a
// reader.
//
// What holds, and what the layout is for:
// - Each uploader has one record of one cache line (64 bytes, on a 64-byte
//   boundary): its file count, where its next file goes, its name (when it
//   has at most kInlineNameBytes bytes) and its first files. A lookup that
//   finds a name, and the upload that follows, touch that line alone; most
//   uploaders of a log have all their files there.
// - The records stand in first-appearance order: slot i is record i - 1.
//   The report reads them in that order, one line after the next, fetching
//   a few records ahead.
// - The files that do not fit in the record, and the names that are
//   longer, live in a store: the files of an uploader in a chain of blocks
//   of its own, each twice the room of the one before up to 1 KiB, so a
//   report reads them from few cache lines.
// - Records and store are arenas of kLargePageBytes chunks that never move
//   (platform/large_memory.h). The records' chunks after the first, and an
//   index of a large page or more, are asked to be backed by large pages: a
//   table of many uploaders then takes a page fault per 2 MiB, not per
//   4 KiB, and its random lookups miss the TLB less. The first chunk, all a
//   table of up to 32,768 uploaders uses, and the store keep ordinary
//   pages, so that a table uses no more memory than it touches, but for
//   the rest of the last large page.
// - An open-addressing index of the records, with each name's hash kept
//   beside its record number, finds a name's record in O(1) on average.
// - A caller's uploads come one after another: an upload whose name is the
//   last upload's, kept in the record, and whose file has at most 32 bytes
//   and fits where the last file went, is compared and appended without a
//   call; only the other cases go on to the index, the store or the batch.
//   A held upload of the caller of the one before it is marked as such, and
//   placed without a look-up.
//
// The store addresses 16 GiB, and there are at most 2^32 - 2 records and
// 4,294,967,295 files of texts (at most 32,767 bytes each) a record; past
// any of these, as when memory runs out, addUpload throws std::bad_alloc.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/large_memory.h"

namespace folvane {

class UploaderTable {
 public:
  class Reader;
  class FileRange;

  // Slot 1 is in use, with the empty name and no file, from the start.
  UploaderTable();
  ~UploaderTable();
  // A table moved from may only be destroyed or assigned to.
  UploaderTable(UploaderTable&& other) noexcept;
  UploaderTable& operator=(UploaderTable&& other) noexcept;

  void addUpload(std::string_view name, std::string_view file);

  // Places the uploads held back, in the order they came, and hands out
  // the reader of the table as it now stands.
  Reader placeHeld();

 private:
  // As a report reads slot i, the record of slot i + kRecordFetchAhead is
  // asked for, and the first block of slot i + kBlockFetchAhead, whose
  // record was asked for kRecordFetchAhead - kBlockFetchAhead slots before.
  // The records follow one another, so the hardware fetches them too; the
  // blocks lie apart, among those of the other uploaders.
  static constexpr std::size_t kRecordFetchAhead = 8;
  static constexpr std::size_t kBlockFetchAhead = 4;
  static_assert(kBlockFetchAhead < kRecordFetchAhead);

  // Asks for the cache line at p, to be read soon; no more than a hint,
  // and nothing where the compiler offers no prefetch.
  static void prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    static_cast<void>(p);
#endif
  }

  // A place in the store, in 4-byte units; kNone: no place.
  using Ref = std::uint32_t;
  static constexpr Ref kNone = 0xFFFFFFFF;

  // Large blocks of kLargePageBytes, never moved or freed before the arena.
  class Chunks {
   public:
    Chunks() = default;
    ~Chunks();
    Chunks(Chunks&& other) noexcept : chunks_(std::exchange(other.chunks_, {})) {}
    Chunks& operator=(Chunks&& other) noexcept {
      std::swap(chunks_, other.chunks_);
      return *this;
    }

    // A new chunk; large pages asked for from chunk number largeFrom on.
    char* add(std::size_t largeFrom);
    char* operator[](std::size_t i) const { return chunks_[i]; }
    std::size_t size() const { return chunks_.size(); }

   private:
    std::vector<char*> chunks_;
  };

  // Chunks of 4-byte units, addressed by Ref.
  class Store {
   public:
    Ref allocate(std::size_t units);
    std::uint32_t* at(Ref ref) {
      return reinterpret_cast<std::uint32_t*>(chunks_[ref >> kChunkBits]) + (ref & kOffsetMask);
    }
    const std::uint32_t* at(Ref ref) const {
      return reinterpret_cast<const std::uint32_t*>(chunks_[ref >> kChunkBits]) +
             (ref & kOffsetMask);
    }

   private:
    static constexpr std::size_t kChunkUnits = kLargePageBytes / 4;
    static constexpr unsigned kChunkBits = 19;
    static_assert(std::size_t{1} << kChunkBits == kChunkUnits);
    static constexpr Ref kOffsetMask = kChunkUnits - 1;
    // Every allocation fits in one chunk. The last chunk number is left
    // unused, so that no place is kNone.
    static constexpr std::size_t kMaxChunks = (std::size_t{1} << (32 - kChunkBits)) - 1;

    Chunks chunks_;
    std::size_t used_ = kChunkUnits;  // units taken in the last chunk
  };

  // A block of files in the store: these units, then the files.
  enum BlockUnit : std::size_t { kNextBlock, kBlockUsed, kBlockUnits };
  // A file is its length (7 bits a byte, the last byte below 128) and its
  // bytes; the files of a record or a block follow one another without a gap.

  static constexpr std::size_t kRecordBytes = 64;
  static constexpr std::size_t kRecordHeadBytes = 20;
  static constexpr std::size_t kRecordRoom = kRecordBytes - kRecordHeadBytes;
  static constexpr std::size_t kInlineNameBytes = kRecordRoom;

  // One uploader, one cache line.
  struct alignas(kRecordBytes) Record {
    std::uint32_t count;     // files
    Ref firstBlock;          // the first block past the record's own files; kNone: none
    Ref lastBlock;           // the block files go to; kNone: the record's own room
    std::uint16_t lastUsed;  // bytes of files in the last block
    std::uint16_t lastRoom;  // bytes the last block holds for files
    std::uint16_t nameSize;
    std::uint8_t ownStart;  // where the record's files start in room
    std::uint8_t ownUsed;   // bytes of files in the record
    // The name, or where the store holds it (a longer one); then the files.
    char room[kRecordRoom];

    std::string_view ownFiles() const { return {room + ownStart, ownUsed}; }
    // No files yet, for a name of nameBytes bytes; the files start at
    // filesStart of room.
    void start(std::size_t nameBytes, std::size_t filesStart) {
      count = 0;
      firstBlock = kNone;
      lastBlock = kNone;
      lastUsed = 0;
      lastRoom = 0;
      nameSize = static_cast<std::uint16_t>(nameBytes);
      ownStart = static_cast<std::uint8_t>(filesStart);
      ownUsed = 0;
    }
  };
  static_assert(sizeof(Record) == kRecordBytes);
  static_assert(offsetof(Record, room) == kRecordHeadBytes);

  static constexpr std::size_t kChunkRecords = kLargePageBytes / kRecordBytes;
  static constexpr unsigned kChunkRecordBits = 15;
  static_assert(std::size_t{1} << kChunkRecordBits == kChunkRecords);

  // One place of the index: a record's number + 1 (0: empty, as the zero
  // pages of a new index are) and its name's hash.
  struct IndexEntry {
    std::uint32_t hash;
    std::uint32_t recordPlusOne;
  };

  // An upload held back: its name's hash, and where its name and file
  // stand in heldBytes_. Once the batch is looked up in the index: the
  // first record there whose hash is the name's (kNone: none), or else the
  // empty place where the name's path ended.
  struct HeldUpload {
    std::uint32_t hash;
    std::uint32_t nameAt;
    std::uint32_t nameSize;
    std::uint32_t fileAt;
    std::uint32_t fileSize;
    std::uint32_t found;
    std::uint32_t place;
    std::uint32_t sameAsBefore;  // 1: the caller of the upload before it, whose name it shares
  };

  Record& record(std::uint32_t r) {
    return reinterpret_cast<Record*>(records_[r >> kChunkRecordBits])[r & (kChunkRecords - 1)];
  }
  const Record& record(std::uint32_t r) const {
    return reinterpret_cast<const Record*>(
        records_[r >> kChunkRecordBits])[r & (kChunkRecords - 1)];
  }

  // Keeps text in heldBytes_, which has room for it; returns where it
  // stands there. A short name or file has at most 32 bytes.
  enum class HeldText { shortName, shortFile, any };
  template <HeldText kText>
  std::uint32_t hold(std::string_view text);
  // Holds the upload back, and places the batch once it is full: texts of
  // any length in holdUploadAnyLength, which makes room for them.
  [[gnu::noinline]] void holdUpload(std::string_view name, std::string_view file);
  [[gnu::noinline]] void holdUploadAnyLength(std::string_view name, std::string_view file);
  template <bool kShort>
  void holdUploadAs(std::string_view name, std::string_view file);
  // Places an upload whose caller is not the last upload's; a new name's
  // in addRecordFor, at the empty place its path ended.
  [[gnu::noinline]] void placeAnother(std::string_view name, std::string_view file);
  [[gnu::noinline]] void addRecordFor(std::string_view name, std::uint32_t hash, std::size_t place,
                                      std::string_view file);
  [[gnu::noinline]] void growHeld(std::size_t bytes);
  // Places the uploads held back, in the order they came.
  void placeBatch();
  // The record of name; a new one for a new name.
  std::uint32_t recordFor(std::string_view name, std::uint32_t hash);
  // A new record for name, indexed at the empty place its path ended.
  std::uint32_t addRecord(std::string_view name, std::uint32_t hash, std::size_t place);
  [[gnu::noinline]] std::uint32_t addRecordAnyCase(std::string_view name, std::uint32_t hash,
                                                   std::size_t place);
  std::string_view nameOf(const Record& record) const {
    if (record.nameSize <= kInlineNameBytes) return {record.room, record.nameSize};
    return storedNameOf(record);
  }
  std::string_view storedNameOf(const Record& record) const;
  bool hasName(const Record& candidate, std::string_view name) const;
  // Puts the record at the empty place its name's path ended; grows the
  // index when 3/4 full.
  void indexRecord(std::uint32_t r, std::uint32_t hash, std::size_t place);
  // Twice the places; returns the empty place where hash's path now ends.
  [[gnu::noinline]] std::size_t growIndex(std::uint32_t hash);
  // The file after the record's last one: the common case inline, the
  // rest (a longer file, a new block) in appendFileAnyLength.
  void appendFile(Record& record, std::string_view file);
  [[gnu::noinline]] void appendFileAnyLength(Record& record, std::string_view file);
  // An index of `places` places (a power of two), all empty.
  static IndexEntry* newIndex(std::size_t places);
  static void freeIndex(IndexEntry* index, std::size_t places) noexcept;

  Chunks records_;
  std::uint32_t recordCount_ = 0;
  Store store_;
  IndexEntry* index_ = nullptr;
  std::size_t indexSize_ = 0;         // a power of two, at most 3/4 full
  std::uint32_t lastRecord_ = kNone;  // the record of the last upload placed
  std::vector<HeldUpload> held_;      // kHeldBatch (see uploader_table.cc) places
  std::size_t heldCount_ = 0;         // uploads held in them
  std::vector<char> heldBytes_;       // their names and files: heldUsed_ bytes
  std::size_t heldUsed_ = 0;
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
    return table_->recordCount_ == 0 ? 1 : table_->recordCount_;
  }
  // True once slot 1 has been given the name of the first upload.
  bool firstUploadSeen() const {
    assertPlaced();
    return table_->recordCount_ > 0;
  }
  // Uploaders that really uploaded: uploaderCount(), or 0 with no upload.
  std::size_t reportedUploaderCount() const {
    assertPlaced();
    return table_->recordCount_;
  }

  // Slot i from 1 to uploaderCount(): its name, its number of files and the
  // files themselves, file 1 first.
  std::string_view name(std::size_t i) const {
    assertPlaced();
    if (table_->recordCount_ == 0) return {};
    return table_->nameOf(table_->record(static_cast<std::uint32_t>(i - 1)));
  }
  std::size_t count(std::size_t i) const {
    assertPlaced();
    if (table_->recordCount_ == 0) return 0;
    return table_->record(static_cast<std::uint32_t>(i - 1)).count;
  }
  FileRange files(std::size_t i) const;  // inline, below

  // The three of slot i at once, from one look-up of its record, with the
  // fetches ahead of files(): for a report that reads every slot in turn.
  struct Slot;
  Slot slot(std::size_t i) const;  // inline, below

  // The slots from 1 to reportedUploaderCount() in order, each as slot()
  // gives it, with the same fetches ahead: for a report that reads every
  // slot once. It walks the records of a chunk one after the next, keeping
  // where it is and where the chunk's records end, so that a slot takes
  // no look-up of its chunk.
  class Walk;
  Walk walk() const;  // inline, below

 private:
  friend class UploaderTable;
  explicit Reader(const UploaderTable& table) : table_(&table) {}
  void assertPlaced() const {
    assert(table_->heldCount_ == 0 && "an upload added after placeHeld");
  }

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
      if (record_ != pieceEnd_) {
        readLength();
      } else if (next_ == kNone) {
        record_ = nullptr;  // the end
      } else {
        enterBlock(next_);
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
    // The files in `own`, then those of the blocks from `block` on.
    Iterator(const Store* store, std::string_view own, Ref block) : store_(store), next_(block) {
      if (!own.empty()) {
        record_ = own.data();
        pieceEnd_ = own.data() + own.size();
        readLength();
      } else if (block != kNone) {
        enterBlock(block);
      }
    }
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
    Ref next_ = kNone;              // the block after the piece read
    const char* record_ = nullptr;  // null at the end
    const char* pieceEnd_ = nullptr;
    std::size_t length_ = 0;
    std::size_t lengthBytes_ = 0;
  };

  Iterator begin() const { return Iterator(store_, own_, firstBlock_); }
  Iterator end() const { return Iterator(); }

 private:
  friend class Reader;
  FileRange(const Store* store, std::string_view own, Ref firstBlock)
      : store_(store), own_(own), firstBlock_(firstBlock) {}

  const Store* store_;
  std::string_view own_;
  Ref firstBlock_;
};

struct UploaderTable::Reader::Slot {
  std::string_view name;
  std::size_t count;
  FileRange files;
};

inline UploaderTable::Reader::Slot UploaderTable::Reader::slot(std::size_t i) const {
  assertPlaced();
  const UploaderTable& table = *table_;
  if (table.recordCount_ == 0) return {{}, 0, FileRange(&table.store_, {}, kNone)};
  // As files() does; the records ahead are found from this one while they
  // stand in its chunk.
  const auto r = static_cast<std::uint32_t>(i - 1);
  const Record& at = table.record(r);
  const auto inChunk = [&](std::size_t ahead) -> const Record& {
    return (r & (kChunkRecords - 1)) + ahead < kChunkRecords
               ? (&at)[ahead]
               : table.record(static_cast<std::uint32_t>(r + ahead));
  };
  if (r + kRecordFetchAhead < table.recordCount_) prefetch(&inChunk(kRecordFetchAhead));
  if (r + kBlockFetchAhead < table.recordCount_) {
    if (const Ref first = inChunk(kBlockFetchAhead).firstBlock; first != kNone) {
      prefetch(table.store_.at(first));
    }
  }
  return {table.nameOf(at), at.count, FileRange(&table.store_, at.ownFiles(), at.firstBlock)};
}

class UploaderTable::Reader::Walk {
 public:
  // Whether every slot has been read.
  bool done() const { return next_ == table_->recordCount_; }
  // The next slot; not when done().
  Slot next() {
    assert(table_->heldCount_ == 0 && "an upload added after placeHeld");
    if (at_ == end_) enterChunk();
    const Record& at = *at_;
    // The records ahead as slot() asks for them, while they stand in this
    // chunk's records in use; past its end the hardware follows the walk.
    if (kRecordFetchAhead < static_cast<std::size_t>(end_ - at_)) prefetch(at_ + kRecordFetchAhead);
    if (kBlockFetchAhead < static_cast<std::size_t>(end_ - at_)) {
      if (const Ref first = at_[kBlockFetchAhead].firstBlock; first != kNone) {
        prefetch(table_->store_.at(first));
      }
    }
    ++at_;
    ++next_;
    return {table_->nameOf(at), at.count, FileRange(&table_->store_, at.ownFiles(), at.firstBlock)};
  }

 private:
  friend class Reader;
  explicit Walk(const UploaderTable& table) : table_(&table) {}
  // The records of the chunk that holds record next_, up to the last in use.
  void enterChunk() {
    at_ = &table_->record(next_);
    const std::size_t left = table_->recordCount_ - next_;
    end_ = at_ + std::min(left, kChunkRecords - (next_ & (kChunkRecords - 1)));
  }

  const UploaderTable* table_;
  std::uint32_t next_ = 0;  // the record of the next slot
  const Record* at_ = nullptr;
  const Record* end_ = nullptr;
};

inline UploaderTable::Reader::Walk UploaderTable::Reader::walk() const {
  assertPlaced();
  return Walk(*table_);
}

inline UploaderTable::FileRange UploaderTable::Reader::files(std::size_t i) const {
  assertPlaced();
  const UploaderTable& table = *table_;
  if (table.recordCount_ == 0) return FileRange(&table.store_, {}, kNone);
  // A report reads the slots in order: the record kRecordFetchAhead slots
  // on is asked for now, and the first block of the one kBlockFetchAhead
  // slots on, whose record was asked for before. Slot i is record i - 1.
  if (const std::size_t ahead = i - 1 + kRecordFetchAhead; ahead < table.recordCount_) {
    prefetch(&table.record(static_cast<std::uint32_t>(ahead)));
  }
  if (const std::size_t ahead = i - 1 + kBlockFetchAhead; ahead < table.recordCount_) {
    if (const Ref first = table.record(static_cast<std::uint32_t>(ahead)).firstBlock;
        first != kNone) {
      prefetch(table.store_.at(first));
    }
  }
  const Record& slot = table.record(static_cast<std::uint32_t>(i - 1));
  return FileRange(&table.store_, slot.ownFiles(), slot.firstBlock);
}

}  // namespace folvane
