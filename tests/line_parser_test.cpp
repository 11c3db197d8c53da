/*
 * Checks how a diagram description is read line by line into the name, definition and reference
 * tables of an AnalysisState, and which diagnostics and error codes that leaves. RunOn takes a
 * description through a whole run, including the check for undefined nodes and the search, while
 * ParseLines feeds lines straight to ParseLine and stops there, so its callers see the registers
 * as the parser left them. The NameTables tests go below the parser to the lookups that hand out
 * codes: 0 to 9 are reserved words, user nodes start at 10, conditions at 1, and -1 means the
 * table is full. Expected codes therefore depend on the order in which names first appear.
 */
#include "reader/line_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "reader/name_tables.h"
#include "run/run_driver.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::ReportLines;
using testing::RunOn;

// Report lines from the echo of the first line on (the two header lines dropped).
std::vector<std::string> Body(const std::string& report) {
  std::vector<std::string> lines = ReportLines(report);
  // The min keeps the end of the range inside the vector when a report has fewer than two lines;
  // erasing past the end would be undefined behaviour.
  lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
  return lines;
}

// Stored names carry padding, so it has to be cut before a name can equal a plain literal such as
// Mid.
std::string Trimmed(const Name& name) {
  return std::string(TrimmedName(name));
}

TEST(LineParser, SoundDescriptionFillsTables) {
  auto state = std::make_unique<AnalysisState>();
  RunOn(*state, "Start  a  Mid  Hi\nMid  b  NE  ANO\nHi  c  Mid  T\nENDBDD ANO Start\n");
  EXPECT_EQ(state->FormalError, FormalCode::kNone);
  EXPECT_EQ(state->StructureError, StructureCode::kNone);
  EXPECT_EQ(state->SizeError, SizeCode::kNone);
  // The Last fields hold the highest index in use, not a count. Start, Mid and Hi take node codes
  // 10, 11 and 12; a, b and c take condition codes 1 to 3; the three node lines take rows 0 to 2.
  EXPECT_EQ(state->NodeNameLast, 12);
  EXPECT_EQ(state->ConditionNameLast, 3);
  EXPECT_EQ(state->DefinitionLast, 2);
  EXPECT_EQ(state->EndKind, 1);
  EXPECT_EQ(state->StartNode, 10);
  EXPECT_EQ(state->ConditionDisplayNames[1], PadName("a"));
  EXPECT_EQ(state->NodeDisplayNames[12], PadName("Hi"));
  // DefinitionIndex leads from a node code to its row in Definitions, with -1 for a code that has
  // no row, as for 13, which no name has taken.
  EXPECT_EQ(state->DefinitionIndex[10], 0);
  EXPECT_EQ(state->DefinitionIndex[12], 2);
  EXPECT_EQ(state->DefinitionIndex[13], -1);
  // The search folds the terminal codes; the condition and node columns stay as read.
  EXPECT_EQ(state->Definitions[0].node, 10);
  EXPECT_EQ(state->Definitions[0].condition, 1);
  EXPECT_EQ(state->Definitions[0].no_output, 11);
  EXPECT_EQ(state->Definitions[0].yes_output, 12);
  EXPECT_EQ(state->Definitions[2].condition, 3);
  // Mid is the no-output of both Start and Hi, hence 2. Only outputs of node lines count: Start is
  // named on the end line as well, yet its count stays 0.
  EXPECT_EQ(state->ReferenceCount[11], 2);
  EXPECT_EQ(state->ReferenceCount[12], 1);
  EXPECT_EQ(state->ReferenceCount[10], 0);
  EXPECT_EQ(state->ReferenceCount[kNe], 1);
  EXPECT_EQ(state->ReferenceCount[kAno], 1);
  // Code 4 is the T on Hi's line. It is counted under its own code and not added to ANO, which is
  // why ANO stays at 1.
  EXPECT_EQ(state->ReferenceCount[4], 1);
}

