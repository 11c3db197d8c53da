// The one record of an analysis: name tables, definitions, counters, error registers and the
// product store with its scratch stores. The owner (window, batch tool, test) creates it once
// and passes it by reference; ResetState prepares it for the next run and keeps
// InputName/ReportName of the previous one. The working storage of the components that a
// run calls is theirs (RunStorage in run/run_driver.h), sized to the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fixed_store.h"
#include "core/name_index.h"
#include "core/reserved_words.h"
#include "core/text_file.h"

namespace ramivo {

// Limits of the tables; they are part of the tool's behaviour.
inline constexpr int kNodeCodeLast = 4010;  // node codes 0..4010, 0..9 reserved
inline constexpr int kFirstUserNode = 10;
inline constexpr int kConditionCodeLast = 4010;  // condition codes 1..4010
inline constexpr int kDefinitionRowLast = 4000;  // definition rows 0..4000
inline constexpr int kProductStoreWords = 64000;
// Room for the longest possible path: every user node once plus one slot to spare.
inline constexpr int kPathStackSlots = kNodeCodeLast + 2;

// A name (core/name_index.h): exactly eight single-byte characters, padded on the right
// with blanks.

// `text` (at most eight bytes) padded with blanks to eight.
Name PadName(std::string_view text);
// `name` upper-cased (ASCII letters only; other bytes are never part of a name).
Name ToKey(const Name& name);
// `name` without characters of code 32 or less at either end, as product listings show it.
std::string_view TrimmedName(const Name& name);
// `name` without the blanks that pad it on the right, as diagnostics show a node.
std::string_view WithoutTrailingBlanks(const Name& name);

struct DefinitionRow {
  int node = 0;
  int condition = 0;
  int no_output = 0;   // reached when the condition is false ("NE" branch)
  int yes_output = 0;  // reached when the condition is true ("ANO" branch)
};

// The codes of the three error registers, one type each; kNone is the clear register. The
// last detection of a register's kind wins.
enum class FormalCode : int {
  kNone = 0,
  kEmptyInput = -1,
  kFewerThanFourNames = 104,
  kBadEndKind = 105,
  kReservedStartNode = 106,
  kUnknownStartNode = 107,
  kNameTooLong = 108,
  kUndefinedNode = 109,
  kNoStartNode = 111,
  kStoreFull = 200,
  kReportTooLarge = 201,  // the trace of the paths would not fit in the report's room
  kNoPathToEnd = 202,
};

enum class StructureCode : int {
  kNone = 0,
  kSelfReference = 1,
  kDefinedTwice = 2,
  kReservedNodeName = 3,
  kCycle = 4,
};

enum class SizeCode : int {
  kNone = 0,
  kTooManyDefinitions = 4000,
  kTooManyConditions = 4001,
  kTooManyNodes = 4010,
};

struct AnalysisState {
  // Declared, so that making a state value-initialises only the members that ask for it:
  // the stores stay unwritten.
  AnalysisState();
  AnalysisState(const AnalysisState&) = delete;
  AnalysisState& operator=(const AnalysisState&) = delete;

  // A state is one large object (its tables and stores); it lives on huge pages where the
  // system gives them (see AllocateLargeObject).
  static void* operator new(std::size_t size);
  static void operator delete(void* state, std::size_t size);

  // Tables by node code.
  std::array<Name, kNodeCodeLast + 1> NodeNames{};
  std::array<Name, kNodeCodeLast + 1> NodeDisplayNames{};
  std::array<int, kNodeCodeLast + 1> DefinitionIndex{};
  std::array<int, kNodeCodeLast + 1> ReferenceCount{};
  std::array<int, kNodeCodeLast + 1> VisitCount{};

  // Tables by condition code (slot 0 unused).
  std::array<Name, kConditionCodeLast + 1> ConditionNames{};
  std::array<Name, kConditionCodeLast + 1> ConditionDisplayNames{};
  std::array<int, kConditionCodeLast + 1> ConditionUseCount{};

  std::array<DefinitionRow, kDefinitionRowLast + 1> Definitions{};

  // Hash indexes beside the two name tables.
  NameIndex NodeIndex;
  NameIndex ConditionIndex;

  int NodeNameLast = -1;
  int ConditionNameLast = 0;
  int DefinitionLast = -1;
  int LineCount = 0;
  int StartNode = 0;
  int EndKind = 0;
  bool SearchYes = true;  // yes-type ends sought; fixed by the search

  bool MayCompute = false;  // reading raised no error: the search ran

  FormalCode FormalError = FormalCode::kNone;
  StructureCode StructureError = StructureCode::kNone;
  SizeCode SizeError = SizeCode::kNone;

  // PathStack[1..PathLength]; slot 0 is unused.
  std::array<int, kPathStackSlots + 1> PathStack{};
  int PathLength = 0;

  // Product store: records of RecordWords words, positive half first. Word w of the
  // store (counted from 0) is Products[w].
  FixedStore<std::uint32_t, kProductStoreWords> Products;
  int ProductWords = 0;
  int HalfWords = 1;
  int RecordWords = 2;

  // Scratch of the reduction and the listing: the sorted copy of the records, and one
  // integer per product (literal counts, then redundancy marks).
  FixedStore<std::uint32_t, kProductStoreWords> SortBuffer;
  int SortBufferFill = 0;
  FixedStore<int, kProductStoreWords + 1> Aux;

  std::string InputName;
  std::string ReportName;
  std::string Line;        // the input line being parsed
  std::string LineBuffer;  // a report line being assembled; keeps its capacity between lines

  TextReader Input;
  TextWriter Report;
};

// Prepares the state for a new run: reserved words, counters, registers, per-code tables.
// InputName, ReportName and the name/definition tables above the counters are kept.
void ResetState(AnalysisState& state);

}  // namespace ramivo
