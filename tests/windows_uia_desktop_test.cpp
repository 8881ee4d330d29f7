// The UI Automation half of the Windows desktop through the scripted server (scripted_uia.hpp): how it
// answers the ways UI Automation refuses, that a missing UI Automation is tried again, and that the server
// itself catches unbalanced references, calls after release and methods it does not serve.
#include <windows.h>
#include <uiautomationclient.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "scripted_uia.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"
#include "windows_test_windows.hpp"

namespace varnholt::platform::windows {
namespace {

using testing::ScriptedUia;
using testing::TestControl;
using testing::TestWindows;
using testing::UiaAnswer;

std::int64_t to_handle(HWND window) { return static_cast<std::int64_t>(reinterpret_cast<INT_PTR>(window)); }

const char* answer_name(UiaAnswer answer) {
  switch (answer) {
    case UiaAnswer::NullSuccess:
      return "null success";
    case UiaAnswer::ElementNotAvailable:
      return "element not available";
    case UiaAnswer::Fail:
      break;
  }
  return "E_FAIL";
}

// A window with an edit, a scripted server and a desktop on a virtual clock; the desktop goes first, so the
// server sees every reference returned.
struct UiaDesktop {
  ScriptedUia uia;
  TestWindows windows;
  HWND window = windows.open({.title = "QQ",
                              .class_name = "TXGuiFoundation",
                              .controls = {{.type = TestControl::Edit, .text = "old", .rect = {110, 220, 490, 250}}}});
  HWND edit = windows.children(window).at(0);
  VirtualClock clock;
  std::unique_ptr<Desktop> desktop = make_windows_desktop(clock);

  ~UiaDesktop() { desktop.reset(); }