TEST(LineParser, EightLineDescriptionWithEveryKindOfError) {
  auto state = std::make_unique<AnalysisState>();
  auto result = RunOn(*state,
                      "Top, Light; Mid, ano\n"
                      "Mid  Power  ne  LowBatteryX\n"
                      "Mid  Q  NE  NE\n"
                      "Top  Q  NE  NE\n"
                      "low  light  nic\n"
                      "nic  R  NE  NE\n"
                      "X  S  X  NE\n"
                      "ENDBDD ANO Zed\n");
  std::vector<std::string> expected = {
      " 1: Top, Light; Mid, ano",
      " 2: Mid  Power  ne  LowBatteryX",
      "jmeno ma vice nez 8 znaku",
      "jmeno ma vice nez 8 znaku",
      "jmeno ma vice nez 8 znaku",
      " 3: Mid  Q  NE  NE",
      " 4: Top  Q  NE  NE",
      "uzel tohoto jmena uz byl definovan",
      " 5: low  light  nic",
      "popis uzlu ma mene nez 4 jmena",
      " 6: nic  R  NE  NE",
      "uzel ma nedovolene jmeno",
      " 7: X  S  X  NE",
      "uzel vede sam do sebe",
      " 8: ENDBDD ANO Zed",
      "nezname jmeno vychoziho uzlu",
      // Zed is the start node and has no definition line.
      "uzel nema definici: Zed",
  };
  EXPECT_EQ(Body(result.report), expected);
  // A later finding overwrites an earlier one of the same kind. The formal code passes through the
  // long name and the missing name before it ends as an undefined node; the structure code goes
  // from defined twice to reserved name to self reference.
  EXPECT_EQ(state->FormalError, FormalCode::kUndefinedNode);
  EXPECT_EQ(state->StructureError, StructureCode::kSelfReference);
  EXPECT_EQ(state->SizeError, SizeCode::kNone);
  // Top 10 (row 0), Mid 11 (row 1, condition Q 2), low 12, X 13 (row 2), Zed 14.
  EXPECT_EQ(state->NodeNameLast, 14);
  EXPECT_EQ(state->DefinitionLast, 2);
  EXPECT_EQ(state->DefinitionIndex[11], 1);
  EXPECT_EQ(state->Definitions[1].condition, 2);
  EXPECT_EQ(state->Definitions[2].node, 13);
  // The short line still entered its node name, so low owns code 12 without a row. It gets no
  // message about a missing definition, unlike Zed, which the end line names.
  EXPECT_EQ(state->DefinitionIndex[12], -1);
  EXPECT_EQ(state->StartNode, 14);
  // Each kind of error gives one message however many findings it had, and a kind without
  // findings, here size, gives none.
  ASSERT_EQ(result.messages.size(), 2u);
  EXPECT_EQ(result.messages[0].first, kMsgFormal);
  EXPECT_EQ(result.messages[1].first, kMsgStructure);
}

// One description per row: the diagnostics after its echo lines and the registers it leaves.
struct LineCase {
  const char* label;
  const char* description;
  std::vector<std::string> diagnostics;  // report lines that are not echo lines
  // Numeric values of the three error enums, 0 meaning no error. The formal value is compared only
  // for rows that expect some reading error.
  int formal, structure, size;
};

