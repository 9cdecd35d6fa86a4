// A window on a tall striped test document, driven from outside by
// window_test.sh. It prints what its views hear, one line per event, and
// puts "line N" (plain) and "**line N**" (Markdown) on the clipboard for a
// click on the document's N-th 100-point band.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/dispatch/MainQueue.h"
#include "platform/gtk/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

using namespace lumard::ui;
using lumard::graphics::Color;

namespace {

// Standard output is block-buffered when it goes to a pipe or a file, so without the flush a
// script waiting for an event's line could wait until the program ends.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Stripes : public View {
 public:
  explicit Stripes(Rect frame) : View(frame) {
    setPointerTracking(trackMoved);
    setAccessibilityElement(true);
    setAccessibilityRole(AccessibilityRole::textArea);
    setAccessibilityLabel("Document");
    setAccessibilityDescription("A striped test page");
  }
  bool acceptsFirstResponder() const override { return true; }

  void draw(lumard::graphics::Context& c, const Rect& dirty) override {
    const bool dark = effectiveAppearance() == Appearance::dark;
    // Starts at the band that holds the dirty rectangle's top and stops before the first one at or
    // below its bottom: a dirty range from 250 to 420 draws bands 2, 3 and 4, each in full.
    for (int band = int(dirty.minY() / 100); band * 100.0 < dirty.maxY(); ++band) {
      // Odd bands are the darker ones in light appearance. Dark appearance takes the complement,
      // so 0.8 and 0.95 become about 0.2 and 0.05 and neighbouring bands stay distinct.
      double shade = band % 2 ? 0.8 : 0.95;
      c.setFillColor(dark ? Color::white(1 - shade) : Color::white(shade));
      c.fillRect({0, band * 100.0, bounds().width(), 100});
    }
  }

  bool mouseDown(const Event& e) override {
    becomeFirstResponder();
    // Bands count from 0, as in draw: a click at y 250 reports band 2.
    const int band = int(e.location.y / 100);
    say("down " + std::to_string(e.clickCount) + " band " + std::to_string(band));
    auto board = Pasteboard::general();
    // The board is cleared once, before both forms are set, so that the plain and the Markdown
    // text of one click stand on it together.
    board->clearContents();
    board->setString(Pasteboard::plainTextType, "line " + std::to_string(band));
    board->setString(Pasteboard::markdownType, "**line " + std::to_string(band) + "**");
    selected = true;
    return true;
  }
  bool mouseDragged(const Event& e) override {
    // Prints one line for a whole drag, however many events it brings; mouseUp resets the flag.
    // Autoscrolling still runs for each event.
    if (!dragged) say("drag");
    dragged = true;
    autoscroll(e);
    return true;
  }
  bool mouseUp(const Event& e) override {
    say("up " + std::to_string(e.clickCount));
    dragged = false;
    return true;
  }
  void mouseMoved(const Event& e) override { setCursor(e.location.x < 100 ? Cursor::iBeam : Cursor::arrow); }

  bool keyDown(const Event& e) override {
    auto* scroll = enclosingScrollView();
    // Leaves at once, before the key is read as a command, so main never gets to print "closed" on
    // this path.
    if (e.characters == u"q") {
      say("quit");
      std::exit(0);
    }
    auto command = interpretKey(e);
    if (!command || !scroll) return false;
    const double y = scroll->scrollOffset().y;
    // A page step is the content height less 48, but at least 40, so a very low window still moves
    // forward: a height of 600 steps by 552, a height of 80 by 40 and not 32.
    if (*command == Command::scrollPageDown) scroll->scrollTo({0, y + std::max(scroll->contentSize().height - 48, 40.0)});
    else if (*command == Command::scrollToBeginningOfDocument) scroll->scrollTo({0, 0});
    else if (*command == Command::cancelOperation) selected = false;
    else return false;
    // Reads the offset back after the command instead of printing the requested one. Cancelling
    // gets here too and reports the offset it left unchanged.
    say("scroll " + std::to_string(int(std::lround(scroll->scrollOffset().y))));
    return true;
  }

  std::shared_ptr<Menu> menuForEvent(const Event&) override {
    auto menu = std::make_shared<Menu>();
    // Refuses only Copy, and only while nothing is selected. It reads the view's flag through a
    // plain this, so the view must outlive the menu's items.
    auto validate = [this](const MenuItem& item) { return item.action != "copy" || selected; };
    menu->add({"Copy", "copy", [] { say("menu copy"); }, validate, {}});
    menu->add({"Select All", "selectAll", [] { say("menu select all"); }, validate, {}});
    // The two booleans add up to the number of enabled items: 1 before a click or after
    // cancelling, 2 once a click has set selected.
    int enabled = menu->item(0).isEnabled() + menu->item(1).isEnabled();
    say("menu " + std::to_string(menu->size()) + " enabled " + std::to_string(enabled));
    return menu;
  }

  bool selected = false;
  bool dragged = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Text that isn't a number becomes 0 here, since atof reports no error.
  double closeAfter = argc > 1 ? std::atof(argv[1]) : 30;
  if (!lumard::gtk::initialize()) {
    std::fprintf(stderr, "no display\n");
    // 77 is the exit status that test harnesses commonly take as "skipped", which keeps a machine
    // without a display from counting as a failure.
    return 77;
  }
  auto window = std::make_shared<Window>(Size{400, 600});
  auto scroll = std::make_shared<ScrollView>();
  auto page = std::make_shared<Stripes>(Rect{0, 0, 400, 5000});
  page->setAutoresizing(autoresizeWidth);
  auto button = std::make_shared<Button>(Rect{300, 10, 28, 26});
  button->setSymbolName("doc.on.doc");
  button->setTitle("Copy code");
  button->setAction([] { say("button"); });
  page->addSubview(button);
  scroll->setDocumentView(page);
  // The callback is stored in the scroll view itself, so it takes a plain pointer; a shared one
  // would form a cycle and keep the view alive for good.
  scroll->setOnScroll([s = scroll.get()] { say("offset " + std::to_string(int(std::lround(s->scrollOffset().y)))); });
  window->setContentView(scroll);

  // Work posted from another thread, and delayed work, runs on GTK's loop.
  std::thread([] {
    // The thread does nothing but post, so it can be detached. The printed line tells which thread
    // the task really ran on.
    lumard::dispatch::MainQueue::shared().postAfter(std::chrono::milliseconds(100), [] {
      say(lumard::dispatch::isMainThread() ? "queue on main" : "queue off main");
    });
  }).detach();

  lumard::gtk::WindowOptions options;
  options.title = "Lumard window test";
  options.decorated = false;
  options.closeAfterSeconds = closeAfter;
  options.onFirstDraw = [] { say("drawn"); };
  int status = lumard::gtk::runWindow(window, options);
  say("closed");
  return status;
}