  std::shared_ptr<Element> box() {
    for (auto& element : desktop->element_from_handle(to_handle(window))->descendants()) {
      if (element->control_kind() == ControlKind::Edit) return element;
    }
    throw std::runtime_error("the test window has no edit");
  }
};

TEST(WindowsUiaDesktop, AMissingUIAutomationIsTriedAgainAtTheNextUse) {
  if (ui_automation_problem().empty()) GTEST_SKIP() << "the system's own UI Automation answers here";
  TestWindows windows;
  HWND window = windows.open({.title = "QQ", .class_name = "TXGuiFoundation"});
  VirtualClock clock;
  auto desktop = make_windows_desktop(clock);
  EXPECT_THROW(desktop->element_from_handle(to_handle(window)), DesktopError);
  {
    ScriptedUia uia;
    EXPECT_EQ(ui_automation_problem(), "");
    EXPECT_EQ(desktop->element_from_handle(to_handle(window))->text(), "QQ");
    desktop.reset();
  }
}

TEST(WindowsUiaDesktop, TypingGoesOnAfterARefusedFocusAndFailsOnlyForAnElementThatHasGone) {
  struct Case {
    UiaAnswer focus;
    bool fails;
  };
  for (const Case& c : {Case{UiaAnswer::Fail, false}, Case{UiaAnswer::NullSuccess, false},
                        Case{UiaAnswer::ElementNotAvailable, true}}) {
    SCOPED_TRACE(answer_name(c.focus));
    UiaDesktop fixture;
    auto box = fixture.box();
    // The click before typing is what places the caret in QQ; here the window's own thread does it.
    fixture.windows.activate(fixture.window, fixture.edit);
    fixture.windows.settle();
    fixture.uia.answer_next("SetFocus", c.focus);
    if (c.fails) {
      EXPECT_THROW(box->type_text("12345"), DesktopError);
      continue;
    }
    box->type_select_all_delete();
    box->type_text("12345");
    fixture.windows.settle();
    EXPECT_EQ(box->text(), "12345");
  }
}

TEST(WindowsUiaDesktop, ExistenceTestWaitsWhileNoElementAnswersAndFailsOnOtherErrors) {
  struct Case {
    UiaAnswer answer;
    int times;
    const char* outcome;  // "true", "false" or "throws"
    double waited_s;
  };
  for (const Case& c :
       {Case{UiaAnswer::NullSuccess, 1, "true", 0.3}, Case{UiaAnswer::NullSuccess, 3, "false", 0.5},
        Case{UiaAnswer::ElementNotAvailable, 1, "true", 0.3}, Case{UiaAnswer::Fail, 1, "throws", 0.0}}) {
    SCOPED_TRACE(std::string(answer_name(c.answer)) + " x" + std::to_string(c.times));
    UiaDesktop fixture;
    fixture.uia.answer_next("ElementFromHandle", c.answer, c.times, fixture.window);
    double start = fixture.clock.monotonic();
    std::string outcome;
    try {
      outcome = fixture.desktop->exists(to_handle(fixture.window), 0.5) ? "true" : "false";
    } catch (const DesktopError&) {
      outcome = "throws";
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_DOUBLE_EQ(fixture.clock.monotonic() - start, c.waited_s);
  }
}

TEST(WindowsUiaDesktop, AnElementOfAnUnansweredLookupIsAnError) {
  UiaDesktop fixture;
  fixture.uia.answer_next("ElementFromHandle", UiaAnswer::NullSuccess);
  EXPECT_THROW(fixture.desktop->element_from_handle(to_handle(fixture.window)), DesktopError);
  EXPECT_EQ(fixture.desktop->element_from_handle(to_handle(fixture.window))->text(), "QQ");
}

TEST(WindowsUiaDesktop, AFailedSearchListsNothingAndAnEditWithoutItsPatternReadsEmpty) {
  UiaDesktop fixture;
  auto window = fixture.desktop->element_from_handle(to_handle(fixture.window));
  fixture.uia.answer_next("FindAll", UiaAnswer::Fail);
  EXPECT_TRUE(window->descendants().empty());
  fixture.uia.answer_next("FindAll", UiaAnswer::NullSuccess);
  EXPECT_TRUE(window->descendants().empty());
  fixture.uia.answer_next("GetCurrentPatternAs", UiaAnswer::NullSuccess, 1, fixture.edit);
  EXPECT_EQ(fixture.box()->text(), "");
  EXPECT_EQ(fixture.box()->text(), "old");
  fixture.uia.answer_next("get_CurrentProcessId", UiaAnswer::ElementNotAvailable);
  EXPECT_THROW(window->process_id(), DesktopError);
}

// The server's own checks, each seen as the test failure it raises.
IUIAutomation* make_automation() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IUIAutomation* automation = nullptr;
  HRESULT made = CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation,
                                  reinterpret_cast<void**>(&automation));
  EXPECT_TRUE(SUCCEEDED(made) && automation != nullptr) << made;
  return automation;
}

TEST(ScriptedUiaServer, FailsTheTestForACallAfterTheFinalRelease) {
  ScriptedUia uia;
  IUIAutomation* automation = make_automation();
  IUIAutomationElement* root = nullptr;
  ASSERT_EQ(automation->GetRootElement(&root), S_OK);
  root->Release();
  EXPECT_NONFATAL_FAILURE(root->AddRef(), "Element::AddRef was called after the object's final release");
  automation->Release();
  EXPECT_EQ(uia.unreleased(), "");
}

TEST(ScriptedUiaServer, FailsTheTestForAMethodItDoesNotServe) {
  ScriptedUia uia;
  IUIAutomation* automation = make_automation();
  IUIAutomationElement* focused = nullptr;
  EXPECT_NONFATAL_FAILURE(automation->GetFocusedElement(&focused), "does not serve IUIAutomation::GetFocusedElement");
  automation->Release();
}

TEST(ScriptedUiaServer, FailsTheTestForObjectsStillReferencedAtItsEnd) {
  IUIAutomationElement* kept = nullptr;
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUia uia;
        IUIAutomation* automation = make_automation();
        automation->GetRootElement(&kept);
        automation->Release();
        EXPECT_EQ(uia.unreleased(), "Element(1)");
      },
      "UI Automation objects still referenced at the end: Element(1)");
}

}  // namespace
}  // namespace varnholt::platform::windows
