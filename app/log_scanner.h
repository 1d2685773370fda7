// The callers-log scanner: reads the log on kLogFileNumber item by item,
// recognises the opening, caller, name, upload, node and closing items by
// their markers, and adds every upload to the uploader table.
#pragma once

#include "app/uploader_table.h"
#include "runtime/text.h"

namespace folvane {

struct ScanState {
  bool awaitingName = false;  // the next item carries the caller's name
  bool startKnown = false;    // startText came from the opening or a node item
  Text startText;             // 20 characters: when the log begins
  Text endText;               // 17 characters: when the log ends
  Text uploaderName;          // the current caller, as cut from the name item
  // The file of an upload item goes to the table as it is cut from the
  // item, without a copy kept here.
  // One more than the upload items seen while scanning; lowered by one at the
  // end of the log, so that it then counts the upload items.
  long long fileTotal = 1;
};

// Scans the whole log; returns at its end after an ordinary item. Every
// failure (a missing marker, the log ending on a header) raises instead.
void scanLog(ScanState& scan, UploaderTable& table);

}  // namespace folvane