TEST(LineParser, SingleFindings) {
  // Two rows worth tracing. Node_1 c x y splits into Node, 1, c, x and y, so the node is Node, its
  // condition is 1, its outputs are c and x, and y is ignored; the next two lines define c and x,
  // which keeps the row free of findings. The name with twelve characters is 12 - 8 = 4 over the
  // limit and gives four messages, the one with nine gives one.
  const LineCase cases[] = {
      {"separators of every kind", "a,b;c:d\nc x ANO NE\nd y NE ANO\n", {}, 0, 0, 0},
      {"underscore separates, fifth name ignored",
       "Node_1 c x y\nc q ANO NE\nx r NE T\n",
       {},
       0,
       0,
       0},
      {"letter with diacritic separates",
       "Uzel \xE8 x y\n",
       {"popis uzlu ma mene nez 4 jmena"},
       104,
       0,
       0},
      {"blanks only", "   \n", {"popis uzlu ma mene nez 4 jmena"}, 104, 0, 0},
      {"punctuation only", ".,;-\n", {"popis uzlu ma mene nez 4 jmena"}, 104, 0, 0},
      {"three names", "Mid b NE\n", {"popis uzlu ma mene nez 4 jmena"}, 104, 0, 0},
      {"nine characters", "A b NE Abcdefghi\n", {"jmeno ma vice nez 8 znaku"}, 108, 0, 0},
      {"twelve characters",
       "Abcdefghijkl b NE ANO\n",
       {"jmeno ma vice nez 8 znaku", "jmeno ma vice nez 8 znaku", "jmeno ma vice nez 8 znaku",
        "jmeno ma vice nez 8 znaku"},
       108,
       0,
       0},
      {"fifth name of any length", "A b NE ANO Abcdefghijklmnop\n", {}, 0, 0, 0},
      {"digits alone are a name", "1 2 NE ANO\n", {}, 0, 0, 0},
      {"self reference keeps the row", "Mid b Mid ANO\n", {"uzel vede sam do sebe"}, 0, 1, 0},
      {"second definition of the first node",
       "A x NE ANO\nA y ANO NE\n",
       {"uzel tohoto jmena uz byl definovan"},
       0,
       2,
       0},
      {"reserved word as a later node name",
       "A x NE ANO\nT y NE ANO\n",
       {"uzel ma nedovolene jmeno"},
       0,
       3,
       0},
      {"reserved word as the first name", "NE a b c\n", {"uzel ma nedovolene jmeno"}, 0, 3, 0},
      {"end line at the top", "ENDBDD NO\nA x NE ANO\n", {}, 0, 0, 0},
      {"end line alone", "A x NE ANO\nENDBDD\n", {}, 0, 0, 0},
      {"terminal kind not a terminal word",
       "A x NE ANO\nENDBDD Start\n",
       {"nevhodne jmeno koncoveho stavu"},
       105,
       0,
       0},
      {"NIC as terminal kind",
       "A x NE ANO\nENDBDD NIC\n",
       {"nevhodne jmeno koncoveho stavu"},
       105,
       0,
       0},
      {"ENDBDD as terminal kind",
       "A x NE ANO\nENDBDD ENDBDD\n",
       {"nevhodne jmeno koncoveho stavu"},
       105,
       0,
       0},
      {"reserved start node",
       "A x NE ANO\nENDBDD ANO NE\n",
       {"nevhodne jmeno vychoziho uzlu"},
       106,
       0,
       0},
      {"start node named later",
       "A x Later ANO\nENDBDD ANO Later2\nLater y NE ANO\n",
       {"nezname jmeno vychoziho uzlu", "uzel nema definici: Later2"},
       109,
       0,
       0},
      {"end line with a long name is rejected whole",
       "A x NE ANO\nENDBDD Abcdefghi A\n",
       {"jmeno ma vice nez 8 znaku"},
       108,
       0,
       0},
      {"output without a definition", "A x B ANO\n", {"uzel nema definici: B"}, 109, 0, 0},
      {"formal and structure errors together",
       "A x A ANO\nB y\n",
       {"uzel vede sam do sebe", "popis uzlu ma mene nez 4 jmena"},
       104,
       1,
       0},
  };
  for (const LineCase& c : cases) {
    // A fresh state for each row keeps codes and errors of one description out of the next.
    auto state = std::make_unique<AnalysisState>();
    auto result = RunOn(*state, c.description);
    std::vector<std::string> diagnostics;
    bool searched = false;
    for (const std::string& line : Body(result.report)) {
      // The search section starts with this heading. Whatever follows it is output of the search
      // and must not be taken for diagnostics of the reading.
      if (line.rfind(" Prohledavani", 0) == 0) searched = true;
      if (searched) break;
      // An echo line starts with a blank and its line number, while the diagnostics start with a
      // letter. The size test protects the index, and the cast is needed because isdigit is
      // undefined for negative char values.
      if (line.size() > 2 && line[0] == ' ' && std::isdigit(static_cast<unsigned char>(line[1])))
        continue;
      diagnostics.push_back(line);
    }
    EXPECT_EQ(diagnostics, c.diagnostics) << c.label;
    // A description read without errors is searched, and the search may set FormalError
    // itself (202 for a diagram without a sought end): only the reading's codes count here.
    const bool read_clean = c.formal == 0 && c.structure == 0 && c.size == 0;
    EXPECT_EQ(searched, read_clean) << c.label;
    if (!read_clean) {
      EXPECT_EQ(static_cast<int>(state->FormalError), c.formal) << c.label;
    }
    EXPECT_EQ(static_cast<int>(state->StructureError), c.structure) << c.label;
    EXPECT_EQ(static_cast<int>(state->SizeError), c.size) << c.label;
  }
}

