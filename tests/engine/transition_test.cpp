#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expr/typecvt.h"
#include "model/core.h"
#include "model/pricelist.h"
#include "platform/errors.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/model_support.h"

namespace {

// Variables of the four types (one with a Cyrillic name, "Ж"), and three products, two of
// which share a code.
SchemeParts StoreScheme() {
  SchemeParts parts;
  parts.Template.Variables = {
      {"Count", vtInteger, "7"}, {"Ratio", vtFloat, "0.5"}, {"\xC6", vtString, "\"x\""}};
  parts.Products = {Product("A"), Product("B"), Product("A")};
  return parts;
}

TEST(ValueStore, FreshStoreHoldsTheInitialValuesAndZeroQuantities) {
  LoadedScheme scheme(StoreScheme());
  TSpecTransition store(scheme.Template.get(), nullptr);
  EXPECT_EQ(store.Values, (std::vector<std::string>{"7", "0.5", "\"x\""}));
  EXPECT_EQ(store.Quantities(), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(store.ItemCount(), 0);
  EXPECT_EQ(store.Parent, nullptr);

  store.SetValue("Count", "8");
  TSpecTransition copy(scheme.Template.get(), &store, store);
  EXPECT_EQ(copy.Values[0], "8");
  EXPECT_EQ(copy.Parent, &store);
}

TEST(ValueStore, ValuesAreStoredUnconvertedByNameWithLatinLettersFolded) {
  LoadedScheme scheme(StoreScheme());
  TSpecTransition store(scheme.Template.get(), nullptr);
  store.SetValue("Count", "abc");
  EXPECT_EQ(store.GetValue("Count"), "abc");
  store.SetValue("rATIO", "2,5");
  EXPECT_EQ(store.GetValue("RATIO"), "2,5");
  // Cyrillic letters keep their case: "ж" is not "Ж".
  store.SetValue("\xE6", "\"y\"");
  EXPECT_EQ(store.GetValue("\xC6"), "\"x\"");
  // Names the template lacks: reads give the empty text, writes are dropped.
  store.SetValue("Missing", "1");
  EXPECT_EQ(store.GetValue("Missing"), "");
  EXPECT_EQ(store.Values, (std::vector<std::string>{"abc", "2,5", "\"x\""}));
}

TEST(ValueStore, QuantitiesAreNumberTextsWithAPointWhateverTheLocale) {
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(std::string(1, separator));
    SeparatorGuard guard(separator);
    LoadedScheme scheme(StoreScheme());
    TSpecTransition store(scheme.Template.get(), nullptr);

    store.SetQuantity("B", 2.5L);
    EXPECT_EQ(store.Quantities()[1], "2.5");
    EXPECT_EQ(store.GetQuantity("B"), 2.5L);
    // A code held by two products reads and writes the first of them.
    store.SetQuantity("A", -1);
    EXPECT_EQ(store.Quantities(), (std::vector<std::string>{"-1", "2.5", "0"}));
    EXPECT_EQ(store.GetQuantity("A"), -1.0L);
    // Negative quantities are not counted.
    EXPECT_EQ(store.ItemCount(), 1);
    // A code no product has: 0, and nothing is written.
    store.SetQuantity("Z", 5);
    EXPECT_EQ(store.GetQuantity("Z"), 0.0L);
    // An invalid stored text reads as 0.
    store.LoadQuantities({"-1", "2..5", "0"});
    EXPECT_EQ(store.GetQuantity("B"), 0.0L);
    EXPECT_RAISES_WHAT(store.SetQuantity("B", std::numeric_limits<long double>::infinity()),
                       "Invalid number.");
    EXPECT_EQ(store.Quantities()[1], "2..5");
  }
}

TEST(ValueStore, ListsShorterThanTheTemplateRaiseTheListErrorBeyondTheirEnd) {
  // As a loaded saved state of fewer entries leaves them.
  LoadedScheme scheme(StoreScheme());
  TSpecTransition store(scheme.Template.get(), nullptr);
  store.Values.resize(1);
  store.LoadQuantities({"1"});
  EXPECT_EQ(store.GetValue("Count"), "7");
  EXPECT_RAISES_WHAT(store.GetValue("Ratio"), "List index out of bounds (1)");
  EXPECT_RAISES_WHAT(store.SetValue("Ratio", "1"), "List index out of bounds (1)");
  EXPECT_RAISES_WHAT(store.GetQuantity("B"), "List index out of bounds (1)");
  EXPECT_RAISES_WHAT(store.ItemCount(), "List index out of bounds (1)");
}

TEST(ValueStore, ProductsAddedAfterTheStoreWasMadeAreFoundByTheirCode) {
  LoadedScheme scheme(StoreScheme());
  TSpecTransition store(scheme.Template.get(), nullptr);
  scheme.Template->PriceList()->AddProduct()->Code = "C";
  EXPECT_RAISES_WHAT(store.GetQuantity("C"), "List index out of bounds (3)");
  store.LoadQuantities({"0", "0", "0", "4"});
  EXPECT_EQ(store.GetQuantity("C"), 4.0L);
  EXPECT_EQ(store.ProductIndex("A"), 0);
  EXPECT_EQ(store.ProductIndex("Z"), -1);
}

// ItemCount answers from a count the store keeps; after every change, in any order, it is the
// count of the quantities above 0 that a scan of the list gives.
TEST(ValueStore, TheItemCountFollowsEveryChangeOfTheQuantities) {
  SchemeParts parts = StoreScheme();
  for (int i = 0; i < 5; ++i) parts.Products.push_back(Product("P" + std::to_string(i)));
  LoadedScheme scheme(parts);
  TSpecTransition store(scheme.Template.get(), nullptr);
  const int products = scheme.Template->PriceList()->ProductCount();
  const auto scanned = [&] {
    std::int32_t count = 0;
    for (int i = 0; i < products; ++i) count += TextToFloat(store.Quantities()[i]) > 0;
    return count;
  };
  const std::string codes[] = {"A", "B", "P0", "P1", "P2", "P3", "P4", "Z"};
  const long double quantities[] = {0, 1, 2.5L, -1, 1E-30L, -0.0L, 1E300L};
  std::mt19937 random(37);
  for (int step = 0; step < 2000; ++step) {
    const auto pick = [&](auto& list) { return list[random() % (sizeof(list) / sizeof(list[0]))]; };
    switch (random() % 8) {
      case 0: {
        // A loaded list, with texts that read as 0 among them.
        std::vector<std::string> texts;
        for (int i = 0; i < products; ++i) {
          const char* loaded[] = {"0", "3", "-2", "", "two", "0.001", "1E-5"};
          texts.push_back(pick(loaded));
        }
        store.LoadQuantities(texts);
        break;
      }
      case 1:
        // A quantity that cannot be stored changes nothing (a code of no product is ignored).
        try {
          store.SetQuantity(pick(codes), std::numeric_limits<long double>::infinity());
        } catch (const Exception&) {
        }
        break;
      default:
        store.SetQuantity(pick(codes), pick(quantities));
        break;
    }
    ASSERT_EQ(store.ItemCount(), scanned()) << "step " << step;
  }
}

}  // namespace
