#pragma once

// The run's value store (TSpecTransition): the value text of every scheme variable and the
// quantity of every product, as the answers and the actions of one run leave them.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/core.h"

// The state of one run that answers and actions change: a value text per scheme variable (at
// the variable's index) and a quantity text per product (at the product's index, "." as the
// separator). The template's own objects are never changed by a run.
//
// Products are found by their code in constant time: the store indexes the codes of the price
// list when it is made (the first product of each code), as the catalogue stands unchanged
// through a run, and indexes them again when the number of products has changed since.
//
// ItemCount is constant time as well, so that a scheme's loop "i < itemcount()" stays linear
// in the products: the store keeps the count of quantities above 0 as SetQuantity writes them.
// That is why the quantities are written only through the store (SetQuantity, LoadQuantities)
// and read through Quantities().
class TSpecTransition {
 public:
  // Every variable's initial value text, and "0" for every product.
  TSpecTransition(TSpecTemplate* Template, TSpecTransition* Parent);
  // Copies of the source's two lists.
  TSpecTransition(TSpecTemplate* Template, TSpecTransition* Parent, const TSpecTransition& Source);
  TSpecTransition(const TSpecTransition&) = delete;
  TSpecTransition& operator=(const TSpecTransition&) = delete;

  // The stored text of the variable (Latin letters folded, the last variable of that name);
  // the empty text for a name the template lacks.
  std::string GetValue(std::string_view Name) const;
  // Stores the text unconverted; a name the template lacks is ignored.
  void SetValue(std::string_view Name, const std::string& Text);
  // TextToFloat of the stored quantity of the first product of that code; 0 without one.
  long double GetQuantity(const std::string& Code) const;
  // Stores FloatToValueText of the quantity ("Invalid number." for an infinite or undefined
  // one); a code no product has is ignored.
  void SetQuantity(const std::string& Code, long double Quantity);
  // Products whose quantity is above 0 (TextToFloat of the stored text), counted over the
  // products of the price list; EListError when the list ends before them.
  std::int32_t ItemCount() const;
  // The price-list index of the first product of that code; -1 without one.
  int ProductIndex(const std::string& Code) const;

  // The stored text of variable Index; EListError beyond the end of Values.
  const std::string& ValueAt(int Index) const;

  // The quantity texts, one per product in price-list order.
  const std::vector<std::string>& Quantities() const { return FQuantities; }
  // Replaces the quantity texts whole, as they stand (a loaded saved state).
  void LoadQuantities(std::vector<std::string> Texts);

  // The lists are positional; after a saved state of fewer entries was loaded, an access
  // beyond their end raises EListError.
  TSpecTemplate* Template;
  std::vector<std::string> Values;
  // Stored, never read.
  TSpecTransition* Parent;

 private:
  // Indexes the codes of the price list as it stands now.
  void IndexProducts() const;

  std::vector<std::string> FQuantities;
  // The number of the first PositivesCounted quantities that are above 0; PositivesCounted is
  // -1 until they are counted, after LoadQuantities and when the number of products changes.
  mutable std::int32_t Positives = 0;
  mutable int PositivesCounted = -1;

  // The price-list index of the first product of each code, over ProductsIndexed products.
  mutable std::unordered_map<std::string, int> ProductIndexes;
  mutable int ProductsIndexed = 0;
};
