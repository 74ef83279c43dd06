#pragma once

// The reference evaluator of the expression tests and the differential fuzz targets: it walks a
// parsed token tree the plain way, as the language defines evaluation, and writes every result
// as a text that the next operator reads again. The product's runner, which carries numbers
// between the standard operators and remembers what variables read, must match it text for
// text, question for question (IsVariable and GetVariable, IsFunction and CallFunction, in the
// same order) and error for error, the error fields of the expression included.

#include <string>

#include "expr/eval.h"
#include "expr/evaltree.h"

// The value text of the fully parsed tree under Root with Expression's operators and provider.
// Walks the tree with a list of its own, so that a long operator chain needs no deep stack.
std::string ReferenceEvaluate(const TEvalToken& Root, TEvalExpression& Expression);
