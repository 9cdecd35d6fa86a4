// ZenUML statements that start with a name: declarations, assignments,
// asynchronous messages, calls with their bodies, creations and replies.
#include "mermaid/sequence.h"
#include "mermaid/text.h"
#include "mermaid/zenuml.h"

namespace lumard::mermaid::zenuml {

using namespace sequence;  // the element kinds

namespace {

// Turns statements that begin with a name, along with creations and replies, into participants and
// messages. A name statement settles its object and an optional assigned variable, then the next
// token sends it on to a declaration, an arrow, a call or a creation. Whatever can own a body ends
// in body(), which either leaves an entry open for the statement loop to fill or finishes the
// activation at once. A `return` takes its two ends from the innermost open call.
bool isBlankByte(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kCreate = "\u00ABcreate\u00BB";

}  // namespace

void Parser::returnStatement() {
  // Stopping at `}` as well leaves the brace for closeBrace(), so `{ return x }` works on one
  // line.
  const size_t end = std::min(s_.find_first_of("\n;}", pos_), s_.size());
  std::string_view text = s_.substr(pos_, end - pos_);
  pos_ = end;
  auto drop = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && drop(text.front())) text.remove_prefix(1);
  while (!text.empty() && drop(text.back())) text.remove_suffix(1);
  if (Open *call = innermostCall()) {
    // Tells closeBrace() not to add the reply for an assigned variable on top of this one.
    call->replied = true;
    return reply(call->callee, call->caller, text);
  }
  // With no call open there is nobody to answer, so the starter, made now if need be, replies to
  // itself.
  const uint32_t self = current();
  reply(self, self, text);
}

// `@return` or `@reply` before an asynchronous message makes that message
// the reply, dashed and carrying its text; before anything else it is a
// `return`.
void Parser::replyAnnotation() {
  // Looking ahead may cross lines and pick up another comment, so both the position and the
  // pending text are put back when no arrow follows. `@return A->B: ok` is an arrow; `@return ok`
  // is a plain return of `ok`.
  const size_t before = pos_;
  const std::string_view pending = comment_;
  skip();
  const size_t start = pos_;
  if (const auto from = nameHere()) {
    size_t i = pos_;
    while (i < s_.size() && isBlankByte(s_[i])) ++i;
    if (s_.compare(i, 2, "->") == 0) {
      pos_ = i + 2;
      return arrow(*from, start, true);
    }
  }
  pos_ = before;
  comment_ = pending;
  returnStatement();
}

void Parser::nameStatement(size_t start) {
  auto first = nameHere();
  if (!first) fail(start, "not a ZenUML statement");
  // The last name read wins: in `const int x = A.m()` the object moves from `const` to `int` to
  // `x`, and the loop allows just those two further names.
  std::string_view object = *first;
  // A type written before a variable is dropped (`int x = A.m()`). Further
  // names count only on the same line and right after the blanks: a name on
  // the next line starts the next statement, and a blank before anything
  // else (`A (x)`) ends the look.
  for (int further = 0; further < 2 && pos_ < s_.size() && isBlankByte(s_[pos_]); ++further) {
    size_t i = pos_;
    while (i < s_.size() && isBlankByte(s_[i])) ++i;
    if (i >= s_.size() || s_[i] == '=') break;
    // Keeps `A as Alice` from taking `as` for a name, while `A asset` still reads `asset`.
    if (s_.compare(i, 2, "as") == 0 && (i + 2 >= s_.size() || !isNameByte(s_[i + 2]))) break;
    const size_t before = pos_;
    pos_ = i;
    const auto next = nameHere();
    if (!next) {
      pos_ = before;
      break;
    }
    object = *next;
  }

  // Has to run before skip(), which could move on to another line where a colour no longer belongs
  // to this name.
  if (const std::string_view fill = colour(); !fill.empty()) {
    participant(object, 0, std::nullopt, 0, {}, fill);
    return;
  }
  std::string_view variable;
  skip();
  // A doubled `==` is not an assignment.
  if (at('=') && !(pos_ + 1 < s_.size() && s_[pos_ + 1] == '=')) {
    ++pos_;
    variable = object;
    skip();
    const size_t where = pos_;
    const auto assigned = nameHere();
    if (!assigned) fail(where, "`=` needs a call");
    // The variable goes along, so `x = new B()` also draws a reply labelled `x`.
    if (*assigned == "new") return creation(start, variable);
    object = *assigned;
    skip();
  }
  if (keyword("as")) {
    std::string_view fill;
    const std::string_view alias = aliasAndColour(restOfLine(), fill);
    participant(object, 0, alias, 0, {}, fill);
    return;
  }
  if (s_.compare(pos_, 2, "->") == 0) {
    pos_ += 2;
    return arrow(object, start);
  }
  if (at('.') || at('(')) return call(object, variable, start);
  participant(object, 0, std::nullopt, 0);
}

void Parser::arrow(std::string_view object, size_t start, bool isReply) {
  const uint32_t statementLine = src_.line(start);
  const uint8_t dotted = isReply ? 0x01 : 0;
  skip();
  const size_t where = pos_;
  const auto receiver = nameHere();
  if (!receiver) fail(where, "`->` needs a receiver");
  // The sender is registered before the receiver, so two new names enter the diagram in the order
  // they are written.
  const uint32_t from = participant(object, 0, std::nullopt, 1);
  const uint32_t to = participant(*receiver, 0, std::nullopt, 1);
  skip();
  if (at(':')) {
    ++pos_;
    const std::string_view text = restOfLine();
    flushComment(from);
    message(from, to, 0x03, dotted, b_.string(text), statementLine);
    return;
  }
  // `A->B.m(x)` is a call with an explicit sender: it may have a body, and its comment stands over
  // the receiver rather than the sender.
  if (at('.')) {
    ++pos_;
    const std::string_view method = name().value_or(std::string_view{});
    const std::string_view args = parens();
    flushComment(to);
    const uint32_t label = b_.reserve(method.size() + args.size() + 2).off;
    b_.pool.append(method);
    b_.pool.append("(");
    b_.pool.append(args);
    b_.pool.append(")");
    message(from, to, 0x01, 0x08, b_.since(label), statementLine);
    return body(from, to, {});
  }
  flushComment(from);
  message(from, to, 0x03, dotted, b_.string({}), statementLine);
}

void Parser::call(std::string_view object, std::string_view variable, size_t start) {
  const uint32_t statementLine = src_.line(start);
  // Taken before the callee is registered, so a starter made here precedes a callee first named by
  // this call.
  const uint32_t caller = current();
  uint32_t callee = caller;
  chain_.clear();
  if (at('.')) {
    callee = participant(object, 0, std::nullopt, 1);
    ++pos_;
    skip();
    const size_t where = pos_;
    const auto method = nameHere();
    if (!method) fail(where, "`.` needs a method");
    chain_.push_back(*method);
    // `A.b.c`: each further name is appended, so a long chain stays linear.
    while (at('.')) {
      const size_t dot = pos_++;
      const auto more = name();
      if (!more) {
        // A dot with no name after it is handed back unread.
        pos_ = dot;
        break;
      }
      chain_.push_back(*more);
    }
  } else {
    // `m()` without an object is a call of the current participant on itself.
    chain_.push_back(object);
  }
  const std::string_view args = parens();
  flushComment(callee);

  // Counts brackets, dots and ` = ` first, then the names. `x = A.b.c(1)` gives 1 + 2 + 1 + 4,
  // plus 2 for `b` and `c`: the 10 bytes of `x = b.c(1)`. The object is not part of the label.
  size_t size = args.size() + 2 + chain_.size() - 1 + (variable.empty() ? 0 : variable.size() + 3);
  for (std::string_view part : chain_) size += part.size();
  const uint32_t label = b_.reserve(size).off;
  if (!variable.empty()) {
    b_.pool.append(variable);
    b_.pool.append(" = ");
  }
  for (size_t i = 0; i < chain_.size(); ++i) {
    if (i) b_.pool.append(".");
    b_.pool.append(chain_[i]);
  }
  b_.pool.append("(");
  b_.pool.append(args);
  b_.pool.append(")");
  message(caller, callee, 0x01, 0x08, b_.since(label), statementLine);
  body(caller, callee, variable);
}

void Parser::creation(size_t start, std::string_view variable) {
  const uint32_t statementLine = src_.line(start);
  const uint32_t caller = current();
  const auto created = name();
  if (!created) fail(start, "`new` needs a participant");
  const std::string_view args = parens();
  // The flag for a created participant takes effect only on its first mention; a known one keeps
  // its flags.
  const uint32_t who = participant(*created, 0, std::nullopt, 2);
  flushComment(caller);
  LumardStr label;
  if (args.empty()) {
    label = b_.string(kCreate);
  } else {
    label.off = b_.reserve(kCreate.size() + args.size() + 2).off;
    b_.pool.append(kCreate);
    b_.pool.append("(");
    b_.pool.append(args);
    b_.pool.append(")");
    label = b_.since(label.off);
  }
  message(caller, who, 0x01, 0, label, statementLine);
  body(caller, who, variable);
}

void Parser::body(uint32_t caller, uint32_t callee, std::string_view replyText) {
  // Crosses newlines, so the opening brace may stand on the next line.
  skip();
  if (at('{')) {
    ++pos_;
    Open o;
    o.reply = replyText;
    o.caller = caller;
    o.callee = callee;
    push(o);
    return;
  }
  // Without a body the reply and the end of the activation follow directly, in the order
  // closeBrace() uses.
  if (!replyText.empty()) reply(callee, caller, replyText);
  activationEnd(callee);
}

}  // namespace lumard::mermaid::zenuml
