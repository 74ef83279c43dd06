#pragma once

// The reference parser of the expression tests and the parser's differential fuzz target: the
// level parser of the token tree written the plain way, one copied string per part and a fresh
// scan of every part's text at each level. The product's parser, which reads parts as ranges of
// one text, must build the same tree and fail with the same message at the same position.

#include <cstdint>
#include <string>

#include "expr/eval.h"
#include "expr/evaltree.h"

// The outcome of a parse: the error fields of the expression and the tree in preorder.
struct TParseOutcome {
  bool Ok = false;
  std::string Message;
  std::int32_t Code = 0;
  std::int32_t Position = 0;
  std::string Tree;
  bool operator==(const TParseOutcome&) const = default;
};

// Parses the normalised Text with Expression's operators (read, never changed) as a root token
// and its children, depth first; the error fields start as after a reset.
TParseOutcome ReferenceParse(const TEvalExpression& Expression, const std::string& Text);

// The tree under Root in preorder, one "kind:depth:position:length:text:children;" per token, the
// form ReferenceParse writes. Raises when a parent or expression link is wrong.
std::string DumpTokenTree(const TEvalToken& Root);

// The product's Compile of Text (set and reset first) in the same form.
TParseOutcome CompiledOutcome(TEvalExpression& Expression, const std::string& Text);
