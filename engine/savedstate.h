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
// values and quantities in the forms the run writes them). Every state the run saves loads
// again, also one whose variable holds a value its type cannot show, as a run may store one:
// it is loaded as saved and read as the run read it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"

class TSpecDataStream;
class TSpecObject;
class TSpecTemplate;

// Messages of a Load that does not happen (byte-exact): the file's path and why.
namespace SavedStateText {
inline constexpr const char* kUnableToLoad = "Unable to load \"%s\": %s";
// Missing, not a regular file, or not readable.
inline constexpr const char* kCannotOpen = "The file cannot be opened";
// Of another scheme (its stamp differs), or not fitting this one.
inline constexpr const char* kNotAState = "The file is not a saved state of this wizard";
}  // namespace SavedStateText

// The error of a refused Load: kUnableToLoad with the file's path (UTF-8, made Windows-1251
// like every text a message shows) and the reason (Windows-1251). It carries the path whole
// (Exception::FilePath) for a window that can show every character of it.
Exception LoadRefused(const std::string& path, const std::string& reason);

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