// Parses `lines` as a run would after its header and returns the report lines written.
std::vector<std::string> ParseLines(AnalysisState& state, const std::vector<std::string>& lines) {
  std::string report;
  // The report goes into a local string, but the state belongs to the caller and lives on. The
  // report is therefore closed below, before the string is read and before it goes out of scope.
  testing::StartRunInMemory(state, report);
  for (const std::string& line : lines) {
    // ParseLine takes its input from state.Line, so the line has to be set before each call.
    state.Line = line;
    ParseLine(state);
  }
  state.Report.Close();
  return ReportLines(report);
}

TEST(LineParser, EndLineSetsKindAndStart) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    // Both are node codes as the lookup returned them; 0 for start_node means that no end line
    // named a start.
    int end_kind, start_node;
  };
  // The kind is stored even when it is no terminal word: ENDBDD A leaves 10, the code of node A.
  // In the case with two end lines, NE B first sets 5 and 11, then T A replaces them with 4 and
  // 10, while a bare ENDBDD leaves both registers as they were.
  const Case cases[] = {
      {"lower case end line", {"start x NE ANO", "endbdd ano start"}, 1, 10},
      {"no type by F", {"A x NE ANO", "ENDBDD F"}, 8, 0},
      {"no type by no", {"A x NE ANO", "ENDBDD no"}, 6, 0},
      {"ENDBDD alone changes nothing", {"A x NE ANO", "ENDBDD NO A", "ENDBDD"}, 6, 10},
      {"terminal kind taken from a node name", {"A x NE ANO", "ENDBDD A"}, 10, 0},
      {"the later end line wins", {"A x NE ANO", "B y NE A", "ENDBDD NE B", "ENDBDD T A"}, 4, 10},
      {"end line at the top", {"ENDBDD NO"}, 6, 0},
  };
  for (const Case& c : cases) {
    auto state = std::make_unique<AnalysisState>();
    ParseLines(*state, c.lines);
    EXPECT_EQ(state->EndKind, c.end_kind) << c.label;
    EXPECT_EQ(state->StartNode, c.start_node) << c.label;
  }
}

TEST(LineParser, DisplayNamesKeepTheCaseOfTheDefiningLine) {
  auto state = std::make_unique<AnalysisState>();
  // Node 11 is first written MID as an output, then takes the spelling Mid from its own definition
  // line. A condition has no defining line, so it keeps its first spelling, Door. Lookups ignore
  // case, which is why each pair shares one code.
  auto result = RunOn(*state, "Top Door MID ANO\nMid DOOR NE ANO\n");
  EXPECT_EQ(state->NodeNameLast, 11);
  EXPECT_EQ(Trimmed(state->NodeDisplayNames[11]), "Mid");
  EXPECT_EQ(Trimmed(state->ConditionDisplayNames[1]), "Door");
  EXPECT_EQ(state->ConditionNameLast, 1);
  // An undefined node is shown as first written.
  RunOn(*state, "Top x LowBat ANO\n");
  // The second run on the same state hands out code 11 afresh, so the Mid of the first run must be
  // gone.
  EXPECT_EQ(Trimmed(state->NodeDisplayNames[11]), "LowBat");
}

TEST(LineParser, FirstKeyIsComparedWithTheReservedWords) {
  auto state = std::make_unique<AnalysisState>();
  // The end word comes first here, when no user name is in the table yet, and must still be
  // recognised rather than entered as a node.
  RunOn(*state, "ENDBDD NE Top\n");
  EXPECT_EQ(state->EndKind, 5);
  EXPECT_EQ(state->NodeNameLast, 10);  // Top, entered by the start-node lookup
  EXPECT_EQ(state->FormalError, FormalCode::kUndefinedNode);
}

