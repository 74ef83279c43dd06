#pragma once

// The saved state of a run: the file the screen form's Save button writes and its Load button
// reads. It holds the scheme stamp, the run's value store, the history with its undo entries
// and the current element. The run writes and reads it through TSpecRunTime::SaveState,
// LoadState, WriteElementRef and ReadElementRef (engine/runtime.h), which this component
// implements; the button handlers that choose the file live with the run.
//
// File layout (Int: signed 32-bit little-endian; Str: 16-bit length and the bytes):
//   Int stamp, Int nV, nV Str values, Int nQ, nQ Str quantities, Int nH, nH element
//   references (the history, oldest first), nH Str undo codes, nH Str undo quantities, one
//   element reference (Current).
// An element reference is Int kind and what the kind needs: -1 none; 0 Int screen index;
// 1 Int action index; 2 Int decision-point index; 3 Int decision-point index and Int option
// index; 4 the start; 5 the finish.
//
// A file is trusted only as far as this program writes it: its stamp is read first, then the
// whole file before anything of the run changes, and it is refused like a file of another
// scheme unless it fits the loaded scheme (counts, indexes, a history that ends with a screen,
// values and quantities in the forms the run writes them, which convert to their variables'
// types and can be shown on a screen).

#include <cstdint>
#include <string>
#include <vector>

class TSpecDataStream;
class TSpecObject;
class TSpecTemplate;

// The saved state's own numbering of element kinds.
enum TSavedElementKind : std::int32_t {
  sekNone = -1,
  sekScreen = 0,
  sekAction = 1,
  sekDecisionPoint = 2,
  sekOption = 3,
  sekStart = 4,
  sekFinish = 5,
};

// An element reference as read, before it is resolved against the template.
struct TSavedElementRef {
  std::int32_t Kind = sekNone;
  std::int32_t Index = 0;
  std::int32_t Option = 0;

  // Reads the kind and the indexes the kind needs; "Read beyond the end." for a stream that
  // ends early.
  static TSavedElementRef Read(TSpecDataStream& Stream);
  // The element of the reference, nullptr for none or an unknown kind; the template lists'
  // accessors raise EListError for an index outside.
  TSpecObject* Resolve(TSpecTemplate* Template) const;
};

// A whole saved state as read from a stream, after the stamp.
struct TSavedState {
  std::int32_t ValueCount = 0;
  std::vector<std::string> Values;
  std::int32_t QuantityCount = 0;
  std::vector<std::string> Quantities;
  std::vector<TSavedElementRef> History;
  std::vector<std::string> UndoCodes;
  std::vector<std::string> UndoQuantities;
  TSavedElementRef Current;

  // Reads everything after the stamp. Every count is checked against the bytes left before
  // anything is allocated; "Read beyond the end." for a stream that ends early.
  void Read(TSpecDataStream& Stream);

  // The state fits the template as this program writes it: one value per variable, one
  // quantity per product, a history of listed elements (never an option or none) that ends
  // with the screen on which it was saved, and texts the store and the undo can use.
  bool Fits(const TSpecTemplate* Template) const;
};
