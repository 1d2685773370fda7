#include "app/log_scanner.h"

#include "app/file_numbers.h"
#include "runtime/item_reader.h"
#include "runtime/print_output.h"

namespace folvane {

namespace {

constexpr std::string_view kOpeningMarker = "This callers log was started";
constexpr std::string_view kStartStampEnd = ". <<<";
constexpr std::string_view kNodeMarker = "using Node";
constexpr std::string_view kCallerMarker = "CALLER #";
constexpr FixedPattern kNameEnd("called");
constexpr std::string_view kUploadMarker = "Uploaded";
constexpr FixedPattern kFileNameEnd("at");
constexpr std::string_view kClosingMarker = "This callers log was ended";
constexpr std::string_view kEndStampEnd = "!<<<<<<<<<<<<";

// The markers an ordinary item is tested for, and with the node marker
// (last, so that each keeps its place) while the start is not known.
constexpr std::string_view kOrdinaryMarkers[] = {kCallerMarker, kUploadMarker, kClosingMarker};
constexpr MarkerSet kOrdinaryMarkerSet(kOrdinaryMarkers);
constexpr std::string_view kOrdinaryAndNodeMarkers[] = {kCallerMarker, kUploadMarker,
                                                        kClosingMarker, kNodeMarker};
constexpr MarkerSet kOrdinaryAndNodeMarkerSet(kOrdinaryAndNodeMarkers);
constexpr unsigned kHoldsCaller = kOrdinaryMarkerSet.bit(0);
constexpr unsigned kHoldsUpload = kOrdinaryMarkerSet.bit(1);
constexpr unsigned kHoldsClosing = kOrdinaryMarkerSet.bit(2);
constexpr unsigned kHoldsNode = kOrdinaryAndNodeMarkerSet.bit(3);
constexpr std::size_t kUploadAt = 1, kNodeAt = 3;  // their places in MarkedItem::at

// Passes over the next items of the log that hold none of the markers the
// scan still looks for; true when it passed at least one.
bool skipUnmarkedItems(const ScanState& scan) {
  return scan.startKnown ? skipItemsWithout(kLogFileNumber, kOrdinaryMarkerSet)
                         : skipItemsWithout(kLogFileNumber, kOrdinaryAndNodeMarkerSet);
}
bool nextMarkedItem(ScanState&, MarkedItems&, MarkedItem&, const MarkedItem*&, std::string_view&);
bool keepName(ScanState& scan, std::string_view& name);
[[gnu::always_inline]] inline MarkedItem* markItem(const ScanState&, std::string_view, MarkedItem&);
}  // namespace
void scanLog(ScanState& scan, UploaderTable& table) {
  MarkedItems batch;      // marked items cut at once from the log's block, taken one by one
  Text storage;           // an item that cannot be viewed in the log's buffer
  std::string_view name;  // the caller's name: in the buffer, storage, or the scan state
  std::string_view item = readItemView(kLogFileNumber, storage);
  bool haveItem = true;                      // the first item goes on to the ordinary tests
  if (position(item, kOpeningMarker) > 0) {  // the only item tested for it; bad cuts raise 5
    scan.startKnown = true;
    const int p = position(item, kStartStampEnd);
    scan.startText = middle(item, p - 20, 20);
    printText("", ItemSeparator::endOfLine);
    tabTo(10);
    printText("", ItemSeparator::none);
    printText("This callers log starts at ", ItemSeparator::none);
    printText(scan.startText, ItemSeparator::endOfLine);
    haveItem = false;
  } else {
    printText("", ItemSeparator::endOfLine);
    tabTo(10);
    printText("", ItemSeparator::none);
    printText("This is NOT a standard Spitfire 3.0 callers.log! Hold On!",
              ItemSeparator::endOfLine);
  }
  MarkedItem read;  // an item read by the byte rule, or cut with a header
  for (const MarkedItem* current = nullptr;;) {
    if (haveItem) {
      current = markItem(scan, item, read);  // the first item: never a node item
    } else if (!nextMarkedItem(scan, batch, read, current, name)) {
      if (!scan.awaitingName && skipUnmarkedItems(scan) && endOfFile(kLogFileNumber) != 0) {
        --scan.fileTotal;
        return;
      }
      current = markItem(scan, readItemView(kLogFileNumber, storage), read);
    }
    const MarkedItem& marked = *current;  // the item, and the markers it holds
    if (!haveItem && !scan.startKnown && (marked.held & kHoldsNode) != 0) {
      // Without an opening item, the first node item gives the start.
      scan.startText = middle(marked.value, marked.at[kNodeAt] - 21, 20);
      scan.startKnown = true;
    }
    haveItem = false;
    // Most items hold no marker: they were passed over above, a stretch at
    // a time, and never cut into texts.

    if (scan.awaitingName) {
      // The item after a caller header names the caller, up to "called";
      // the blank before it stays part of the name.
      scan.awaitingName = false;
      const int p = kNameEnd.positionIn(marked.value);
      name = leftView(marked.value, p - 1);
      continue;
    }

    if ((marked.held & kHoldsCaller) != 0) {
      scan.awaitingName = true;
      continue;
    }

    if ((marked.held & kHoldsUpload) != 0) {
      // After "Uploaded" and one character, up to the one before the first "at".
      const int u = marked.at[kUploadAt];  // where "Uploaded" stands first
      const int p = kFileNameEnd.positionIn(marked.value);
      const std::string_view part = leftView(marked.value, p - 1);
      const int n = length(part);
      const int q = u - 1 + length(kUploadMarker) <= n ? u : 0;  // in the part too?
      const std::string_view file = middleView(part, q + 9, n - (q + 9));
      ++scan.fileTotal;
      table.addUpload(name, file);
    }
    if ((marked.held & kHoldsClosing) != 0) {
      const int p = position(marked.value, kEndStampEnd);
      scan.endText = middle(marked.value, p - 17, 17);
    }
    if (!marked.moreFollows && keepName(scan, name) && endOfFile(kLogFileNumber) != 0) {
      --scan.fileTotal;
      return;
    }
  }
}

namespace {

// The next item where the log's block shows it, with the markers it holds:
// after a caller header, the name item cut with the header; else the next
// marked item of the batch (the items before it passed over), a new batch
// being cut from the block when this one is used up. False, with nothing
// consumed, where the block does not show it; the caller's name is then
// kept first, for the reads that follow may move the bytes it views. A
// header cut while the start is known takes its name item with it (one
// that may give the start is left to the byte rule's read, which looks for
// the node marker).
bool nextMarkedItem(ScanState& scan, MarkedItems& batch, MarkedItem& read,
                    const MarkedItem*& current, std::string_view& name) {
  if (scan.awaitingName) {
    if (current->nextCut) {
      read.value = current->next;
      read.held = 0;
      read.nextCut = false;
      read.moreFollows = false;
      current = &read;
      return true;
    }
  } else if (const MarkedItem* cut = batch.take()) {
    current = cut;
    return true;
  } else if (scan.startKnown
                 ? readMarkedItems(kLogFileNumber, kOrdinaryMarkerSet, batch, kHoldsCaller, true)
                 : readMarkedItems(kLogFileNumber, kOrdinaryAndNodeMarkerSet, batch, kHoldsCaller,
                                   false)) {
    current = batch.take();
    return true;
  }
  keepName(scan, name);
  return false;
}

// The caller's name is cut as a view into its item, which stands in the
// log's buffer or in the item storage only until a read or an end test
// moves them. Before any of those the name is copied into the scan state,
// once for each name, and viewed there. True, so that it can stand in the
// test of the end before the end test.
bool keepName(ScanState& scan, std::string_view& name) {
  if (name.data() != scan.uploaderName.data()) {
    assign(scan.uploaderName, name);
    name = scan.uploaderName;
  }
  return true;
}

// An item read by the byte rule, with the markers the scan looks for in it:
// in a name item only the node marker, and that only while the start is
// not known.
MarkedItem* markItem(const ScanState& scan, std::string_view value, MarkedItem& item) {
  item.value = value;
  item.nextCut = false;
  item.moreFollows = false;
  if (scan.awaitingName) {
    item.at[kNodeAt] = scan.startKnown ? 0 : position(value, kNodeMarker);
    item.held = item.at[kNodeAt] > 0 ? kHoldsNode : 0;
    return &item;
  }
  item.held =
      scan.startKnown ? kOrdinaryMarkerSet.heldBy(value) : kOrdinaryAndNodeMarkerSet.heldBy(value);
  if ((item.held & kHoldsUpload) != 0) item.at[kUploadAt] = position(value, kUploadMarker);
  if ((item.held & kHoldsNode) != 0) item.at[kNodeAt] = position(value, kNodeMarker);
  return &item;
}

}  // namespace

}  // namespace folvane
