#include "support/formula_value.h"

namespace ramivo::testing {

bool FormulaValue(const FaultTreeModel& model, int node, std::uint64_t bits) {
  const FormulaNode& f = model.formulas[node];
  int trues = 0;
  for (int i = 0; i < f.count; ++i) {
    trues += FormulaValue(model, model.formula_arguments[f.first + i], bits);
  }
  auto argument = [&](int i) {
    return FormulaValue(model, model.formula_arguments[f.first + i], bits);
  };
  switch (f.kind) {
    case FormulaKind::kAnd:
      return trues == f.count;
    case FormulaKind::kOr:
      return trues > 0;
    case FormulaKind::kNot:
      return trues == 0;
    case FormulaKind::kXor:
      return trues % 2 == 1;
    case FormulaKind::kIff:
      return (f.count - trues) % 2 == 0;
    case FormulaKind::kNand:
      return trues < f.count;
    case FormulaKind::kNor:
      return trues == 0;
    case FormulaKind::kImply:
      return !argument(0) || argument(1);
    case FormulaKind::kAtLeast:
      return trues >= f.min;
    case FormulaKind::kCardinality:
      return trues >= f.min && trues <= f.max;
    case FormulaKind::kNull:
      return trues == 1;
    case FormulaKind::kGate:
      return FormulaValue(model, model.gates[f.target].formula, bits);
    case FormulaKind::kBasicEvent:
      return (bits >> f.target) & 1;
    case FormulaKind::kHouseEvent:
      return model.house_events[f.target].value;
    case FormulaKind::kConstant:
      return f.target == 1;
  }
  return false;
}

}  // namespace ramivo::testing