// Lines of 8 to 64 bytes are cut with bit masks, others byte by byte; both must find
// the same names. Random lines are parsed as they are and with 70 full stops appended, which
// adds no name but sends them the long way; everything the parser records must agree. The
// separators include the bytes next to the name characters and bytes above 0x7F whose low
// seven bits are a letter or digit.
TEST(LineParser, ShortAndLongLinesAreCutAlike) {
  // Contains the first and last character of each range, 0 and 9, A and Z, a and z, where a range
  // test that is off by one would show.
  const std::string name_chars = "0189AMZamz";
  // The NUL is added as a string of its own because the conversion from a literal stops at the
  // first NUL. As an example of the high bytes, 0xB9 without its top bit is 0x39, the digit 9, so
  // a mask that drops that bit would wrongly join it to a name.
  const std::string separators =
      std::string(" \t,-/:@[`{\x7F\x80\xB0\xB9\xC1\xDA\xE1\xFA\xFF") + std::string(1, '\0');
  // The fixed seed repeats the same lines on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20261211);
  auto pick = [&random](const std::string& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  auto random_line = [&] {
    std::string line;
    if (random() % 4 == 0) line += pick(separators);
    // From 0 to 6 names: too few for a node line, exactly four, and more than the parser uses.
    const int names = static_cast<int>(random() % 7);
    for (int n = 0; n < names; ++n) {
      if (n > 0) {
        for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) line += pick(separators);
      }
      // About one name in eight has 9 to 64 characters, which is always too long. The others have
      // 1 to 9, so the limit of 8 is met from both sides.
      const int length = random() % 8 == 0 ? 9 + static_cast<int>(random() % 56)
                                           : 1 + static_cast<int>(random() % 9);
      for (int k = 0; k < length; ++k) line += pick(name_chars);
    }
    if (random() % 4 == 0) line += pick(separators);
    return line;
  };
  // The two states serve all rounds, which also tests that nothing from an earlier round shows
  // through in a later one.
  auto short_state = std::make_unique<AnalysisState>();
  auto long_state = std::make_unique<AnalysisState>();
  int short_lines = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> lines;
    for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) lines.push_back(random_line());
    std::vector<std::string> padded = lines;
    // Even an empty line is 70 bytes long after this, above the limit of 64 for the masked way.
    for (std::string& line : padded) line += std::string(70, '.');
    for (const std::string& line : lines) short_lines += line.size() >= 8 && line.size() <= 64;

    // These are references, so the comparisons after the ParseLines calls see the freshly parsed
    // tables.
    const AnalysisState& a = *short_state;
    const AnalysisState& b = *long_state;
    // The reports can be compared although the inputs differ, because ParseLine writes diagnostics
    // only and not the echo, which would show the added full stops.
    ASSERT_EQ(ParseLines(*short_state, lines), ParseLines(*long_state, padded)) << lines[0];
    ASSERT_EQ(std::tie(a.FormalError, a.StructureError, a.SizeError, a.EndKind, a.StartNode),
              std::tie(b.FormalError, b.StructureError, b.SizeError, b.EndKind, b.StartNode))
        << lines[0];
    // Must come before the loops: they take their bounds from a alone and index b with them, which
    // is valid only once the counters are known to agree.
    ASSERT_EQ(std::tie(a.NodeNameLast, a.ConditionNameLast, a.DefinitionLast),
              std::tie(b.NodeNameLast, b.ConditionNameLast, b.DefinitionLast))
        << lines[0];
    // Starts at 0 to include the reserved words, whose reference counts change as well. It stops
    // at the counter because entries above it may be left over from earlier rounds.
    for (int code = 0; code <= a.NodeNameLast; ++code) {
      ASSERT_EQ(a.NodeNames[code], b.NodeNames[code]) << lines[0];
      ASSERT_EQ(a.NodeDisplayNames[code], b.NodeDisplayNames[code]) << lines[0];
      ASSERT_EQ(a.ReferenceCount[code], b.ReferenceCount[code]) << lines[0];
    }
    for (int code = 1; code <= a.ConditionNameLast; ++code) {
      ASSERT_EQ(a.ConditionNames[code], b.ConditionNames[code]) << lines[0];
      ASSERT_EQ(a.ConditionDisplayNames[code], b.ConditionDisplayNames[code]) << lines[0];
    }
    for (int row = 0; row <= a.DefinitionLast; ++row) {
      const DefinitionRow& x = a.Definitions[row];
      const DefinitionRow& y = b.Definitions[row];
      ASSERT_EQ(std::tie(x.node, x.condition, x.no_output, x.yes_output),
                std::tie(y.node, y.condition, y.no_output, y.yes_output))
          << lines[0];
    }
  }
  EXPECT_GT(short_lines, 3000);  // most lines took the masked way
}

