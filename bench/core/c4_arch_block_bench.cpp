// The C4, architecture and block parsers: typical diagrams (time per
// diagram, median of repetitions) and 1 MiB texts (MB/s, steady as the size
// doubles).
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

const std::vector<std::string> &typical() {
  // Neighbouring string literals join into one text, so only the comma after a literal ends a
  // diagram: dropping one would fuse two diagrams into a single input. The list is built on the
  // first call and then shared by reference, which keeps its construction out of the timed loop.
  static const std::vector<std::string> diagrams = {
      "C4Context\n  title System Context diagram for Internet Banking System\n"
      "  Person(customerA, \"Banking Customer A\", \"A customer of the bank, with personal bank accounts.\")\n"
      "  Person_Ext(customerC, \"Banking Customer C\")\n"
      "  System(SystemAA, \"Internet Banking System\", \"Allows customers to view their accounts.\")\n"
      "  Enterprise_Boundary(b1, \"BankBoundary\") {\n"
      "    SystemDb_Ext(SystemE, \"Mainframe Banking System\", \"Stores all of the core banking information.\")\n"
      "    System_Boundary(b2, \"BankBoundary2\") {\n      System(SystemA, \"Banking System A\")\n    }\n"
      "    Boundary(b3, \"BankBoundary3\", \"boundary\") {\n"
      "      SystemQueue(SystemF, \"Banking System F Queue\", \"A system of the bank.\")\n    }\n  }\n"
      "  BiRel(customerA, SystemAA, \"Uses\")\n  Rel(SystemAA, SystemE, \"Sends e-mails\", \"SMTP\")\n"
      "  UpdateRelStyle(customerA, SystemAA, $textColor=\"blue\", $offsetY=\"-10\")\n",
      "C4Container\n  Person(customer, \"Banking Customer\", \"A customer of the bank\")\n"
      "  Container_Boundary(c1, \"Internet Banking\") {\n"
      "    Container(spa, \"Single-Page App\", \"JavaScript, React\", \"Provides all banking functionality\")\n"
      "    ContainerDb(database, \"Database\", \"SQL Database\", \"Stores user registration\")\n"
      "    Container(backend_api, \"API Application\", \"Java, Docker\", \"Provides banking functionality\")\n  }\n"
      "  Rel(customer, spa, \"Uses\", \"HTTPS\")\n  Rel(spa, backend_api, \"Makes API calls to\", \"JSON/HTTPS\")\n"
      "  Rel_Back(database, backend_api, \"Reads from and writes to\", \"JDBC\")\n",
      "architecture-beta\n  group api(cloud)[API]\n  service db(database)[Database] in api\n"
      "  service disk1(disk)[Storage] in api\n  service disk2(disk)[Storage] in api\n"
      "  service server(server)[Server] in api\n  db:L -- R:server\n  disk1:T -- B:server\n  disk2:T -- B:db\n",
      "architecture-beta\n  group frontend(cloud)[Frontend]\n  group backend(cloud)[Backend]\n"
      "  service web(internet)[Website] in frontend\n  service api(server)[API Server] in backend\n"
      "  service db(database)[Database] in backend\n  junction j in backend\n  web:R --> L:api\n"
      "  api:B --> T:db\n  db{group}:R -[replicates]- L:j\n",
      "block-beta\n  columns 3\n  user((\"User\")):3\n  space:3\n"
      "  ui[\"Web UI\"] api[\"API Server\"] db[(\"Database\")]\n  user --> ui\n  ui --> api\n  api --> db\n"
      "  style user fill:#ffe0b2,stroke:#fb8c00\n  style db fill:#bbdefb,stroke:#1e88e5\n",
      "block-beta\ncolumns 1\n  db((\"DB\"))\n  blockArrowId6<[\"&nbsp;&nbsp;&nbsp;\"]>(down)\n  block:ID\n    A\n"
      "    B[\"A wide one in the middle\"]\n    C\n  end\n  space\n  D\n  ID --> D\n  C --> D\n"
      "  style B fill:#969,stroke:#333,stroke-width:4px\n",
  };
  return diagrams;
}

// One iteration parses the whole list once, so the time column covers all six diagrams while the
// us/diagram counter divides by the list's length: 60 us per iteration shows as 10. Adding or
// removing an entry shifts both figures, and they no longer compare with earlier runs.
void BM_C4ArchitectureBlockTypical(benchmark::State &state) {
  lumard::bench::parseEach(state, typical());
}
BENCHMARK(BM_C4ArchitectureBlockTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Whole rounds are appended until the text reaches the size, so it can run over by up to one round
// but never ends inside a boundary.
std::string c4Text(size_t size) {
  std::string out = "C4Container\n";
  for (size_t i = 0; out.size() < size; ++i) {
    const std::string n = std::to_string(i);
    // The boundary is closed before Rel, which therefore names c0 and d0 from outside the braces
    // that declared them. Each round adds three new aliases, so the set of names grows along with
    // the text.
    out += "Container_Boundary(b" + n + ", \"Boundary " + n + "\") {\n  Container(c" + n + ", \"Container\", \"Java\", \"Serves\")\n"
           "  ContainerDb(d" + n + ", \"Db\", \"SQL\", \"Stores\")\n}\nRel(c" + n + ", d" + n + ", \"Reads\", \"JDBC\")\n";
  }
  return out;
}

std::string architectureText(size_t size) {
  std::string out = "architecture-beta\n";
  for (size_t i = 0; out.size() < size; ++i) {
    const std::string n = std::to_string(i);
    // The order within a round matters: the group comes first, then the two services placed in it,
    // then the edge from the right side of s0 to the left side of d0. No round refers to another
    // one.
    out += "group g" + n + "(cloud)[Group " + n + "]\nservice s" + n + "(server)[Server] in g" + n + "\nservice d" + n +
           "(database)[Db] in g" + n + "\ns" + n + ":R --> L:d" + n + "\n";
  }
  return out;
}

std::string blockText(size_t size) {
  std::string out = "block-beta\ncolumns 3\n";
  for (size_t i = 0; out.size() < size; ++i) {
    const std::string n = std::to_string(i);
    // The link line stands after `end`, so a0 and b0 are used outside their block. It chains two
    // links, the second one labelled, and names z0 before the line that lists z0 by itself.
    out += "block:g" + n + ":2\n  a" + n + "[\"A\"] b" + n + "((B)) c" + n + "{{C}}:2\nend\na" + n + " --> b" + n +
           " -- \"x\" --> z" + n + "\nz" + n + "\n";
  }
  return out;
}

// parseSized takes a plain function pointer, so a generator can't capture state. It calls the
// generator once before timing and reports an error if the text does not parse.
void BM_C4BoundariesAndRelations(benchmark::State &state) { lumard::bench::parseSized(state, c4Text); }
void BM_ArchitectureGroupsAndEdges(benchmark::State &state) { lumard::bench::parseSized(state, architectureText); }
void BM_BlockRowsAndLinks(benchmark::State &state) { lumard::bench::parseSized(state, blockText); }
// The sizes run are 262144, 524288 and 1024000 bytes, so the last step is slightly less than a
// doubling. The top size lies 24576 bytes under 1 MiB, which leaves room for the final round's
// overshoot.
BENCHMARK(BM_C4BoundariesAndRelations)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchitectureGroupsAndEdges)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockRowsAndLinks)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
