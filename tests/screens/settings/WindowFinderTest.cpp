// The window finder's walk over a small tree of windows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"
#include "screens/WindowFinder.h"

namespace {

using platform::ui::Window;
using platform::ui::WindowHandle;

struct Tree {
  // root
  //   a
  //     a1
  //     a2
  //       a2x
  //   b
  Window root, a, a1, a2, a2x, b;
  Tree() {
    root.Create(u"Root", u"root", 0, {0, 0, 100, 100}, nullptr, 0);
    a.Create(u"Node", u"a", 0, {0, 0, 10, 10}, &root, 1);
    a1.Create(u"Node", u"a1", 0, {0, 0, 10, 10}, &a, 2);
    a2.Create(u"Node", u"a2", 0, {0, 0, 10, 10}, &a, 3);
    a2x.Create(u"Node", u"a2x", 0, {0, 0, 10, 10}, &a2, 4);
    b.Create(u"Node", u"b", 0, {0, 0, 10, 10}, &root, 5);
  }
  ~Tree() { root.Destroy(); }
};

struct Visit {
  std::vector<std::u16string> texts;
  bool result = false;           // what the callback answers
  Window* destroyOnA = nullptr;  // destroyed when "a" is visited
};

bool Record(WindowHandle h, void* data) {
  auto* v = static_cast<Visit*>(data);
  Window* w = platform::ui::FromHandle(h);
  v->texts.push_back(w->Text());
  if (w->Text() == u"a" && v->destroyOnA) v->destroyOnA->Destroy();
  return v->result;
}

TEST(WindowFinder, ForEachDescendantWalksChildThenItsDescendantsThenTheNextSibling) {
  Tree t;
  for (bool answer : {true, false}) {
    Visit v;
    v.result = answer;  // the callback's answer never stops the walk
    EXPECT_TRUE(screens::ForEachDescendant(t.root.Handle(), Record, &v));
    EXPECT_EQ(v.texts, (std::vector<std::u16string>{u"a", u"a1", u"a2", u"a2x", u"b"}));
  }
  Visit sub;
  EXPECT_TRUE(screens::ForEachDescendant(t.a2.Handle(), Record, &sub));
  EXPECT_EQ(sub.texts, std::vector<std::u16string>{u"a2x"});

  Visit leaf;
  EXPECT_FALSE(screens::ForEachDescendant(t.b.Handle(), Record, &leaf));
  EXPECT_TRUE(leaf.texts.empty());
  EXPECT_FALSE(screens::ForEachDescendant(t.root.Handle(), nullptr, nullptr));
  EXPECT_FALSE(screens::ForEachDescendant(0, Record, &leaf));
}

TEST(WindowFinder, WindowsThatACallbackDestroysAreNotVisited) {
  Tree t;
  Visit v;
  v.destroyOnA = &t.b;  // a later sibling, already listed when the walk began
  EXPECT_TRUE(screens::ForEachDescendant(t.root.Handle(), Record, &v));
  EXPECT_EQ(v.texts, (std::vector<std::u16string>{u"a", u"a1", u"a2", u"a2x"}));
}

}  // namespace