// Fills the node-name table to its last code with defined nodes: node i tests c and ends in
// ANO/NE, so every line enters exactly one new node name.
std::string NodeLines(int count, const char* condition = "c") {
  // Node Ni gets code 10 + i and row i when the table starts empty. All lines share one condition,
  // so only the node table grows towards its limit.
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "N" + std::to_string(i) + " " + condition + " NE ANO\n";
  }
  return text;
}

TEST(NameTables, FullNodeTable) {
  auto state = std::make_unique<AnalysisState>();
  // 4001 user names fill codes 10..4010; then one new node line, one line naming a new output,
  // an old node looked up again, and an end line with a new start node.
  auto result = RunOn(*state, NodeLines(4001) +
                                  "Extra c NE ANO\n"
                                  "N0 c NE ANO\n"
                                  "N5 c NE Another\n"
                                  "ENDBDD Fresh N7\n"
                                  "ENDBDD ANO Fresh\n");
  std::vector<std::string> body = Body(result.report);
  // Only the end is compared; before it stand the echoes of the 4001 filling lines.
  std::vector<std::string> tail(body.end() - 12, body.end());
  std::vector<std::string> expected = {
      " 4002: Extra c NE ANO",
      "prilis mnoho uzlu",
      " 4003: N0 c NE ANO",
      "uzel tohoto jmena uz byl definovan",
      " 4004: N5 c NE Another",
      "uzel tohoto jmena uz byl definovan",
      " 4005: ENDBDD Fresh N7",
      "prilis mnoho uzlu",
      "nevhodne jmeno koncoveho stavu",
      " 4006: ENDBDD ANO Fresh",
      "prilis mnoho uzlu",
      "nevhodne jmeno vychoziho uzlu",
  };
  EXPECT_EQ(tail, expected);
  // Failed lookups leave the counter at the last code, 10 + 4001 - 1 = 4010.
  EXPECT_EQ(state->NodeNameLast, 4010);
  EXPECT_EQ(state->SizeError, SizeCode::kTooManyNodes);
  EXPECT_EQ(state->FormalError, FormalCode::kReservedStartNode);
  EXPECT_EQ(state->StructureError, StructureCode::kDefinedTwice);
  // The kind ANO on the last end line is kept although the start node on the same line is refused.
  EXPECT_EQ(state->EndKind, 1);
  // The messages come in the order formal, size, structure, so size is the middle one here.
  ASSERT_EQ(result.messages.size(), 3u);
  EXPECT_EQ(result.messages[1].first, kMsgSize);
}

