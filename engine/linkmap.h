#pragma once

// The link map: every link of the flow graph as a record that names its source and its target
// by kind and index in the template's lists (TSpecLink), in the graph's link order
// (TSpecLinkMap). The start-up builds it once after the scheme has been loaded; from then on
// the run moves from model object to model object through it and nothing reads the graph.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/core.h"

class TScheme;
class TSchemeLink;

// The link map's own numbering of the elements a link joins.
enum TSpecLinkKind : std::uint8_t {
  lkStartOrFinish = 0,  // source: the template's start; target: its finish (index unused)
  lkScreen = 1,         // TSpecTemplate::Screens
  lkAction = 2,         // TSpecTemplate::Actions
  lkDecisionPoint = 3,  // TSpecTemplate::DecisionPoints; as source with SourceOption
};

// One graph link as a record of model references by kind and index. Made only by
// TSpecLinkMap::Add.
class TSpecLink {
 public:
  explicit TSpecLink(TSpecTemplate* Template) : Template(Template) {}

  // Fills the record from the link's source and target elements. An element that is not one
  // of the typed source (target) classes leaves that side as it was; a model object that the
  // template does not hold gives the index -1.
  void LoadFromSchemeLink(const TSchemeLink* Link);
  // The TSpecStart, a screen, an action or an option of a decision point; nullptr for a kind
  // outside 0..3. An index outside its list raises EListError.
  TSpecObject* GetSource() const;
  // The TSpecFinish, a screen, an action or a decision point; nullptr for a kind outside 0..3.
  // An index outside its list raises EListError.
  TSpecObject* GetTarget() const;

  TSpecTemplate* Template;
  std::int32_t SourceIndex = 0;
  std::uint8_t SourceKind = 0;
  std::int32_t SourceOption = 0;
  std::int32_t TargetIndex = 0;
  std::uint8_t TargetKind = 0;
};

// The link records of the flow graph, in the graph's link order. Built once after the scheme
// has been loaded; nothing reads the graph afterwards.
//
// A map filled by Build answers FindLinkFrom from an index of the sources, made at its first
// search (and made again after a Delete or Clear): the records it built and the template's
// lists stand unchanged through a run. A map that has had a record added by Add since its last
// Build is searched by the scan, so that records filled or changed in place are always seen.
class TSpecLinkMap {
 public:
  explicit TSpecLinkMap(TSpecTemplate* Template) : Template(Template) {}
  ~TSpecLinkMap() { Clear(); }
  TSpecLinkMap(const TSpecLinkMap&) = delete;
  TSpecLinkMap& operator=(const TSpecLinkMap&) = delete;

  // Replaces the contents by one record per link of the graph.
  void Build(const TScheme* Scheme);
  // The last link (in graph order) whose resolved source is Element, or nullptr. The search
  // goes as a scan from the end that resolves every source down to the match, so an
  // unresolvable link after the wanted one raises EListError.
  TSpecLink* FindLinkFrom(const TSpecObject* Element) const;
  // Object identity.
  static bool SameElement(const TSpecObject* A, const TSpecObject* B) { return A == B; }

  int Count() const { return static_cast<int>(Links.size()); }
  // EListError outside 0..Count()-1.
  TSpecLink* Items(int Index) const;
  TSpecLink* Add();
  // EListError outside 0..Count()-1.
  void Delete(int Index);
  void Clear();

  TSpecTemplate* Template;
  std::vector<std::unique_ptr<TSpecLink>> Links;

 private:
  // The scan from the end.
  TSpecLink* ScanLinkFrom(const TSpecObject* Element) const;
  // Resolves every source once, for the index.
  void IndexLinks() const;

  // Filled by Build, and no record added by hand since.
  bool Built = false;
  // The index: the position of the last link of each resolved source, and the position of the
  // last link whose source does not resolve (-1 for none), over IndexedCount links.
  mutable bool Indexed = false;
  mutable std::size_t IndexedCount = 0;
  mutable std::unordered_map<const TSpecObject*, int> LastLinkFrom;
  mutable int LastUnresolved = -1;
};
