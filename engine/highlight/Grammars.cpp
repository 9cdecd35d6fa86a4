/*
 * Holds the word lists and delimiters of the languages scanned by table, and finds a language's
 * grammar by the name it is given. Each maker fills a Grammar by value from the lists, some
 * starting from a copy of a related language's finished grammar. An accessor per language keeps
 * the result in a function-local static, so it is built on first use and then shared read-only.
 * The alias table points at those statics, and a look-up by name goes through it.
 */
#include "engine/highlight/Grammars.h"

#include <string>
#include <unordered_map>

namespace lumard::Grammars {
namespace {

using Delimiters = std::vector<std::u16string>;

// The vocabulary of each language, reproduced exactly. Words the name rule
// never scans ("defined?", "flowchart-elk") stay listed and simply never match.
namespace words_ {

// Adjacent literals are joined with nothing between them, so each one but the last ends in a
// space. Without it, "of " and "static" here would fuse into the single word "ofstatic".
constexpr std::string_view javascriptKeywords =
    "break case catch class const continue debugger default delete do else export extends finally for function if "
    "import in instanceof let new return super switch this throw try typeof var void while with yield async await of "
    "static get set from as";
// Only what TypeScript adds: makeTypescript inserts these into a copy of the JavaScript grammar.
constexpr std::string_view typescriptKeywords =
    "interface type enum implements namespace declare readonly abstract private protected public keyof infer is "
    "satisfies override";
constexpr std::string_view pythonKeywords =
    "and as assert async await break class continue def del elif else except finally for from global if import in is "
    "lambda nonlocal not or pass raise return try while with yield match case";
// "Self" has to be listed: the sets are asked before the rule for capitalised words, which would
// otherwise make it a type. The same holds for Rust.
constexpr std::string_view swiftKeywords =
    "associatedtype class deinit enum extension fileprivate func import init inout internal let open operator private "
    "precedencegroup protocol public rethrows static struct subscript typealias var break case catch continue default "
    "defer do else fallthrough for guard if in repeat return throw switch where while as await async is self Self "
    "super throws try some any actor nonisolated mutating override final lazy weak unowned convenience required "
    "dynamic optional get set willSet didSet";
constexpr std::string_view goKeywords =
    "break case chan const continue default defer else fallthrough for func go goto if import interface map package "
    "range return select struct switch type var";
constexpr std::string_view rustKeywords =
    "as async await break const continue crate dyn else enum extern fn for if impl in let loop match mod move mut pub "
    "ref return self Self static struct super trait type unsafe use where while";
constexpr std::string_view cKeywords =
    "auto break case const continue default do else enum extern for goto if inline register restrict return sizeof "
    "static struct switch typedef union volatile while";
// Only what C++ adds to cKeywords, so a change to the C list reaches C++ as well.
constexpr std::string_view cppKeywords =
    "alignas alignof and catch class constexpr const_cast decltype delete dynamic_cast explicit export friend mutable "
    "namespace new noexcept operator private protected public reinterpret_cast static_assert static_cast template "
    "this thread_local throw try typeid typename using virtual override final co_await co_return co_yield concept "
    "requires";
constexpr std::string_view javaKeywords =
    "abstract assert break case catch class const continue default do else enum extends final finally for goto if "
    "implements import instanceof interface native new package private protected public return static strictfp super "
    "switch synchronized this throw throws transient try volatile while var record sealed permits yield";
// Stands alone, although the Kotlin grammar starts from Java's: makeKotlin replaces the keywords,
// so a word shared with Java has to be listed here too.
constexpr std::string_view kotlinKeywords =
    "as break class continue do else for fun if in interface is object package return super this throw try typealias "
    "typeof val var when while by catch constructor companion data enum final finally get import init inner internal "
    "lateinit open operator out override private protected public sealed set suspend vararg";
constexpr std::string_view csharpKeywords =
    "abstract as base break case catch checked class const continue default delegate do else enum event explicit "
    "extern finally fixed for foreach goto if implicit in interface internal is lock namespace new operator out "
    "override params private protected public readonly ref return sealed sizeof stackalloc static struct switch this "
    "throw try typeof unchecked unsafe using virtual volatile while var async await record get set init";
constexpr std::string_view rubyKeywords =
    "BEGIN END alias and begin break case class def defined? do else elsif end ensure for if in module next not or "
    "redo rescue retry return self super then undef unless until when while yield require require_relative include "
    "extend attr_accessor attr_reader attr_writer private protected public";
constexpr std::string_view phpKeywords =
    "abstract and array as break callable case catch class clone const continue declare default do echo else elseif "
    "empty enddeclare endfor endforeach endif endswitch endwhile extends final finally fn for foreach function global "
    "goto if implements include include_once instanceof insteadof interface isset list match namespace new or print "
    "private protected public readonly require require_once return static switch throw trait try unset use var while "
    "xor yield";
constexpr std::string_view luaKeywords =
    "and break do else elseif end for function goto if in local not or repeat return then until while";
constexpr std::string_view zigKeywords =
    "addrspace align allowzero and anyframe anytype asm async await break callconv catch comptime const continue defer "
    "else enum errdefer error export extern fn for if inline linksection noalias noinline nosuspend opaque or orelse "
    "packed pub resume return struct suspend switch test threadlocal try union unreachable usingnamespace var "
    "volatile while";
// Has to stay in lower case, because the scanned word is lower-cased before look-up but the list
// is not. An ASCII word of more than 32 units would never be found, as foldedWordRole gives up
// beyond its buffer.
constexpr std::string_view sqlKeywords =
    "select from where insert into values update set delete create table alter drop index join inner left right outer "
    "full cross on group by order having limit offset as and or not is in between like ilike distinct union all "
    "exists case when then else end primary key foreign references default unique check constraint view with "
    "returning begin commit rollback transaction if cascade asc desc using add column rename to grant revoke";
// Look-up is case-sensitive for Mermaid, so "TB" and "LR" match only in capitals and "classDef"
// only in this spelling.
constexpr std::string_view mermaidKeywords =
    "subgraph end direction classDef class style linkStyle click call href participant actor as loop alt else opt par "
    "and critical option break rect note over of left right activate deactivate autonumber create destroy box section "
    "title accTitle accDescr state namespace dateFormat axisFormat excludes includes tickInterval todayMarker commit "
    "branch checkout switch merge cherry-pick id tag type order columns space group service junction in align set "
    "union text element requirement functionalRequirement interfaceRequirement performanceRequirement "
    "physicalRequirement designConstraint satisfies traces contains copies derives verifies refines component anchor "
    "evolve pipeline annotation annotations evolution x-axis y-axis quadrant-1 quadrant-2 quadrant-3 quadrant-4 bar "
    "line axis curve max min ticks showData flow global connector systemBoundary tf timeframe data TB TD BT LR RL";

// A word in two sets takes the role of the first one asked: keywords, constants, types, then
// builtins. "void" is also a JavaScript keyword, so it comes out as a keyword in TypeScript.
constexpr std::string_view typescriptTypes = "string number boolean any unknown never void object bigint symbol";
constexpr std::string_view goTypes =
    "int int8 int16 int32 int64 uint uint8 uint16 uint32 uint64 uintptr float32 float64 complex64 complex128 string "
    "bool byte rune error any";
constexpr std::string_view rustTypes = "i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str";
constexpr std::string_view cTypes =
    "char double float int long short signed unsigned void bool size_t int8_t int16_t int32_t int64_t uint8_t "
    "uint16_t uint32_t uint64_t";
constexpr std::string_view cppTypes = "auto std string vector";
// Only the lower-case names are needed; "String" and other capitalised names become types through
// capitalizedTypes. Kotlin keeps this list with its copy of the Java grammar.
constexpr std::string_view javaTypes = "boolean byte char double float int long short void";
constexpr std::string_view csharpTypes =
    "bool byte char decimal double float int long object sbyte short string uint ulong ushort void";
constexpr std::string_view zigTypes =
    "i8 i16 i32 i64 i128 u8 u16 u32 u64 u128 isize usize f16 f32 f64 f128 bool void anyerror anyopaque type noreturn "
    "comptime_int comptime_float c_int c_uint";
constexpr std::string_view sqlTypes =
    "int integer smallint bigint serial bigserial varchar char text boolean bool date time timestamp timestamptz "
    "interval numeric decimal real float double json jsonb uuid bytea blob";
// A hyphenated name is not matched whole, but its first part can be: in "classDiagram-v2" the
// scanner reads "classDiagram", which is listed by itself.
constexpr std::string_view mermaidTypes =
    "graph flowchart flowchart-elk sequenceDiagram classDiagram classDiagram-v2 stateDiagram stateDiagram-v2 "
    "erDiagram journey gantt pie quadrantChart requirementDiagram gitGraph C4Context C4Container C4Component "
    "C4Dynamic C4Deployment mindmap timeline zenuml sankey sankey-beta xychart xychart-beta block block-beta packet "
    "packet-beta kanban architecture-beta radar-beta treemap treemap-beta venn-beta ishikawa-beta usecase-beta "
    "swimlane-beta agentflow-beta eventmodeling wardley-beta cynefin-beta treeView-beta railroad-beta "
    "railroad-ebnf-beta railroad-abnf-beta railroad-peg-beta info";

constexpr std::string_view javascriptConstants = "true false null undefined NaN Infinity";
// Constants are asked before the rule for capitalised words, so "True" and "None" take the number
// role and not the type role.
constexpr std::string_view pythonConstants = "True False None";
// Shared by three grammars, so a word added for one of them is coloured in the other two as well.
constexpr std::string_view nilConstants = "true false nil";  // swift, ruby, lua
constexpr std::string_view goConstants = "true false nil iota";
constexpr std::string_view boolConstants = "true false";  // rust, mermaid
constexpr std::string_view cConstants = "true false NULL";
// Kotlin and C# get this list through their copy of the Java grammar; neither maker sets its
// constants.
constexpr std::string_view nullConstants = "true false null";  // java, kotlin, csharp
// PHP words are looked up as written, so both spellings are listed. "True" is in neither and falls
// to the rule for capitalised words.
constexpr std::string_view phpConstants = "true false null TRUE FALSE NULL";
constexpr std::string_view zigConstants = "true false null undefined";
constexpr std::string_view sqlConstants = "null true false";

// Being listed here gives "Promise" or "JSON" the function role; otherwise the capital would make
// them types.
constexpr std::string_view javascriptBuiltins =
    "console require module exports process window document globalThis Promise JSON Math Object Array";
constexpr std::string_view pythonBuiltins =
    "print len range dict list set tuple str int float bool open super isinstance enumerate zip map filter sorted min "
    "max sum any all type repr self cls";
// A listed builtin is coloured wherever it stands, whereas an unlisted name becomes a function
// only when "(" follows it.
constexpr std::string_view goBuiltins = "make new len cap append copy delete panic recover print println close";
constexpr std::string_view luaBuiltins =
    "print pairs ipairs require type tostring tonumber setmetatable getmetatable table string math";
constexpr std::string_view sqlBuiltins = "count sum avg min max coalesce now lower upper length substring cast";

}  // namespace words_

// These are objects and not constant expressions, so no static initialiser in another source file
// should ask for a grammar: its maker could read them before they are built.
const std::u16string backtick = u"`", doubleQuote = u"\"", singleQuote = u"'";

// Starts from a copy of the shared comment rules, which the caller may then change for its own
// language. A delimiter in `multiline` has to be in `strings` too, since the scanner looks for
// string openings in `strings` alone and only then asks whether the match is multiline.
Grammar cLike(Delimiters strings, Delimiters multiline) {
  Grammar g = cFamilyComments();
  g.strings = std::move(strings);
  g.multilineStrings = std::move(multiline);
  return g;
}

Grammar makeJavascript() {
  // The backtick is the one delimiter whose strings may run over line ends; the two quotes are
  // left out of the second list.
  Grammar g = cLike({backtick, doubleQuote, singleQuote}, {backtick});
  g.keywords = words(words_::javascriptKeywords);
  g.constants = words(words_::javascriptConstants);
  g.builtins = words(words_::javascriptBuiltins);
  g.capitalizedTypes = true;
  g.atNames = true;
  // Makes "$" part of a name, so "$item" is read as one ordinary word. With "$" in sigilVariables
  // it would be a variable instead, as in PHP.
  g.dollarNames = true;
  return g;
}

Grammar makeTypescript() {
  // Copies the finished JavaScript grammar, building it first if nobody has asked for it yet. The
  // switches and delimiters come along, so only the words differ.
  Grammar g = javascript();
  g.keywords.insert(words_::typescriptKeywords);
  g.types = words(words_::typescriptTypes);
  return g;
}

Grammar makePython() {
  Grammar g;
  g.lineComments = {u"#"};
  // The first delimiter that matches wins, so the triple quotes come before the single ones. The
  // other way round, the opening `"""` would be read as an empty string followed by a new opening
  // quote.
  g.strings = {u"\"\"\"", u"'''", doubleQuote, singleQuote};
  g.multilineStrings = {u"\"\"\"", u"'''"};
  g.keywords = words(words_::pythonKeywords);
  g.constants = words(words_::pythonConstants);
  g.builtins = words(words_::pythonBuiltins);
  g.capitalizedTypes = true;
  g.atNames = true;
  return g;
}

Grammar makeSwift() {
  // No single quote is listed, so an apostrophe in Swift code opens no string.
  Grammar g = cLike({u"\"\"\"", doubleQuote}, {u"\"\"\""});
  g.keywords = words(words_::swiftKeywords);
  g.constants = words(words_::nilConstants);
  g.capitalizedTypes = true;
  g.atNames = true;
  return g;
}

Grammar makeGo() {
  // Single quotes are listed as ordinary strings, which covers rune literals such as 'x'.
  // capitalizedTypes stays off, so an exported name such as "Println" is coloured only before "(",
  // as a function.
  Grammar g = cLike({backtick, doubleQuote, singleQuote}, {backtick});
  g.keywords = words(words_::goKeywords);
  g.types = words(words_::goTypes);
  g.constants = words(words_::goConstants);
  g.builtins = words(words_::goBuiltins);
  return g;
}

Grammar makeRust() {
  // The single quote is left out on purpose of the lifetimes: strings are tried before character
  // literals, so the "'" of "'a" would open a string.
  Grammar g = cLike({doubleQuote}, {doubleQuote});
  g.keywords = words(words_::rustKeywords);
  g.types = words(words_::rustTypes);
  g.constants = words(words_::boolConstants);
  g.capitalizedTypes = true;
  // With this, "'x'" is coloured because a closing quote follows one character, while in "'a," the
  // comma stands there and the quote is passed over.
  g.charLiterals = true;
  return g;
}

Grammar makeC() {
  // The empty second list keeps both kinds of string from running over a line end.
  Grammar g = cLike({doubleQuote, singleQuote}, {});
  g.keywords = words(words_::cKeywords);
  g.types = words(words_::cTypes);
  g.constants = words(words_::cConstants);
  // The whole directive line takes the keyword role, so a string or comment behind "#include" or
  // "#define" gets no colour of its own.
  g.preprocessor = true;
  return g;
}

Grammar makeCpp() {
  // insert adds to the C sets held by this copy; an assignment would drop the C words. The
  // preprocessor switch and the delimiters are kept from C.
  Grammar g = c();
  g.keywords.insert(words_::cppKeywords);
  g.types.insert(words_::cppTypes);
  g.constants.insert("nullptr");
  return g;
}

Grammar makeJava() {
  // `"""` has to precede `"`, as the first match wins, and it alone may span lines. Character
  // literals are handled as single-quoted strings.
  Grammar g = cLike({u"\"\"\"", doubleQuote, singleQuote}, {u"\"\"\""});
  g.keywords = words(words_::javaKeywords);
  g.types = words(words_::javaTypes);
  g.constants = words(words_::nullConstants);
  // The test for a following "(" comes before this rule, so "Foo" is a type in "Foo x" but a
  // function in "new Foo(1)".
  g.capitalizedTypes = true;
  g.atNames = true;
  return g;
}

Grammar makeKotlin() {
  Grammar g = java();
  // Assigned, not inserted, so Java words that Kotlin lacks, such as "switch", do not stay
  // keywords. Types, constants, strings and switches remain Java's.
  g.keywords = words(words_::kotlinKeywords);
  return g;
}

Grammar makeCsharp() {
  Grammar g = java();
  // Replaces both Java's keywords and its types; constants, strings, "@" names and the rule for
  // capitalised words are kept.
  g.keywords = words(words_::csharpKeywords);
  g.types = words(words_::csharpTypes);
  g.preprocessor = true;
  return g;
}

Grammar makeRuby() {
  Grammar g;
  g.lineComments = {u"#"};
  g.strings = {doubleQuote, singleQuote};
  g.keywords = words(words_::rubyKeywords);
  g.constants = words(words_::nilConstants);
  g.capitalizedTypes = true;
  // atNames stays off, because the scanner tests it before the sigils and would make "@name" a
  // function rather than a variable.
  g.sigilVariables = u"@";
  // Gives ":name" the number role. In "Foo::Bar" the second ":" follows another ":", so "Bar" is
  // still read as a word of its own and becomes a type.
  g.symbols = true;
  return g;
}

Grammar makePhp() {
  Grammar g = cLike({doubleQuote, singleQuote}, {});
  g.lineComments = {u"//", u"#"};
  g.keywords = words(words_::phpKeywords);
  g.constants = words(words_::phpConstants);
  g.capitalizedTypes = true;
  // Sigils are tested before words, so "$this" or "$class" is a variable as a whole and its name
  // is never looked up among the keywords.
  g.sigilVariables = u"$";
  return g;
}

Grammar makeLua() {
  Grammar g;
  g.lineComments = {u"--"};
  // The opening also starts with the line prefix "--", which works because block comments are
  // tried first. In "--[[ a ]] b" the comment ends after "]]" and "b" is scanned as code.
  g.blockComments = {{u"--[[", u"]]"}};
  g.strings = {doubleQuote, singleQuote};
  g.keywords = words(words_::luaKeywords);
  g.constants = words(words_::nilConstants);
  g.builtins = words(words_::luaBuiltins);
  return g;
}

Grammar makeZig() {
  Grammar g;
  g.lineComments = {u"//"};
  g.strings = {doubleQuote, singleQuote};
  g.keywords = words(words_::zigKeywords);
  g.types = words(words_::zigTypes);
  g.constants = words(words_::zigConstants);
  g.capitalizedTypes = true;
  // Colours "@import" as a function, the "@" included.
  g.atNames = true;
  return g;
}

Grammar makeSql() {
  Grammar g;
  g.lineComments = {u"--"};
  g.blockComments = {{u"/*", u"*/"}};
  // Double-quoted identifiers are coloured as strings too, and neither kind runs over a line end.
  g.strings = {singleQuote, doubleQuote};
  g.keywords = words(words_::sqlKeywords);
  g.types = words(words_::sqlTypes);
  g.constants = words(words_::sqlConstants);
  g.builtins = words(words_::sqlBuiltins);
  // "SELECT" is found as "select", each capital being moved up by 32: "S" is 83 and "s" 115.
  // capitalizedTypes stays off, since in upper-case SQL it would turn unlisted names into types.
  g.caseInsensitive = true;
  return g;
}

Grammar makeMermaid() {
  Grammar g;
  g.lineComments = {u"%%"};
  // Only the double quote opens a string, so an apostrophe in a label does not swallow the text
  // behind it. Capitals carry no meaning here either: node names such as "A" in "A[Start]" stay
  // plain.
  g.strings = {doubleQuote};
  g.keywords = words(words_::mermaidKeywords);
  g.types = words(words_::mermaidTypes);
  g.constants = words(words_::boolConstants);
  return g;
}

using Aliases = std::unordered_map<std::u16string, const Grammar *>;

// Calls each language's accessor, so the first look-up by name builds all the grammars, whichever
// one is wanted. The names are in lower case and are compared as they are.
Aliases makeAliases() {
  Aliases named;
  auto add = [&named](const Grammar &g, std::initializer_list<const char16_t *> names) {
    // Keeps only the address, which stays valid because the accessors return references to
    // statics; a grammar returned by value would leave it dangling. emplace keeps the first entry
    // if a name is listed twice.
    for (const char16_t *name : names) named.emplace(name, &g);
  };
  add(mermaid(), {u"mermaid", u"mmd"});
  add(javascript(), {u"js", u"javascript", u"jsx", u"mjs", u"cjs", u"node"});
  add(typescript(), {u"ts", u"typescript", u"tsx", u"mts", u"cts"});
  add(python(), {u"py", u"python", u"python3", u"py3", u"gyp"});
  add(swift(), {u"swift"});
  add(go(), {u"go", u"golang"});
  add(rust(), {u"rs", u"rust"});
  // Objective-C names share the C grammar, so its "@" words get no role for the "@" itself.
  add(c(), {u"c", u"h", u"objc", u"objective-c"});
  add(cpp(), {u"cpp", u"c++", u"cc", u"cxx", u"hpp", u"hh", u"hxx", u"objcpp", u"objective-c++"});
  add(java(), {u"java"});
  add(kotlin(), {u"kt", u"kotlin", u"kts"});
  add(csharp(), {u"cs", u"csharp", u"c#"});
  add(ruby(), {u"rb", u"ruby", u"gemfile", u"rake"});
  add(php(), {u"php"});
  add(lua(), {u"lua"});
  add(zig(), {u"zig", u"zon"});
  add(sql(), {u"sql", u"postgres", u"postgresql", u"mysql", u"sqlite", u"psql", u"plsql"});
  return named;
}

// The grammars are complete before this table is, and statics are destroyed in reverse order, so
// the pointers outlive the table that holds them.
const Aliases &aliases() {
  static const Aliases named = makeAliases();
  return named;
}

}  // namespace

WordSet words(std::string_view spaceSeparated) { return WordSet(spaceSeparated); }

// Carries comment rules only, with empty word sets and switches off. It is handed out as const, so
// a language that needs more copies it, as cLike does.
const Grammar &cFamilyComments() {
  static const Grammar g = [] {
    Grammar comments;
    comments.lineComments = {u"//"};
    comments.blockComments = {{u"/*", u"*/"}};
    return comments;
  }();
  return g;
}

// Function-local statics: C++ makes their first initialisation thread-safe.
#define LUMARD_GRAMMAR(name, make) \
  const Grammar &name() {          \
    static const Grammar g = make(); \
    return g;                      \
  }
// A maker that starts from another grammar calls that accessor while its own static is being
// initialised: typescript needs javascript, cpp needs c, and kotlin and csharp need java. These
// links must never form a cycle, because re-entering a static's initialisation is undefined
// behaviour.
LUMARD_GRAMMAR(javascript, makeJavascript)
LUMARD_GRAMMAR(typescript, makeTypescript)
LUMARD_GRAMMAR(python, makePython)
LUMARD_GRAMMAR(swift, makeSwift)
LUMARD_GRAMMAR(go, makeGo)
LUMARD_GRAMMAR(rust, makeRust)
LUMARD_GRAMMAR(c, makeC)
LUMARD_GRAMMAR(cpp, makeCpp)
LUMARD_GRAMMAR(java, makeJava)
LUMARD_GRAMMAR(kotlin, makeKotlin)
LUMARD_GRAMMAR(csharp, makeCsharp)
LUMARD_GRAMMAR(ruby, makeRuby)
LUMARD_GRAMMAR(php, makePhp)
LUMARD_GRAMMAR(lua, makeLua)
LUMARD_GRAMMAR(zig, makeZig)
LUMARD_GRAMMAR(sql, makeSql)
LUMARD_GRAMMAR(mermaid, makeMermaid)
#undef LUMARD_GRAMMAR

const Grammar *named(std::u16string_view name) {
  // Null means that the name is unknown, which includes "JS" in capitals. A pointer that is found
  // belongs to this file's statics and must not be deleted.
  const Aliases &all = aliases();
  auto it = all.find(std::u16string(name));
  return it == all.end() ? nullptr : it->second;
}

// Counts names and not languages: JavaScript alone adds six.
size_t aliasCount() { return aliases().size(); }

}  // namespace lumard::Grammars