TEST(NameTables, FullNodeTableOnAnOutput) {
  auto state = std::make_unique<AnalysisState>();
  // 4000 names, then a line whose node takes code 4010 and whose no-output finds no code.
  auto result = RunOn(*state, NodeLines(4000) + "Last c Gone1 Last\n");
  std::vector<std::string> body = Body(result.report);
  std::vector<std::string> tail(body.end() - 3, body.end());
  EXPECT_EQ(tail, (std::vector<std::string>{" 4001: Last c Gone1 Last", "prilis mnoho uzlu",
                                            "uzel vede sam do sebe"}));
  // The 4000 filling lines take codes 10 to 4009 and rows 0 to 3999, which leaves exactly one
  // code, 4010, for Last, in row 4000.
  EXPECT_EQ(state->DefinitionIndex[4010], 4000);
  // The row is kept although one output found no code, so code that follows an output must expect
  // -1 and not use it as an index.
  EXPECT_EQ(state->Definitions[4000].no_output, -1);
  EXPECT_EQ(state->Definitions[4000].yes_output, 4010);
  // The one reference is Last's own yes-output; a self reference is counted like any other.
  EXPECT_EQ(state->ReferenceCount[4010], 1);
  EXPECT_EQ(state->StructureError, StructureCode::kSelfReference);
  EXPECT_EQ(state->SizeError, SizeCode::kTooManyNodes);
}

TEST(NameTables, FullConditionTable) {
  // A description cannot fill this table (every new condition needs a new defined node), so
  // the lookups are driven directly.
  std::string report;  // outlives the state, whose report writes into it
  auto state = std::make_unique<AnalysisState>();
  testing::StartRunInMemory(*state, report);
  // Condition codes start at 1, with no reserved words before them, so 4010 names reach the last
  // code.
  for (int i = 1; i <= 4010; ++i) {
    ASSERT_EQ(LookupCondition(*state, ToKey(PadName("C" + std::to_string(i)))), i);
  }
  EXPECT_EQ(LookupCondition(*state, ToKey(PadName("C4011"))), -1);
  // Found despite the full table and the lower case; the limit stops new names only.
  EXPECT_EQ(LookupCondition(*state, ToKey(PadName("c17"))), 17);
  EXPECT_EQ(LookupCondition(*state, ToKey(PadName("C4012"))), -1);
  EXPECT_EQ(state->ConditionNameLast, 4010);
  EXPECT_EQ(state->SizeError, SizeCode::kTooManyConditions);
  state->Report.Close();
  // Each failed lookup writes its own line, so two failures give two, and report lines end in CR
  // LF.
  EXPECT_EQ(report, "prilis mnoho podminek\r\nprilis mnoho podminek\r\n");
}

TEST(NameTables, CodesInOrderOfFirstLookup) {
  auto state = std::make_unique<AnalysisState>();
  ResetState(*state);
  testing::TempDir dir;
  state->Report.Create(dir.path() + "/r.Out");
  // PadName brings the text to the stored width and ToKey folds the case, so ano and Ano reach the
  // same entry.
  auto node = [&](const char* text) { return LookupNode(*state, ToKey(PadName(text))); };
  EXPECT_EQ(node("Start"), 10);
  EXPECT_EQ(node("ano"), 1);
  EXPECT_EQ(node("Ano"), 1);
  EXPECT_EQ(node("t"), 4);
  EXPECT_EQ(node("endbdd"), 9);
  EXPECT_EQ(node("nic"), 0);
  // Looking up reserved words returned their fixed codes without entering anything; Start is still
  // the only user name.
  EXPECT_EQ(state->NodeNameLast, 10);
  // A reserved word matches only as a whole name. ANO1, TT and ENDBDD1 merely begin like one and
  // get ordinary codes.
  EXPECT_EQ(node("ANO1"), 11);
  EXPECT_EQ(node("TT"), 12);
  EXPECT_EQ(node("ENDBDD1"), 13);
  EXPECT_EQ(node("START"), 10);
  // Conditions have a table and a counter of their own: Start is node 10 and condition 1 at once.
  EXPECT_EQ(LookupCondition(*state, ToKey(PadName("Start"))), 1);
  EXPECT_EQ(LookupCondition(*state, ToKey(PadName("x"))), 2);
  EXPECT_EQ(LookupCondition(*state, ToKey(PadName("start"))), 1);
  // A later run does not find names left above the counters.
  ResetState(*state);
  // TT had code 12 before the reset and now gets 10 as the first name looked up, so codes follow
  // the order within the current run.
  EXPECT_EQ(node("TT"), 10);
  EXPECT_EQ(node("Start"), 11);
  EXPECT_EQ(LookupCondition(*state, ToKey(PadName("x"))), 1);
}

}  // namespace
}  // namespace ramivo
