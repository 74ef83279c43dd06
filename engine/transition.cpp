// The run's value store.
#include "engine/transition.h"

#include <utility>

#include "expr/typecvt.h"
#include "model/pricelist.h"

namespace {

// Entry Index of a positional list; EListError beyond its end (a loaded saved state may hold
// fewer entries than the template).
template <class List>
auto& EntryAt(List& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) RaiseListIndexError(index);
  return list[static_cast<std::size_t>(index)];
}

}  // namespace

TSpecTransition::TSpecTransition(TSpecTemplate* Template, TSpecTransition* Parent)
    : Template(Template), Parent(Parent) {
  const int variables = Template->VariableCount();
  Values.reserve(static_cast<std::size_t>(variables));
  for (int i = 0; i < variables; ++i) Values.push_back(Template->Variables(i)->Value());
  const int products = Template->PriceList()->ProductCount();
  // Every text starts as "0", which is not above 0, so the count of positives is known without a
  // scan: Positives stays 0 and is marked valid for all products.
  FQuantities.assign(static_cast<std::size_t>(products), "0");
  PositivesCounted = products;
  IndexProducts();
}

TSpecTransition::TSpecTransition(TSpecTemplate* Template, TSpecTransition* Parent,
                                 const TSpecTransition& Source)
    : Template(Template), Values(Source.Values), Parent(Parent), FQuantities(Source.FQuantities) {
  // Only the two lists are copied; PositivesCounted stays -1, so the first ItemCount of the copy
  // recounts from its texts.
  IndexProducts();
}

void TSpecTransition::IndexProducts() const {
  const TSpecPriceList* priceList = Template->PriceList();
  const int products = priceList->ProductCount();
  ProductIndexes.clear();
  ProductIndexes.reserve(static_cast<std::size_t>(products));
  // The first product of a code keeps its entry: look-ups by code find the first match.
  for (int i = 0; i < products; ++i) ProductIndexes.try_emplace(priceList->Products(i)->Code, i);
  ProductsIndexed = products;
}

std::string TSpecTransition::GetValue(std::string_view Name) const {
  const int index = Template->IndexOfVariable(Name);
  if (index < 0) return {};
  return EntryAt(Values, index);
}

void TSpecTransition::SetValue(std::string_view Name, const std::string& Text) {
  const int index = Template->IndexOfVariable(Name);
  if (index >= 0) EntryAt(Values, index) = Text;
}

int TSpecTransition::ProductIndex(const std::string& Code) const {
  // Re-indexing happens lazily on the first look-up after the product count differs from the one
  // indexed, so a look-up never uses a stale map of that size.
  if (Template->PriceList()->ProductCount() != ProductsIndexed) IndexProducts();
  const auto found = ProductIndexes.find(Code);
  return found == ProductIndexes.end() ? -1 : found->second;
}

const std::string& TSpecTransition::ValueAt(int Index) const {
  return EntryAt(Values, Index);
}

long double TSpecTransition::GetQuantity(const std::string& Code) const {
  const int index = ProductIndex(Code);
  if (index < 0) return 0;
  return TextToFloat(EntryAt(FQuantities, index));
}

void TSpecTransition::SetQuantity(const std::string& Code, long double Quantity) {
  const int index = ProductIndex(Code);
  if (index < 0) return;
  std::string& entry = EntryAt(FQuantities, index);
  // The count is kept by difference: the bool subtraction gives +1, -1 or 0. For example, "0" set
  // to 2 adds 1, "5" set to 0 takes 1 away, and 3 set to 4 leaves it unchanged.
  const bool wasPositive = TextToFloat(entry) > 0;
  FloatToValueText(Quantity, entry);
  // Outside the counted prefix, or while PositivesCounted is -1, the stored count is not touched;
  // ItemCount then recounts.
  if (index < PositivesCounted) Positives += (TextToFloat(entry) > 0) - wasPositive;
}

void TSpecTransition::LoadQuantities(std::vector<std::string> Texts) {
  FQuantities = std::move(Texts);
  // The loaded texts may differ in number and value from the stored ones, so the count is marked
  // unknown.
  PositivesCounted = -1;
}

std::int32_t TSpecTransition::ItemCount() const {
  const int products = Template->PriceList()->ProductCount();
  if (static_cast<std::size_t>(products) > FQuantities.size()) {
    // This is raised, for example, when a loaded state holds 2 quantity texts and the price list
    // has 3 products.
    RaiseListIndexError(static_cast<std::int64_t>(FQuantities.size()));
  }
  // The scan runs only after a load, a copy or a change in the number of products; otherwise
  // ItemCount answers from the kept count.
  if (PositivesCounted != products) {
    Positives = 0;
    for (int i = 0; i < products; ++i) {
      if (TextToFloat(FQuantities[static_cast<std::size_t>(i)]) > 0) ++Positives;
    }
    PositivesCounted = products;
  }
  return Positives;
}
